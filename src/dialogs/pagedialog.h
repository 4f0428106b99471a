#pragma once

#include "dialogs/framelessdialog.h"

#include <QString>
#include <QUrl>

namespace Ui
{
class PageDialog;
}

// A web page's alert, confirm or prompt in the look of the client's message dialog: the
// page's text as plain text, "确认", and for a question "取消" beside it. A page that objects to
// being left is asked "离开此页面？", with its own text where it gives one, "离开" and "取消". The
// buttons carry the object names of the message and update dialogs' buttons, so the style sheet
// dresses them alike.
class PageDialog : public FramelessDialog
{
    Q_OBJECT

public:
    enum Kind { Alert, Confirm, Prompt, Leave };

    // Asks modally over the window that shows the page and returns whether the user
    // confirmed. A prompt's value goes in as the proposed answer and comes out as the answer.
    // A page never has two of these open: asked while one is open, or once the client is
    // quitting, it shows nothing and answers as if cancelled.
    // The dialog's title names the site that asks.
    static bool ask(QWidget *window, Kind kind, const QString &text, QString *value = nullptr,
                    const QUrl &site = QUrl());

    static bool isOpen();
    // Rejects the dialog that is open, if any: its ask returns as if cancelled.
    static void rejectOpen();

private slots:
    void on_msg_btn_clicked();
    void on_update_cancel_clicked();

private:
    PageDialog(QWidget *parent, Kind kind, const QString &text, const QString &value,
               const QUrl &site);
    ~PageDialog() override;

    Ui::PageDialog *ui;
};
