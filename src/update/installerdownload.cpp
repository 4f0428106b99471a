#include "update/installerdownload.h"

#include "core/endpoints.h"
#include "core/platform.h"
#include "core/proxycredentials.h"
#include "update/installercheck.h"
#include "update/installerfile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace
{
// Keeps the reply's buffer small when the disk is slower than the network.
constexpr qint64 ReadBufferSize = 4 * 1024 * 1024;
constexpr int WritePieceSize = 64 * 1024;
// The owner paces the bar itself; this only keeps the queue to it short.
constexpr int ProgressIntervalMs = 50;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400;
}

int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Whether a 206 answer holds exactly the rest of a file of total bytes (-1: unknown) from
// offset on.
bool holdsTheRest(const QNetworkReply *reply, qint64 offset, qint64 total)
{
    static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch m =
        range.match(QString::fromLatin1(reply->rawHeader("Content-Range")).trimmed());
    if (!m.hasMatch())
        return false;
    const qint64 first = m.captured(1).toLongLong();
    const qint64 last = m.captured(2).toLongLong();
    const qint64 size = m.captured(3).toLongLong();
    return first == offset && last == size - 1 && (total < 0 || size == total);
}
} // namespace

InstallerDownload::InstallerDownload(QObject *parent)
    : QObject(parent), firstDataTimer(new QTimer(this)), resumeTimer(new QTimer(this))
{
    firstDataTimer->setSingleShot(true);
    connect(firstDataTimer, &QTimer::timeout, this, &InstallerDownload::onFirstDataTimeout);
    resumeTimer->setSingleShot(true);
    connect(resumeTimer, &QTimer::timeout, this, &InstallerDownload::send);
}

InstallerDownload::~InstallerDownload()
{
    drop();
}

void InstallerDownload::start(int id, const QUrl &url, InstallerFile *file, InstallerCheck *check,
                              const QString &installerPath, int firstDataTimeoutMs)
{
    drop();
    if (!manager) {
        // Made here, on the download's thread, where its replies are to arrive.
        manager = new QNetworkAccessManager(this);
        // The wait for the first data starts again once the user has answered a proxy's
        // question, which is asked on the GUI thread while this one waits for the answer.
        auto paused = std::make_shared<bool>(false);
        connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, [this, paused] {
            *paused = firstDataTimer->isActive();
            firstDataTimer->stop();
        });
        ProxyCredentials::instance().watch(manager);
        connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, [this, paused] {
            if (*paused && reply)
                firstDataTimer->start();
            *paused = false;
        });
    }
    this->id = id;
    this->url = url;
    this->installerPath = installerPath;
    this->file.reset(file);
    this->check.reset(check);
    this->firstDataTimeoutMs = firstDataTimeoutMs;
    written = 0;
    total = -1;
    validator.clear();
    resumes = 0;
    dataArrived = false;
    sinceProgress.start();
    send();
}

void InstallerDownload::cancel()
{
    drop();
}

void InstallerDownload::send()
{
    QNetworkRequest request(url);
    // Without it Qt inflates compressed bodies and the Content-Length no longer tells whether
    // every byte arrived.
    request.setRawHeader("Accept-Encoding", "identity");
    // A plain GET that a shared cache may answer: no cookies, and nothing that sends the cache
    // to the origin.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Every redirect is looked at on its way: only to an installer host, and never from https
    // down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // The rest only of the same file; without a validator the file could have changed
    // unnoticed, so it is fetched whole again.
    ranged = written > 0 && !validator.isEmpty();
    if (ranged) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(written) + '-');
        request.setRawHeader("If-Range", validator);
    } else if (written > 0 && !beginAgain()) {
        end(Failed);
        return;
    }

    acceptBody = true;
    reply = manager->get(request);
    reply->setReadBufferSize(ReadBufferSize);
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        const bool downgrade = reply->url().scheme() == QLatin1String("https") &&
                               target.scheme() != QLatin1String("https");
        if (!downgrade && Endpoints::allowsInstallerUrl(target))
            emit reply->redirectAllowed();
        else
            end(Refused);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &InstallerDownload::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
    firstDataTimer->start(firstDataTimeoutMs);
}

bool InstallerDownload::beginAgain()
{
    written = 0;
    check->restart();
    reportProgress(true);
    return file->restart();
}

void InstallerDownload::onHeaders()
{
    const int status = httpStatus(reply);
    // A redirect's own headers come by too while it is being followed.
    if (isRedirect(status))
        return;
    if (ranged && status == 206) {
        if (!holdsTheRest(reply, written, total)) {
            // Not the rest of this file: dropped, and the next try starts over.
            validator.clear();
            acceptBody = false;
            reply->abort();
            return;
        }
        check->dropStream();
        return;
    }
    if (!isSuccess(status)) {
        end(Failed);
        return;
    }
    // A whole file, also where the rest was asked for: the file changed on the server, or the
    // server ignores ranges. It starts over; nothing of the earlier bytes stays.
    if (ranged) {
        ranged = false;
        if (!beginAgain()) {
            end(Failed);
            return;
        }
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    total = length.isValid() ? length.toLongLong() : -1;
    // If-Range takes a strong ETag only; a weak one cannot vouch for every byte.
    const QByteArray etag = reply->rawHeader("ETag");
    validator =
        !etag.isEmpty() && !etag.startsWith("W/") ? etag : reply->rawHeader("Last-Modified");
}

void InstallerDownload::onReadyRead()
{
    if (!reply)
        return;
    // An error page, or a range that is not the rest of this file, is read only to be
    // dropped; it never reaches the installer's file.
    if (!acceptBody || !isSuccess(httpStatus(reply))) {
        reply->readAll();
        return;
    }
    // Copied on through one small buffer that stays in the processor's cache: the kernel
    // copies a write from a cache-hot buffer several times faster than from a large one.
    char piece[WritePieceSize];
    qint64 n;
    while (reply && (n = reply->read(piece, sizeof piece)) > 0) {
        firstDataTimer->stop();
        dataArrived = true;
        if (!file->write(piece, n)) {
            end(Failed);
            return;
        }
        written += n;
        check->addData(piece, n);
    }
    reportProgress(false);
}

void InstallerDownload::onFinished()
{
    if (!reply)
        return;
    onReadyRead();
    if (!reply)
        return;
    const int status = httpStatus(reply);
    const bool broken = reply->error() != QNetworkReply::NoError;
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    firstDataTimer->stop();

    if (!broken && isSuccess(status) && (total < 0 || written == total)) {
        reportProgress(true);
        // Checked before the file takes the installer's name, so a rejected download never
        // replaces a file that was there before.
        if (!check->passes(file->temporaryPath())) {
            end(Rejected);
            return;
        }
        if (!file->commit()) {
            end(Failed);
            return;
        }
        // A download the user cancelled a moment ago is kept, but not run.
        if (forbiddenId.load() == id) {
            drop();
            return;
        }
        end(Platform::startInstaller(installerPath) ? Started : NotStarted);
        return;
    }
    // An error answer is the server's word; only a transfer that broke is tried again.
    if (status != 0 && !isSuccess(status) && !isRedirect(status)) {
        end(Failed);
        return;
    }
    if (dataArrived && resumes < MaxResumes) {
        ++resumes;
        resumeTimer->start(resumeDelayMs(resumes));
        return;
    }
    end(Failed);
}

void InstallerDownload::onFirstDataTimeout()
{
    // The first request's wait is the user's to hear about; a resumed one that stays silent
    // is one more break.
    if (resumes == 0) {
        end(TimedOut);
        return;
    }
    if (reply)
        reply->abort();
}

void InstallerDownload::reportProgress(bool now)
{
    if (!now && sinceProgress.elapsed() < ProgressIntervalMs)
        return;
    sinceProgress.restart();
    emit progress(id, written, total);
}

void InstallerDownload::end(Outcome outcome)
{
    drop();
    emit finished(id, outcome);
}

void InstallerDownload::drop()
{
    firstDataTimer->stop();
    resumeTimer->stop();
    // The file goes first: once the server sees the connection end, nothing of it is left.
    // An uncommitted installer file removes its temporary file when deleted.
    file.reset();
    check.reset();
    if (reply) {
        QNetworkReply *old = reply;
        reply = nullptr;
        // Disconnected first, so that the abort's own error and finished signals reach no
        // slot here.
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
}
