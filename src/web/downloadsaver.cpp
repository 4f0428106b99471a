#include "web/downloadsaver.h"

#include "core/platform.h"
#include "web/downloadname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>

namespace
{
constexpr int WritePieceSize = 64 * 1024;
// Enough numbered names for any real folder; past them the download fails rather than loop.
constexpr int MaxNumber = 9999;

// What a file of a browser's download folder is made with: the user's umask aside, everybody
// may read it. Given when the file is made, never later through its name, which someone who
// may write the folder could by then have turned into a link to another file.
constexpr int FileMode = 0644;
constexpr QFileDevice::Permissions FilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;

// The directories that hold what an engine writes itself.
const QString EngineDirectoryPrefix = QStringLiteral(".download-");
} // namespace

struct DownloadSaver::Transfer {
    // The temporary file goes with the transfer; a file that took its name is no longer there.
    ~Transfer()
    {
        delete file;
        if (!path.isEmpty())
            QFile::remove(path);
    }

    QFile *file = nullptr;
    QString path; // empty once the file took its name
    qint64 written = 0;
    bool broken = false;
};

DownloadSaver::DownloadSaver(QObject *parent)
    : QObject(parent), folder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
}

DownloadSaver::~DownloadSaver()
{
    for (QNetworkReply *reply : transfers.keys())
        drop(reply, false);
    for (auto it = reserved.cbegin(); it != reserved.cend(); ++it)
        discard(it.key());
}

void DownloadSaver::discard(const QString &temporaryPath)
{
    // The directory is this saver's own, and only this user may enter it: whatever is in it is
    // the engine's.
    QDir(QFileInfo(temporaryPath).absolutePath()).removeRecursively();
}

QFile *DownloadSaver::openTemporary(QString *path)
{
    if (!QDir().mkpath(folder))
        return nullptr;
    // Hidden and named apart, so a file manager shows no half-written download as the file;
    // made new, so it is never a file of someone else's nor a link to one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = QDir(folder).filePath(
            QStringLiteral(".download-%1.part")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        auto *file = new QFile;
        if (Platform::createNewFile(*path, FileMode, file))
            return file;
        const bool taken = errno == EEXIST;
        delete file;
        if (!taken)
            break;
    }
    path->clear();
    return nullptr;
}

void DownloadSaver::save(QNetworkReply *reply)
{
    auto *transfer = new Transfer;
    transfer->file = openTemporary(&transfer->path);
    transfers.insert(reply, transfer);
    // The reply stays its network manager's: a manager that goes first, as the client quits,
    // takes its replies along, and what was written of them goes too.
    connect(reply, &QObject::destroyed, this, [this, reply] { forget(reply); });
    if (!transfer->file) {
        drop(reply, true);
        return;
    }
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readFrom(reply); });
    if (reply->isFinished()) {
        // Ended before it was handed over; reported from the event loop like any other.
        QMetaObject::invokeMethod(
            this, [this, reply] { end(reply); }, Qt::QueuedConnection);
    } else {
        connect(reply, &QNetworkReply::finished, this, [this, reply] { end(reply); });
        readFrom(reply);
    }
}

QString DownloadSaver::nameOf(const QNetworkReply *reply)
{
    // Taken once the transfer ends, when the headers are certain to be there.
    return DownloadName::fromResponse(reply->rawHeader("Content-Disposition"), reply->url());
}

void DownloadSaver::readFrom(QNetworkReply *reply)
{
    Transfer *transfer = transfers.value(reply);
    if (!transfer)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error page is read only to be dropped; it never reaches the file.
    if (transfer->broken || (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))) {
        transfer->broken = true;
        reply->readAll();
        return;
    }
    char piece[WritePieceSize];
    qint64 n;
    while ((n = reply->read(piece, sizeof piece)) > 0) {
        if (transfer->file->write(piece, n) != n) {
            // The disk is full or gone: the rest is read and thrown away until the end.
            transfer->broken = true;
            reply->readAll();
            return;
        }
        transfer->written += n;
    }
}

void DownloadSaver::end(QNetworkReply *reply)
{
    Transfer *transfer = transfers.value(reply);
    if (!transfer)
        return;
    readFrom(reply);
    bool complete = !transfer->broken && reply->error() == QNetworkReply::NoError;
    // The length tells a cut-off body only where the bytes arrive as they were sent.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (complete && length.isValid() && (encoding.isEmpty() || encoding == "identity"))
        complete = length.toLongLong() == transfer->written;
    if (complete) {
        // A full disk shows here at the latest, when the last buffered bytes are written.
        transfer->file->close();
        complete =
            transfer->file->error() == QFileDevice::NoError && keep(transfer->path, nameOf(reply));
        if (complete)
            transfer->path.clear();
    }
    drop(reply, !complete);
}

bool DownloadSaver::keep(const QString &temporaryPath, const QString &name)
{
    const QDir dir(folder);
    for (int n = 0; n <= MaxNumber; ++n) {
        const QString target = dir.filePath(DownloadName::numbered(name, n));
        // The rename never replaces anything: a name taken, even at this moment by another
        // program, and even by a link that leads nowhere, just moves on to the next number.
        switch (Platform::renameNoReplace(temporaryPath, target)) {
        case Platform::Renamed:
            emit saved(target);
            return true;
        case Platform::NameTaken:
            continue;
        case Platform::RenameFailed:
            return false;
        }
    }
    return false;
}

void DownloadSaver::forget(QNetworkReply *reply)
{
    delete transfers.take(reply);
}

void DownloadSaver::drop(QNetworkReply *reply, bool report)
{
    Transfer *transfer = transfers.take(reply);
    if (!transfer)
        return;
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    delete transfer;
    if (report)
        emit failed(nameOf(reply));
}

QString DownloadSaver::reservePath(const QString &name)
{
    // The engine makes the file itself, by its own rules, so it makes it where nobody else
    // can put anything first.
    const QString dir = QDir().mkpath(folder)
                            ? Platform::makePrivateDirectory(folder, EngineDirectoryPrefix)
                            : QString();
    if (dir.isEmpty()) {
        emit failed(name);
        return {};
    }
    const QString path = dir + QStringLiteral("/download.part");
    reserved.insert(path, name);
    return path;
}

void DownloadSaver::finish(const QString &temporaryPath, bool complete)
{
    if (!reserved.contains(temporaryPath))
        return;
    const QString name = reserved.take(temporaryPath);
    // Readable as the saver's own files are, while it is still in the private directory.
    if (complete && QFile::setPermissions(temporaryPath, FilePermissions) &&
        keep(temporaryPath, name)) {
        discard(temporaryPath);
        return;
    }
    discard(temporaryPath);
    emit failed(name);
}
