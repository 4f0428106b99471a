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
// holder ends in any way, so nothing is left to clean up after a crash or kill. The file lives
// in a directory only the user can write, so no other user can hold it and keep the client out.
class SingleInstance
{
public:
    enum Result {
        Acquired,      // this process is the one instance and holds the guard
        HeldElsewhere, // another instance of this user runs
        Unavailable,   // no guard could be set up; problem() says why, the client runs anyway
    };

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Takes the guard for as long as this object lives.
    Result acquire();
    QString problem() const { return why; }

    // Where the running instance listens for the show requests of later starts, beside the lock
    // file (Unix), or the name of its pipe (Windows); empty while unknown.
    QString socketPath() const { return socket; }

private:
    QString why;
    QString socket;
#ifdef Q_OS_WIN
    // Declared in this order so that the segment goes before the semaphore on destruction.
    QSystemSemaphore semaphore;
    QSharedMemory memory;
#else
    int lockFd = -1;
#endif
};
