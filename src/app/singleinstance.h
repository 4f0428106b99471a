#pragma once

#include <QSharedMemory>
#include <QSystemSemaphore>

// Guard that lets only one client run per user session. Other copies of the client find
// each other by the two keys, so they never change.
class SingleInstance
{
public:
    SingleInstance();

    // True when this process is the only running instance; it then holds the guard until
    // this object is destroyed.
    bool acquire();

private:
    // Declared in this order so that the segment goes before the semaphore on destruction.
    QSystemSemaphore semaphore;
    QSharedMemory memory;
};
