#pragma once

#include "dialogs/framelessdialog.h"

namespace Ui
{
class VersionDialog;
}

// The about box: logo, product title, the client's version and its release date.
class VersionDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit VersionDialog(QWidget *parent = nullptr);
    ~VersionDialog() override;

    // Centres the dialog on screen 0, keeping its size, and runs it modally.
    void showCentred();

private slots:
    void on_pushButton_clicked();

private:
    Ui::VersionDialog *ui;
};
