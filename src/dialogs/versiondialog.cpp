/*
 * Fills the about box with CLIENT_VERSION and a fixed release date; showCentred then places it
 * mid-screen and runs it modally until its button hides it.
 */
#include "dialogs/versiondialog.h"
#include "ui_versiondialog.h"

#include "core/globals.h"
#include "core/screengeometry.h"

VersionDialog::VersionDialog(QWidget *parent) : FramelessDialog(parent), ui(new Ui::VersionDialog)
{
    ui->setupUi(this);
    ui->version->setText(tr("版本：V") + QString("%1").arg(CLIENT_VERSION));
    ui->releaseTime->setText(tr("发布：") + QStringLiteral("2015-02-18"));
    applyWindowSetup();
}

VersionDialog::~VersionDialog()
{
    delete ui;
}

void VersionDialog::showCentred()
{
    // Only the position is computed; the dialog keeps its own size.
    const QPoint topLeft = ScreenGeometry::centred(size());
    setGeometry(topLeft.x(), topLeft.y(), width(), height());
    exec();
}

void VersionDialog::on_pushButton_clicked()
{
    hide();
}
