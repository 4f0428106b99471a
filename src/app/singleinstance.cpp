/*
 * Takes the per-user single-instance guard. On Windows it creates a one-byte shared memory segment
 * while holding a system semaphore. Elsewhere it takes a non-blocking exclusive flock on a lock
 * file in the user's private directory. acquire answers Acquired, HeldElsewhere or Unavailable,
 * and fills in the socket path whenever it finds or becomes the running instance.
 */
#include "app/singleinstance.h"

#include "core/platform.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN

SingleInstance::SingleInstance()
    : socket(QStringLiteral("ZbmbusjRda-velkin")),
      semaphore(QStringLiteral("ZbmbusjRda"), 1, QSystemSemaphore::Open),
      memory(QStringLiteral("velkin"))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Result SingleInstance::acquire()
{
    // The semaphore serialises the creation, so simultaneous starts cannot both see no segment;
    // create fails when the segment already exists, which is answered as HeldElsewhere.
    semaphore.acquire();
    const bool created = memory.create(1, QSharedMemory::ReadWrite);
    semaphore.release();
    return created ? Acquired : HeldElsewhere;
}

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (lockFd >= 0)
        ::close(lockFd);
}

SingleInstance::Result SingleInstance::acquire()
{
    // A second call while the lock is held answers Acquired without opening another descriptor.
    if (lockFd >= 0)
        return Acquired;
    const QString dir = Platform::privateDirectory(&why);
    if (dir.isEmpty())
        return Unavailable;
    // The user id is part of the stem, e.g. uid 1000 gives a name ending in "-1000"; the lock file
    // and the socket share this stem.
    const QString stem = QDir(dir).filePath(
        QStringLiteral("ZbmbusjRda-velkin-%1").arg(static_cast<qulonglong>(::getuid())));
    // Close-on-exec: an installer started by the client must not inherit the lock and keep
    // the next client out after this one has gone.
    const QByteArray path = QFile::encodeName(stem + QStringLiteral(".lock"));
    // O_NOFOLLOW makes open fail on a symbolic link instead of locking its target; mode 0600
    // applies only when the file is created here.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = QStringLiteral("cannot open %1: %2")
                  .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return Unavailable;
    }
    int result;
    // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of
    // waiting; a signal interrupting the call (EINTR) just retries it.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            why = QStringLiteral("cannot lock %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
            return Unavailable;
        }
        // The socket path is still set, so the caller can reach the running instance.
        socket = stem + QStringLiteral(".sock");
        return HeldElsewhere;
    }
    // The descriptor stays open for the object's lifetime; the destructor's close releases the
    // lock.
    lockFd = fd;
    socket = stem + QStringLiteral(".sock");
    return Acquired;
}

#endif
