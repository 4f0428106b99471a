#pragma once

#include <QString>

#ifdef Q_OS_WIN
#include <QSharedMemory>
#include <QSystemSemaphore>
#endif

// Guard that lets only one client run per user. Other copies of the client find each other by
// the two keys "ZbmbusjRda" and "velkin", so the keys never change.
//
// On Windows the guard is a shared memory segment created under a system semaphore: kernel
// objects there vanish with the last process that holds them. On Unix, System V segments and
// semaphores outlive a killed process and are removed by whichever process created them, which
// can leave simultaneous starts waiting forever; there the guard is an exclusive advisory lock
// (flock) on a file named after the keys. The kernel takes it atomically and drops it when the
// holder ends in any way, so nothing is left to clean up after a crash or kill.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process is the only running instance; it then holds the guard until
    // this object is destroyed. A guard that cannot be set up at all does not stop the client.
    bool acquire();

    // The lock file on Unix, in Qt's temporary directory, one per user.
    static QString lockFilePath();

private:
#ifdef Q_OS_WIN
    // Declared in this order so that the segment goes before the semaphore on destruction.
    QSystemSemaphore semaphore;
    QSharedMemory memory;
#else
    int lockFd = -1;
#endif
};
