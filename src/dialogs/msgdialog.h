#pragma once

#include "dialogs/framelessdialog.h"

#include <QString>

namespace Ui
{
class MsgDialog;
}

// The program's own modal message box: an icon, a wrapped, selectable text and a confirm button.
// One instance is reused for every message.
class MsgDialog : public FramelessDialog
{
    Q_OBJECT

public:
    // Icon kinds; any other number keeps the icon of the previous message.
    enum Kind { Success = 0, Information = 1, Error = 2, Question = 3 };

    explicit MsgDialog(QWidget *parent = nullptr);
    ~MsgDialog() override;

    // Shows the text with the kind's icon and returns once the user has dismissed it.
    void showMessage(int kind, const QString &text);

private slots:
    void on_msg_btn_clicked();

private:
    Ui::MsgDialog *ui;
};
