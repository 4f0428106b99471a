#include "update/installerfile.h"

#include "core/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

InstallerFile::InstallerFile(const QString &path) : path(path) {}

InstallerFile::~InstallerFile()
{
    if (temporary.isOpen())
        temporary.close();
    if (!committed && !temporary.fileName().isEmpty())
        temporary.remove();
}

bool InstallerFile::open()
{
    const QString dir = QFileInfo(path).path();
    // A download that was killed left its temporary file behind; the next one clears it.
    QDir directory(dir);
    for (const QString &leftover : directory.entryList({QStringLiteral(".tarnix-download-*")},
                                                       QDir::Files | QDir::Hidden | QDir::System))
        directory.remove(leftover);
    // A new name each time, created only if nothing exists there yet, so no planted file or link
    // is ever written through. Installer names never start with a dot, so none can meet it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        temporary.setFileName(
            QStringLiteral("%1/.tarnix-download-%2")
                .arg(dir, QString::number(QRandomGenerator::global()->generate64(), 36)));
        if (temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (temporary.exists())
            continue;
        break;
    }
    temporary.setFileName(QString());
    return false;
}

bool InstallerFile::write(const char *data, qint64 size)
{
    return temporary.write(data, size) == size;
}

bool InstallerFile::restart()
{
    return temporary.isOpen() && temporary.resize(0) && temporary.seek(0);
}

bool InstallerFile::commit()
{
    if (!temporary.isOpen())
        return false;
    // No sync before the rename: the installer is started at once and reads the bytes from
    // the page cache, and a file that a power cut loses is simply downloaded again by the next
    // update. The rename still comes only after the whole file was written.
    temporary.close();
    if (temporary.error() != QFileDevice::NoError)
        return false;
    committed = Platform::replaceFile(temporary.fileName(), path);
    return committed;
}
