/*
 * Two helpers for tests that start the client. ChildProcess asks the kernel to kill the child with
 * SIGKILL when the test process dies. holdsLockIn reads /proc/locks and reports whether a process
 * holds a write flock on any file in a given directory.
 */
#include "support/clientprocess.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

// Runs in the child after fork and before exec, so the death signal is set for the client itself.
void ChildProcess::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

namespace
{
// Hidden files are included, and a file that cannot be stat'ed is skipped.
QList<quint64> inodesIn(const QString &dirPath)
{
    QList<quint64> inodes;
    const QDir dir(dirPath);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        struct stat info;
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0)
            inodes << info.st_ino;
    }
    return inodes;
}
} // namespace

bool holdsLockIn(qint64 pid, const QString &dirPath)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QList<quint64> inodes = inodesIn(dirPath);
    // Read whole, as the kernel gives the file no size. A line reads
    // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The fields are index, type, advisory flag, mode, pid and device:inode, and only
        // exclusive flocks count.
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(3) != "WRITE")
            continue;
        const QList<QByteArray> device = fields.at(5).split(':');
        // Only the pid and the inode are compared, and the major:minor device part is ignored.
        if (fields.at(4).toLongLong() == pid && device.size() == 3 &&
            inodes.contains(device.at(2).toULongLong()))
            return true;
    }
    return false;
}
