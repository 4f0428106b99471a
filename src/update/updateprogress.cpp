#include "update/updateprogress.h"
#include "ui_updateprogress.h"

#include "core/endpoints.h"
#include "core/globals.h"
#include "core/platform.h"
#include "core/proxycredentials.h"
#include "dialogs/msgdialog.h"
#include "update/installerfile.h"
#include "update/installername.h"
#include "update/signatureverifier.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <limits>

namespace
{
// What the update detail dialog handed over, and where the installer is written.
QString downloadUrl;
QString downloadVersion;
InstallerWarrant downloadWarrant;
QString installerPath;

// Keeps the reply's buffer small when the disk is slower than the network.
constexpr qint64 ReadBufferSize = 4 * 1024 * 1024;
constexpr int WritePieceSize = 64 * 1024;
// The bar repaints at once, window and all, on each visible step; ten steps a second look the
// same and leave the event loop to the transfer.
constexpr int ProgressIntervalMs = 100;

const char *const RefusedAddressText =
    QT_TRANSLATE_NOOP("UpdateProgress", "下载地址无效，已取消更新！");
const char *const RefusedInstallerText =
    QT_TRANSLATE_NOOP("UpdateProgress", "安装程序校验失败，已取消更新！");

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
} // namespace

UpdateProgress::UpdateProgress(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui::UpdateProgress), manager(new QNetworkAccessManager(this))
{
    ui->setupUi(this);
    timer = new QTimer(this);
    connect(timer, SIGNAL(timeout()), this, SLOT(handleTimeout()));
    progressTimer = new QTimer(this);
    progressTimer->setSingleShot(true);
    progressTimer->setInterval(ProgressIntervalMs);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        if (progressPending)
            showProgress();
    });
    // The wait for the first data starts again once the user has answered a proxy's question.
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, [this] {
        pausedForProxy = timer->isActive();
        timer->stop();
    });
    ProxyCredentials::instance().watch(manager);
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, [this] {
        if (pausedForProxy && reply)
            timer->start(firstDataTimeoutMs);
        pausedForProxy = false;
    });
    applyWindowSetup();
}

UpdateProgress::~UpdateProgress()
{
    discardTransfer();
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
    file = new InstallerFile(installerPath);
    if ((target.isDir() && !target.isSymLink()) || !file->open()) {
        qDebug("file open error");
        delete file;
        file = nullptr;
        theMsgDialog->showMessage(MsgDialog::Error, tr("无法保存安装程序，请检查目录权限！"));
        return false;
    }
    written = 0;
    if (downloadWarrant.kind() == InstallerWarrant::SignatureOnly)
        verifier = std::make_unique<SignatureVerifier>();
    else if (downloadWarrant.kind() == InstallerWarrant::Statement)
        hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);

    timer->start(firstDataTimeoutMs);
    QNetworkRequest request(url);
    // Without it Qt inflates compressed bodies and the Content-Length no longer tells whether
    // every byte arrived.
    request.setRawHeader("Accept-Encoding", "identity");
    // Where installers may come only over https, every redirect is looked at on its way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         Endpoints::httpsOnly() ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                : QNetworkRequest::NoLessSafeRedirectPolicy);
    reply = manager->get(request);
    reply->setReadBufferSize(ReadBufferSize);
    if (Endpoints::httpsOnly()) {
        connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
            if (Endpoints::allowsInstallerUrl(target))
                emit reply->redirectAllowed();
            else
                failDownload(RefusedAddressText);
        });
    }
    connect(reply, SIGNAL(finished()), this, SLOT(httpFinished()));
    connect(reply, SIGNAL(readyRead()), this, SLOT(httpReadyRead()));
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(updateDataReadProgress(qint64, qint64)));
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHeaders(); });
    ui->update_progress->setValue(0);
    return true;
}

void UpdateProgress::checkHeaders()
{
    const int status = httpStatus(reply);
    // A redirect's own headers come by too while it is being followed.
    const bool redirect = status >= 300 && status < 400;
    if (!isSuccess(status) && !redirect)
        failDownload();
}

void UpdateProgress::handleTimeout()
{
    qDebug("handleTimeout");
    timer->stop();
    discardTransfer();
    hide();
    theMsgDialog->showMessage(MsgDialog::Error, tr("连接超时，请稍后再试！"));
}

void UpdateProgress::httpFinished()
{
    if (!file)
        return;
    httpReadyRead();
    if (!file)
        return;
    if (!transferComplete()) {
        failDownload();
        return;
    }
    // Checked before the file takes the installer's name, so a rejected download never
    // replaces a file that was there before.
    if (!installerWarranted()) {
        failDownload(RefusedInstallerText);
        return;
    }

    timer->stop();
    reply->deleteLater();
    reply = nullptr;
    const bool saved = file->commit();
    delete file;
    file = nullptr;
    if (!saved) {
        failDownload();
        return;
    }

    if (!Platform::startInstaller(installerPath)) {
        // The file is whole and verified: the user can still run it by hand.
        hide();
        const QString fullPath = QDir::cleanPath(QFileInfo(installerPath).absoluteFilePath());
        theMsgDialog->showMessage(MsgDialog::Error,
                                  tr("无法启动安装程序，请手动运行：") + fullPath);
        return;
    }
    emit installerStarted();
}

void UpdateProgress::httpReadyRead()
{
    if (timer->isActive())
        timer->stop();
    if (!file)
        return;
    // An error page is read only to be dropped; it never reaches the installer's file.
    if (!isSuccess(httpStatus(reply))) {
        reply->readAll();
        return;
    }
    // Copied on through one small buffer that stays in the processor's cache: the kernel
    // copies a write from a cache-hot buffer several times faster than from a large one.
    char piece[WritePieceSize];
    qint64 n;
    while ((n = reply->read(piece, sizeof piece)) > 0) {
        if (!file->write(piece, n)) {
            failDownload();
            return;
        }
        written += n;
        if (verifier)
            verifier->addData(piece, n);
        if (hash)
            hash->addData(piece, static_cast<int>(n));
    }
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
    ui->update_progress->setValue(0);
    FramelessDialog::reject();
}

bool UpdateProgress::transferComplete() const
{
    if (reply->error() != QNetworkReply::NoError || !isSuccess(httpStatus(reply)))
        return false;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || length.toLongLong() == written;
}

bool UpdateProgress::installerWarranted()
{
    const bool signatureValid = verifier && verifier->verify(downloadWarrant.signature().toLatin1(),
                                                             InstallerWarrant::publicKey());
    return downloadWarrant.admitsInstaller(QFileInfo(installerPath).fileName(), written,
                                           hash ? hash->result() : QByteArray(), signatureValid,
                                           QDateTime::currentSecsSinceEpoch());
}

void UpdateProgress::discardTransfer()
{
    timer->stop();
    progressTimer->stop();
    progressPending = false;
    if (reply) {
        QNetworkReply *old = reply;
        reply = nullptr;
        // Disconnected first, so that the abort's own error and finished signals reach
        // no slot here and a time-out or cancel is not reported as a failed download too.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    // An uncommitted installer file removes its temporary file when deleted.
    delete file;
    file = nullptr;
    written = 0;
    verifier.reset();
    hash.reset();
}

void UpdateProgress::failDownload(const char *text)
{
    discardTransfer();
    hide();
    theMsgDialog->showMessage(MsgDialog::Error, tr(text));
}
