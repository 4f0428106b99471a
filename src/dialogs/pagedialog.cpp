#include "dialogs/pagedialog.h"
#include "ui_pagedialog.h"

#include "core/quitguard.h"

#include <QPointer>

namespace
{
bool dialogOpen = false;
QPointer<PageDialog> openDialog;
} // namespace

PageDialog::PageDialog(QWidget *parent, Kind kind, const QString &text, const QString &value,
                       const QUrl &site)
    : FramelessDialog(parent), ui(new Ui::PageDialog)
{
    ui->setupUi(this);
    applyWindowSetup();
    const QString origin = site.host().isEmpty() ? QString()
                           : site.port() < 0
                               ? site.host()
                               : QStringLiteral("%1:%2").arg(site.host()).arg(site.port());
    if (!origin.isEmpty())
        setWindowTitle(tr("来自 %1 的网页消息").arg(origin));
    const QString kinds[] = {tr("提示"), tr("确认"), tr("输入"), tr("离开此页面")};
    setAccessibleDescription(kinds[kind]);
    setWindowModality(Qt::WindowModal);
    ui->msg_icon->setStyleSheet(kind == Alert
                                    ? QStringLiteral("background:url(:/skin/skin/icon_info.png);")
                                    : QStringLiteral("background:url(:/skin/skin/icon_ask.png);"));
    // However long, the page's text stays readable in its place: it wraps, also inside a long
    // address, and scrolls when it is taller than its room.
    if (kind == Leave) {
        ui->page_text->setPlainText(text.isEmpty() ? tr("离开此页面？")
                                                   : tr("离开此页面？") + QLatin1Char('\n') + text);
        ui->msg_btn->setText(tr("离开"));
    } else {
        ui->page_text->setPlainText(text);
    }
    if (kind == Prompt) {
        ui->page_input->setText(value);
        ui->page_input->selectAll();
        ui->page_input->setFocus();
    } else {
        ui->page_input->hide();
        // Without an input field the text may use its room.
        ui->page_text->resize(ui->page_text->width(), 130);
    }
    if (kind == Alert) {
        ui->update_cancel->hide();
        ui->msg_btn->move((width() - ui->msg_btn->width()) / 2, ui->msg_btn->y());
    }
}

PageDialog::~PageDialog()
{
    delete ui;
}

bool PageDialog::ask(QWidget *window, Kind kind, const QString &text, QString *value,
                     const QUrl &site)
{
    // Once the client quits, a page asks nobody any more.
    if (dialogOpen || QuitGuard::quitting())
        return false;
    dialogOpen = true;
    QPointer<PageDialog> dialog =
        new PageDialog(window, kind, text, value ? *value : QString(), site);
    openDialog = dialog;
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    dialogOpen = false;
    // The window may have gone while the dialog was open, and the dialog with it.
    if (!dialog)
        return false;
    if (confirmed && value)
        *value = dialog->ui->page_input->text();
    delete dialog;
    return confirmed;
}

bool PageDialog::isOpen()
{
    return dialogOpen;
}

void PageDialog::rejectOpen()
{
    if (dialogOpen && openDialog)
        openDialog->reject();
}

void PageDialog::on_msg_btn_clicked()
{
    accept();
}

void PageDialog::on_update_cancel_clicked()
{
    reject();
}
