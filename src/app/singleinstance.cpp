#include "app/singleinstance.h"

SingleInstance::SingleInstance()
    : semaphore(QStringLiteral("ZbmbusjRda"), 1, QSystemSemaphore::Open),
      memory(QStringLiteral("velkin"))
{
}

bool SingleInstance::acquire()
{
    semaphore.acquire();
    // On Unix a segment outlives a process killed by a signal. Attaching and detaching at once
    // removes a segment that no live process holds; a live instance keeps it attached.
    if (memory.attach())
        memory.detach();
    const bool created = memory.create(1, QSharedMemory::ReadWrite);
    semaphore.release();
    return created;
}
