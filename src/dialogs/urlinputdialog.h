#pragma once

#include <QDialog>

namespace Ui
{
class UrlInputDialog;
}

class MainWin;

// Debug dialog that loads any http address into the main window's web view.
class UrlInputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UrlInputDialog(QWidget *parent = nullptr);
    ~UrlInputDialog() override;

private slots:
    void on_lineEdit_returnPressed();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void submit();

    Ui::UrlInputDialog *ui;
    MainWin *target;
};
