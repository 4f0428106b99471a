#include "dialogs/urlinputdialog.h"
#include "ui_urlinputdialog.h"

#include <QTimer>

#include <QApplication>

UrlInputDialog::UrlInputDialog(QWidget *parent) : QDialog(parent), ui(new Ui::UrlInputDialog)
{
    // The buttons are kept from becoming the default button in the form: Return in the
    // address field would otherwise also click "取消" and hide a rejected address's tip.
    ui->setupUi(this);
    // Return on a focused button presses that button, as in the other dialogs.
    KeyboardAccess::pressOnReturn(ui->pushButton);
    KeyboardAccess::pressOnReturn(ui->pushButton_2);
    // A normal title bar, but no way to close the dialog from it.
    setWindowFlags(windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
}

UrlInputDialog::~UrlInputDialog()
{
    delete ui;
}

void UrlInputDialog::showEvent(QShowEvent *event)
{
    focusReturn.remember(this);
    QDialog::showEvent(event);
    // It is opened from the floating button, which never takes the keyboard itself: without
    // being made active the dialog would leave typing and Escape with the window before it.
    raise();
    activateWindow();
    ui->lineEdit->setFocus(Qt::ActiveWindowFocusReason);
    cursorToEnd = true;
}

bool UrlInputDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // Typing goes on after what the field holds ("http://" at first): made active, a dialog
    // would select the whole field and the first key typed would replace it.
    // The selection comes with the focus that activation gives, after this event.
    if (event->type() == QEvent::WindowActivate && cursorToEnd) {
        cursorToEnd = false;
        QTimer::singleShot(0, this, [this] {
            ui->lineEdit->deselect();
            ui->lineEdit->end(false);
        });
    }
    return handled;
}

void UrlInputDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    cursorToEnd = false;
    focusReturn.restore();
}

void UrlInputDialog::on_lineEdit_returnPressed()
{
    submit();
}

void UrlInputDialog::on_pushButton_clicked()
{
    ui->tips->setText(tr("请输入加载的网址："));
    hide();
}

void UrlInputDialog::on_pushButton_2_clicked()
{
    submit();
}

void UrlInputDialog::submit()
{
    // Taken exactly as typed: only plain http addresses are meant for the page.
    const QString address = ui->lineEdit->text();
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseSensitive)) {
        ui->tips->setText(tr("您输入的网址不对！"));
        return;
    }
    emit urlEntered(address);
    ui->tips->setText(tr("请输入加载的网址："));
    ui->lineEdit->setText(QStringLiteral("http://"));
    hide();
}
