/*
 * Puts a page's permission request to the user: ask builds a window-modal dialog that defaults to
 * refusing, arms a timer that rejects it, runs it and deletes it once answered.
 */
#include "dialogs/permissiondialog.h"
#include "ui_permissiondialog.h"

#include <QPointer>
#include <QTimer>

PermissionDialog::PermissionDialog(QWidget *parent, const QString &question)
    : FramelessDialog(parent), ui(new Ui::PermissionDialog)
{
    ui->setupUi(this);
    applyWindowSetup();
    setWindowModality(Qt::WindowModal);
    setAccessibleName(tr("权限请求"));
    ui->msg_icon->setStyleSheet(QStringLiteral("background:url(:/skin/skin/icon_ask.png);"));
    ui->permission_text->setPlainText(question);
    ui->permission_text->setAccessibleName(question);
    ui->msg_btn->setDefault(false);
    ui->update_cancel->setDefault(true);
    ui->update_cancel->setFocus();
}

PermissionDialog::~PermissionDialog()
{
    delete ui;
}

bool PermissionDialog::ask(QWidget *window, const QString &question, int timeoutMs)
{
    QPointer<PermissionDialog> dialog = new PermissionDialog(window, question);
    // The dialog is the timer's context, so the pending reject is dropped once the dialog is
    // deleted after an earlier answer.
    QTimer::singleShot(timeoutMs, dialog, &QDialog::reject);
    const bool allowed = dialog->exec() == QDialog::Accepted;
    // The window may have gone while the dialog was open, and the dialog with it.
    if (!dialog)
        return false;
    // Deleted here, not left to its parent, so no question's dialog outlives its answer.
    delete dialog;
    return allowed;
}

void PermissionDialog::on_msg_btn_clicked()
{
    accept();
}

void PermissionDialog::on_update_cancel_clicked()
{
    reject();
}
