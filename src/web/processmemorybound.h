#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

#include <condition_variable>
#include <mutex>
#include <thread>

// Keeps the memory of the client's helper processes of one name (a web engine's page
// processes) under a bound. The processes are looked for among the client's descendants when
// lookForProcesses is called, as after a page committed to a new document; each one found is
// then looked at every intervalMs, and one whose own memory (anonymous, resident or swapped
// out) goes beyond limitBytes is killed, which its engine reports as a crash of its pages. A
// look reads one small counter file of the kernel's, on a thread of its own that wakes only for
// it, so it can be frequent. Each process is held by a pidfd, so that a process ID the system
// gave to another program after one of ours ended is neither measured nor killed.
class ProcessMemoryBound : public QObject
{
    Q_OBJECT

public:
    ProcessMemoryBound(const QByteArray &name, qint64 limitBytes, int intervalMs,
                       QObject *parent = nullptr);
    ~ProcessMemoryBound() override;

    void lookForProcesses();
    // The processes being looked at, by process ID.
    QVector<qint64> watched() const;

    // The own memory of process pid in bytes, when its name is name; -1 when it is gone or
    // named otherwise.
    static qint64 ownMemory(qint64 pid, const QByteArray &name);

signals:
    // Reported on the thread that made the bound.
    void ended(qint64 pid, qint64 bytes);

private:
    // A process looked at: its ID, and a pidfd that stays with that very process.
    struct Watched {
        qint64 pid;
        int fd;
    };

    void run();
    // Looks at every process once; called with the lock held.
    void look();

    const QByteArray name;
    const qint64 limitBytes;
    const int intervalMs;
    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    QVector<Watched> processes;
    std::thread looker;
};
