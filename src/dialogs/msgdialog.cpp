/*
 * Runs the one reused message box: showMessage sets the icon and the spoken description for the
 * kind, fills in the text and blocks in exec until the confirm button hides the dialog.
 */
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
    // What the icon shows, a screen reader says: the dialog's description names the kind.
    const QString kinds[] = {tr("成功"), tr("信息"), tr("错误"), tr("询问")};
    // A kind outside 0 to 3 skips both steps, so the previous message's icon and description stay.
    if (kind >= Success && kind <= Question) {
        ui->msg_icon->setStyleSheet(QString::fromLatin1(icons[kind]));
        setAccessibleDescription(kinds[kind]);
    }
    ui->msg_text->setPlainText(text);
    // Returns only once hide from on_msg_btn_clicked has ended the modal loop.
    exec();
}

void MsgDialog::on_msg_btn_clicked()
{
    hide();
}
