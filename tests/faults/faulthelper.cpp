// Stand-in for a client that dies at the worst moment: it takes part of the single-instance
// guard the way the client does, says so on stdout, and waits to be killed.
//
//   faulthelper hold-semaphore      holds the guard's semaphore
//   faulthelper hold-memory-lock    holds the guard's shared memory segment and its lock

#include <QCoreApplication>
#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    // The same keys as the client's guard.
    QSystemSemaphore semaphore(QStringLiteral("ZbmbusjRda"), 1, QSystemSemaphore::Open);
    QSharedMemory memory(QStringLiteral("velkin"));
    bool held = false;
    if (mode == QLatin1String("hold-semaphore"))
        held = semaphore.acquire();
    else if (mode == QLatin1String("hold-memory-lock"))
        held = (memory.create(1) || memory.attach()) && memory.lock();
    if (!held) {
        std::fprintf(stderr, "faulthelper: cannot %s\n", qPrintable(mode));
        return 2;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}
