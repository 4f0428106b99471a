#pragma once

#include "dialogs/keyboardaccess.h"

#include <QDialog>

namespace Ui
{
class UrlInputDialog;
}

// Debug dialog that loads any http address into the main window's page: start-up connects
// urlEntered to the main window's loadUrl.
class UrlInputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UrlInputDialog(QWidget *parent = nullptr);
    ~UrlInputDialog() override;

signals:
    void urlEntered(const QString &address);

protected:
    // Opened, it takes the keyboard into the address field; closed in any way, it gives the
    // keyboard back to the widget of the client that had it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void on_lineEdit_returnPressed();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void submit();

    Ui::UrlInputDialog *ui;
    FocusReturn focusReturn;
    // The field's cursor goes to its end once the window system has made the dialog active.
    bool cursorToEnd = false;
};
