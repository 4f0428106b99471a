#pragma once

#include "dialogs/framelessdialog.h"

#include <QString>

namespace Ui
{
class ProxyAuthDialog;
}

// Asks for the user name and password a proxy wants, in the look of the client's other
// dialogs: its buttons carry the object names the style sheet gives the message dialog's
// confirm button and the update dialog's cancel button. The answer is handed on by a signal
// and kept nowhere here.
class ProxyAuthDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit ProxyAuthDialog(QWidget *parent = nullptr);
    ~ProxyAuthDialog() override;

    // Runs the dialog for the proxy host, with the user name filled in.
    void ask(const QString &proxy, const QString &user);

signals:
    // Sent when the user confirms or declines, before the dialog closes.
    void answered(const QString &proxy, bool confirmed, const QString &user,
                  const QString &password);

private slots:
    void on_msg_btn_clicked();
    void on_update_cancel_clicked();
    void on_proxy_user_returnPressed();
    void on_proxy_password_returnPressed();

private:
    void finish(bool confirmed);

    Ui::ProxyAuthDialog *ui;
    QString proxy;
};
