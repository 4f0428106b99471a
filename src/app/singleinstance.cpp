#include "app/singleinstance.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN

SingleInstance::SingleInstance()
    : semaphore(QStringLiteral("ZbmbusjRda"), 1, QSystemSemaphore::Open),
      memory(QStringLiteral("velkin"))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath()
{
    return QString();
}

bool SingleInstance::acquire()
{
    semaphore.acquire();
    const bool created = memory.create(1, QSharedMemory::ReadWrite);
    semaphore.release();
    return created;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (lockFd >= 0)
        ::close(lockFd);
}

QString SingleInstance::lockFilePath()
{
    return QDir::tempPath() +
           QStringLiteral("/ZbmbusjRda-velkin-%1.lock").arg(static_cast<qulonglong>(::getuid()));
}

bool SingleInstance::acquire()
{
    if (lockFd >= 0)
        return true;
    // Close-on-exec: an installer started by the client must not inherit the lock and keep
    // the next client out after this one has gone.
    const QByteArray path = QFile::encodeName(lockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    lockFd = fd;
    return true;
}

#endif
