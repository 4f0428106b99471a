/*
 * Turns typing, Return, the arrow buttons and Escape into findRequested signals carrying the
 * field's text and a direction, and shows the count the page's owner reports back through
 * showResult. The text field's key presses pass through eventFilter first, so Return and Escape
 * never reach the line edit itself.
 */
#include "web/findbar.h"
#include "ui_findbar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>

FindBar::FindBar(QWidget *parent) : QWidget(parent), ui(new Ui::FindBar)
{
    ui->setupUi(this);
    ui->findText->installEventFilter(this);
    hide();
}

FindBar::~FindBar()
{
    delete ui;
}

void FindBar::open()
{
    show();
    raise();
    ui->findText->selectAll();
    ui->findText->setFocus(Qt::ShortcutFocusReason);
}

QString FindBar::text() const
{
    return ui->findText->text();
}

void FindBar::showResult(bool found, int current, int total)
{
    // An empty field shows nothing, whatever was found. A total of -1 means the engine does not
    // count, so the label is also left empty. For example, showResult(true, 2, 5) shows "2/5".
    if (ui->findText->text().isEmpty())
        ui->findCount->clear();
    else if (!found)
        ui->findCount->setText(tr("无结果"));
    else if (total >= 0)
        ui->findCount->setText(QStringLiteral("%1/%2").arg(current).arg(total));
    else
        ui->findCount->clear();
}

QString FindBar::resultText() const
{
    return ui->findCount->text();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->findText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            on_findClose_clicked();
            // Returning true keeps the line edit from also handling the key.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit findRequested(text(), key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::paintEvent(QPaintEvent *)
{
    // A plain widget draws its style sheet's background only when asked to.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FindBar::on_findText_textEdited(const QString &text)
{
    emit findRequested(text, false);
}

void FindBar::on_findPrevious_clicked()
{
    emit findRequested(text(), true);
}

void FindBar::on_findNext_clicked()
{
    emit findRequested(text(), false);
}

void FindBar::on_findClose_clicked()
{
    hide();
    ui->findCount->clear();
    // The empty text tells the page to clear its marks.
    emit findRequested(QString(), false);
    emit closed();
}
