#include "web/processmemorybound.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The first size bytes of a small file under /proc, or nothing.
QByteArray readProcFile(const char *path, int size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray text(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    text.truncate(int(got));
    return text;
}

// The value of a "Key:   value kB" line of /proc/PID/status, in bytes; 0 without one.
qint64 statusKiB(const QByteArray &status, const char *key)
{
    const int at = status.indexOf(key);
    if (at < 0 || (at > 0 && status.at(at - 1) != '\n'))
        return 0;
    return std::strtoll(status.constData() + at + std::strlen(key), nullptr, 10) * 1024;
}

// Every process started by process pid, by any of its threads, and theirs in turn.
void addDescendants(qint64 pid, QVector<qint64> *into)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/task", static_cast<long long>(pid));
    DIR *tasks = ::opendir(path);
    if (!tasks)
        return;
    QVector<qint64> children;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char childrenPath[384];
        std::snprintf(childrenPath, sizeof childrenPath, "/proc/%lld/task/%s/children",
                      static_cast<long long>(pid), task->d_name);
        for (const QByteArray &child : readProcFile(childrenPath, 4096).split(' ')) {
            bool ok = false;
            const qint64 id = child.trimmed().toLongLong(&ok);
            if (ok && id > 0)
                children.append(id);
        }
    }
    ::closedir(tasks);
    for (qint64 child : qAsConst(children)) {
        into->append(child);
        addDescendants(child, into);
    }
}
} // namespace

ProcessMemoryBound::ProcessMemoryBound(const QByteArray &name, qint64 limitBytes, int intervalMs,
                                       QObject *parent)
    : QObject(parent), name(name), limitBytes(limitBytes), intervalMs(intervalMs),
      looker([this] { run(); })
{
}

ProcessMemoryBound::~ProcessMemoryBound()
{
    {
        std::lock_guard<std::mutex> locked(lock);
        stopping = true;
    }
    wake.notify_all();
    looker.join();
}

QVector<qint64> ProcessMemoryBound::watched() const
{
    std::lock_guard<std::mutex> locked(lock);
    return pids;
}

qint64 ProcessMemoryBound::ownMemory(qint64 pid, const QByteArray &name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/status", static_cast<long long>(pid));
    const QByteArray status = readProcFile(path, 4096);
    // "Name:\tNAME\n" comes first; the kernel cuts the name to 15 bytes.
    const int end = status.indexOf('\n');
    if (!status.startsWith("Name:") || end < 0 || status.mid(5, end - 5).trimmed() != name)
        return -1;
    return statusKiB(status, "RssAnon:") + statusKiB(status, "VmSwap:");
}

void ProcessMemoryBound::lookForProcesses()
{
    QVector<qint64> all;
    addDescendants(QCoreApplication::applicationPid(), &all);
    {
        std::lock_guard<std::mutex> locked(lock);
        for (qint64 pid : qAsConst(all)) {
            if (!pids.contains(pid) && ownMemory(pid, name) >= 0)
                pids.append(pid);
        }
    }
    look();
    wake.notify_all();
}

void ProcessMemoryBound::run()
{
    std::unique_lock<std::mutex> locked(lock);
    while (!stopping) {
        if (pids.isEmpty())
            wake.wait(locked);
        else
            wake.wait_for(locked, std::chrono::milliseconds(intervalMs));
        if (stopping)
            break;
        locked.unlock();
        look();
        locked.lock();
    }
}

void ProcessMemoryBound::look()
{
    const QVector<qint64> looked = watched();
    for (qint64 pid : looked) {
        const qint64 bytes = ownMemory(pid, name);
        if (bytes >= 0 && bytes <= limitBytes)
            continue;
        bool mine;
        {
            // The other thread may have looked at the same process meanwhile; one kills it.
            std::lock_guard<std::mutex> locked(lock);
            mine = pids.removeOne(pid);
        }
        if (bytes < 0 || !mine)
            continue;
        ::kill(pid_t(pid), SIGKILL);
        QMetaObject::invokeMethod(
            this, [this, pid, bytes] { emit ended(pid, bytes); }, Qt::QueuedConnection);
    }
}
