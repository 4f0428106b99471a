#include "update/updateprogress.h"
#include "ui_updateprogress.h"

#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "update/installercheck.h"
#include "update/installerdownload.h"
#include "update/installerfile.h"
#include "update/installername.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

namespace
{
// What the update detail dialog handed over, and where the installer is written.
QString downloadUrl;
QString downloadVersion;
InstallerWarrant downloadWarrant;
bool downloadCancellable = true;
QString installerPath;

// The bar repaints at once, window and all, on each visible step; ten steps a second look the
// same and leave the event loop to the rest.
constexpr int ProgressIntervalMs = 100;

const char *const RefusedAddressText =
    QT_TRANSLATE_NOOP("UpdateProgress", "下载地址无效，已取消更新！");
const char *const RefusedInstallerText =
    QT_TRANSLATE_NOOP("UpdateProgress", "安装程序校验失败，已取消更新！");
} // namespace

UpdateProgress::UpdateProgress(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui::UpdateProgress)
{
    ui->setupUi(this);
    progressTimer = new QTimer(this);
    progressTimer->setSingleShot(true);
    progressTimer->setInterval(ProgressIntervalMs);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        if (progressPending)
            showProgress();
    });
    applyWindowSetup();
}

UpdateProgress::~UpdateProgress()
{
    if (transferThread) {
        // The download object drops its transfer and file as it is deleted, on its thread.
        transferThread->quit();
        transferThread->wait();
    }
    delete ui;
}

void UpdateProgress::setUpdateInfo(const QString &url, const QString &version, bool cancellable,
                                   const InstallerWarrant &warrant)
{
    if (cancellable) {
        ui->update_pro_cancel->show();
        ui->update_progress->setGeometry(30, 40, 280, 25);
    } else {
        ui->update_pro_cancel->hide();
        ui->update_progress->setGeometry(30, 40, 360, 25);
    }
    ui->progress_detail->setText(tr("正在下载V") + version);
    downloadUrl = url;
    downloadVersion = version;
    downloadWarrant = warrant;
    downloadCancellable = cancellable;
}

QString UpdateProgress::refusedInstallerText()
{
    return tr(RefusedInstallerText);
}

void UpdateProgress::execDownload()
{
    if (startDownload())
        exec();
}

bool UpdateProgress::startDownload()
{
    qDebug("start loading");
    // Whatever an earlier download left behind gives way to the new one.
    discardTransfer();

    url = QUrl(downloadUrl);
    saveDir = QStringLiteral("./");
    const QString name = InstallerName::fromUrl(downloadUrl);
    if (name.isEmpty() || !Endpoints::allowsInstallerUrl(url)) {
        theMsgDialog->showMessage(MsgDialog::Error, tr(RefusedAddressText));
        return false;
    }
    if (!downloadWarrant.admitsName(name)) {
        theMsgDialog->showMessage(MsgDialog::Error, refusedInstallerText());
        return false;
    }
    installerPath = saveDir + name;

    // The bytes go to a temporary file beside the target, which only a complete transfer
    // replaces; until then an older file of that name stays as it was. A directory of that
    // name could never be replaced, so the download does not even begin.
    const QFileInfo target(installerPath);
    auto file = std::make_shared<std::unique_ptr<InstallerFile>>(
        std::make_unique<InstallerFile>(installerPath));
    if ((target.isDir() && !target.isSymLink()) || !(*file)->open()) {
        qDebug("file open error");
        theMsgDialog->showMessage(MsgDialog::Error, tr("无法保存安装程序，请检查目录权限！"));
        return false;
    }
    auto check = std::make_shared<std::unique_ptr<InstallerCheck>>(
        std::make_unique<InstallerCheck>(downloadWarrant, name));

    if (!transferThread) {
        transferThread = new QThread(this);
        transferThread->setObjectName(QStringLiteral("installer download"));
        transfer = new InstallerDownload;
        transfer->moveToThread(transferThread);
        connect(transferThread, &QThread::finished, transfer, &QObject::deleteLater);
        connect(transfer, &InstallerDownload::progress, this,
                [this](int id, qint64 received, qint64 total) {
                    if (id == transferId && transferRunning)
                        updateDataReadProgress(received, total);
                });
        connect(transfer, &InstallerDownload::finished, this, &UpdateProgress::transferFinished);
        transferThread->start();
    }
    const int id = ++transferId;
    transferRunning = true;
    // Handed over on the download's thread; a call that never runs frees them all the same.
    QMetaObject::invokeMethod(
        transfer,
        [transfer = transfer, id, url = url, file, check, path = installerPath,
         timeout = firstDataTimeoutMs] {
            transfer->start(id, url, file->release(), check->release(), path, timeout);
        },
        Qt::QueuedConnection);
    ui->update_progress->setValue(0);
    if (!downloadCancellable && !forcedRunning) {
        forcedRunning = true;
        emit forcedDownloadRunning(true);
    }
    return true;
}

void UpdateProgress::handleTimeout()
{
    qDebug("handleTimeout");
    discardTransfer();
    endForcedDownload();
    hide();
    theMsgDialog->showMessage(MsgDialog::Error, tr("连接超时，请稍后再试！"));
}

void UpdateProgress::transferFinished(int id, int outcome)
{
    if (id != transferId || !transferRunning)
        return;
    transferRunning = false;
    switch (outcome) {
    case InstallerDownload::Started:
    case InstallerDownload::NotStarted:
        break;
    case InstallerDownload::TimedOut:
        handleTimeout();
        return;
    case InstallerDownload::Refused:
        failDownload(RefusedAddressText);
        return;
    case InstallerDownload::Rejected:
        failDownload(RefusedInstallerText);
        return;
    default:
        failDownload();
        return;
    }

    // The last steps of the bar are shown before the client ends.
    if (progressPending)
        showProgress();
    if (outcome == InstallerDownload::NotStarted) {
        // The file is whole and verified: the user can still run it by hand.
        endForcedDownload();
        hide();
        const QString fullPath = QDir::cleanPath(QFileInfo(installerPath).absoluteFilePath());
        theMsgDialog->showMessage(MsgDialog::Error,
                                  tr("无法启动安装程序，请手动运行：") + fullPath);
        return;
    }
    // The client ends for the installer: the held page is not to load again on the way out.
    forcedRunning = false;
    emit installerStarted();
}

void UpdateProgress::updateDataReadProgress(qint64 bytesRead, qint64 totalBytes)
{
    progressRead = bytesRead;
    progressTotal = totalBytes;
    // The first step shows at once; later ones wait for the interval, and the last of them is
    // shown when it ends.
    if (progressTimer->isActive())
        progressPending = true;
    else
        showProgress();
}

void UpdateProgress::showProgress()
{
    progressPending = false;
    progressTimer->start();
    const qint64 bytesRead = progressRead;
    const qint64 totalBytes = progressTotal;
    // Past 2 GiB both numbers are halved together until they fit, which keeps their ratio.
    int shift = 0;
    while ((qMax(bytesRead, totalBytes) >> shift) > std::numeric_limits<int>::max())
        ++shift;
    ui->update_progress->setMaximum(
        static_cast<int>(totalBytes < 0 ? totalBytes : totalBytes >> shift));
    ui->update_progress->setValue(static_cast<int>(bytesRead >> shift));
}

void UpdateProgress::on_update_pro_cancel_clicked()
{
    reject();
}

void UpdateProgress::reject()
{
    // Escape and closing the dialog in any other way cancel the download like the button.
    discardTransfer();
    endForcedDownload();
    ui->update_progress->setValue(0);
    FramelessDialog::reject();
}

void UpdateProgress::discardTransfer()
{
    progressTimer->stop();
    progressPending = false;
    if (transferRunning) {
        transferRunning = false;
        transfer->forbidStart(transferId);
        QMetaObject::invokeMethod(transfer, &InstallerDownload::cancel, Qt::QueuedConnection);
    }
}

void UpdateProgress::endForcedDownload()
{
    if (!forcedRunning)
        return;
    forcedRunning = false;
    emit forcedDownloadRunning(false);
}

void UpdateProgress::failDownload(const char *text)
{
    discardTransfer();
    endForcedDownload();
    hide();
    theMsgDialog->showMessage(MsgDialog::Error, tr(text));
}
