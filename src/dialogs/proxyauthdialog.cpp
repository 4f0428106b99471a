#include "dialogs/proxyauthdialog.h"
#include "ui_proxyauthdialog.h"

ProxyAuthDialog::ProxyAuthDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui::ProxyAuthDialog)
{
    ui->setupUi(this);
    applyWindowSetup();
    // The buttons never become the dialog's default, so Return in a field answers once; on a
    // focused button it presses that button.
    KeyboardAccess::pressOnReturn(ui->update_cancel);
    KeyboardAccess::pressOnReturn(ui->msg_btn);
}

ProxyAuthDialog::~ProxyAuthDialog()
{
    delete ui;
}

void ProxyAuthDialog::ask(const QString &proxy, const QString &user)
{
    this->proxy = proxy;
    // The proxy's name comes from the environment: the label shows it as plain text.
    ui->proxy_text->setText(tr("代理服务器 %1 需要登录，请输入用户名和密码：").arg(proxy));
    ui->proxy_user->setText(user);
    ui->proxy_password->clear();
    (user.isEmpty() ? ui->proxy_user : ui->proxy_password)->setFocus();
    exec();
    // The password leaves no copy in the form.
    ui->proxy_password->clear();
}

void ProxyAuthDialog::on_msg_btn_clicked()
{
    finish(true);
}

void ProxyAuthDialog::on_update_cancel_clicked()
{
    finish(false);
}

void ProxyAuthDialog::on_proxy_user_returnPressed()
{
    finish(true);
}

void ProxyAuthDialog::on_proxy_password_returnPressed()
{
    finish(true);
}

void ProxyAuthDialog::finish(bool confirmed)
{
    emit answered(proxy, confirmed, ui->proxy_user->text(), ui->proxy_password->text());
    hide();
}
