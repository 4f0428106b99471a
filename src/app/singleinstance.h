#pragma once

#include <QString>

// Guard that lets only one client run per user. Other copies of the client find each other by
// the lock file named after the two keys, so the keys never change.
//
// The guard is an exclusive advisory lock (flock) on that file. The kernel takes it atomically
// and drops it when the holder ends in any way, so neither simultaneous starts nor a killed
// instance can leave the guard taken, and there is nothing to clean up afterwards.
class SingleInstance
{
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process is the only running instance; it then holds the guard until
    // this object is destroyed. A guard that cannot be set up at all does not stop the client.
    bool acquire();

    // The lock file, in Qt's temporary directory, one per user.
    static QString lockFilePath();

private:
    int lockFd = -1;
};
