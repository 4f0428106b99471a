/*
 * Shows one update offer modally and, on the update button, hands it to the download dialog. The
 * offer lives in file-level variables: showUpdateInfo fills them before exec, and the button's
 * slot reads them afterwards.
 */
#include "update/updatedetail.h"
#include "ui_updatedetail.h"

#include "core/globals.h"
#include "update/updateprogress.h"

namespace
{
// The offer on show; the update button hands over whatever the last offer said.
QString offerUrl;
QString offerVersion;
bool offerCancellable = false;
InstallerWarrant offerWarrant;
} // namespace

UpdateDetail::UpdateDetail(QWidget *parent) : FramelessDialog(parent), ui(new Ui::UpdateDetail)
{
    ui->setupUi(this);
    applyWindowSetup();
}

UpdateDetail::~UpdateDetail()
{
    delete ui;
}

void UpdateDetail::showUpdateInfo(const QString &url, const QString &description,
                                  const QString &version, bool cancellable,
                                  const InstallerWarrant &warrant)
{
    offerUrl = url;
    offerVersion = version;
    offerWarrant = warrant;
    ui->update_msg->setText(description);
    ui->update_ver->setText(tr("最新版本：V") + version);
    offerCancellable = cancellable;

    // When the offer is cancellable, cancel and update sit side by side. Otherwise the update
    // button stands alone in the middle.
    if (cancellable) {
        ui->update_cancel->setGeometry(70, 200, 75, 30);
        ui->update_cancel->show();
        ui->update_ok->setGeometry(245, 200, 75, 30);
    } else {
        ui->update_cancel->hide();
        ui->update_ok->setGeometry(157, 200, 75, 30);
    }
    // Blocks until a button hides the dialog.
    exec();
}

void UpdateDetail::on_update_cancel_clicked()
{
    hide();
}

void UpdateDetail::on_update_ok_clicked()
{
    // This dialog is closed before the download dialog starts its own modal run.
    hide();
    theUpdateProgress->setUpdateInfo(offerUrl, offerVersion, offerCancellable, offerWarrant);
    theUpdateProgress->execDownload();
}
