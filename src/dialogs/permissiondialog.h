#pragma once

#include "dialogs/framelessdialog.h"

#include <QString>

namespace Ui
{
class PermissionDialog;
}

// A page's wish to use the camera, the microphone, the location or the clipboard, put to the
// user in the look of the client's other questions: the question, "允许" and "拒绝". The buttons
// carry the object names of the message and update dialogs' buttons, so the style sheet
// dresses them alike; "拒绝" is the default, so Return and Escape both refuse.
class PermissionDialog : public FramelessDialog
{
    Q_OBJECT

public:
    // Asks modally over window and returns whether the user allowed it; a question not
    // answered within timeoutMs, or whose window goes, is refused.
    static bool ask(QWidget *window, const QString &question, int timeoutMs);

private slots:
    void on_msg_btn_clicked();
    void on_update_cancel_clicked();

private:
    PermissionDialog(QWidget *parent, const QString &question);
    ~PermissionDialog() override;

    Ui::PermissionDialog *ui;
};
