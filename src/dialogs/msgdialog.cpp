#include "dialogs/msgdialog.h"
#include "ui_msgdialog.h"

MsgDialog::MsgDialog(QWidget *parent) : FramelessDialog(parent), ui(new Ui::MsgDialog)
{
    ui->setupUi(this);
    applyWindowSetup();
}

MsgDialog::~MsgDialog()
{
    delete ui;
}

void MsgDialog::showMessage(int kind, const QString &text)
{
    static const char *const icons[] = {
        "background:url(:/skin/skin/icon_ok.png);",
        "background:url(:/skin/skin/icon_info.png);",
        "background:url(:/skin/skin/icon_error.png);",
        "background:url(:/skin/skin/icon_ask.png);",
    };
    if (kind >= Success && kind <= Question)
        ui->msg_icon->setStyleSheet(QString::fromLatin1(icons[kind]));
    ui->msg_text->setPlainText(text);
    exec();
}

void MsgDialog::on_msg_btn_clicked()
{
    hide();
}
