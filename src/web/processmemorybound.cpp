#include "web/processmemorybound.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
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

// A pidfd for process pid, or -1. Through the system call itself: Debian 12's C library declares
// its wrappers without C linkage.
int openPidfd(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

// Kills the process that the pidfd stands for, whatever process now has its former ID.
bool killByPidfd(int fd)
{
    return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
}

// Whether the process that the pidfd stands for has ended.
bool hasEnded(int fd)
{
    pollfd ended = {fd, POLLIN, 0};
    return ::poll(&ended, 1, 0) != 0;
}

// The parent's ID of process pid, or 0.
qint64 parentOf(qint64 pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const QByteArray stat = readProcFile(path, 1024);
    // "PID (NAME) STATE PPID ...", where the name may hold blanks and parentheses.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// Whether process pid descends from process ancestor, a few generations at most.
bool descendsFrom(qint64 pid, qint64 ancestor)
{
    for (int generation = 0; generation < 8 && pid > 1; ++generation) {
        pid = parentOf(pid);
        if (pid == ancestor)
            return true;
    }
    return false;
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
    for (const Watched &process : qAsConst(processes))
        ::close(process.fd);
}

QVector<qint64> ProcessMemoryBound::watched() const
{
    std::lock_guard<std::mutex> locked(lock);
    QVector<qint64> pids;
    for (const Watched &process : processes)
        pids.append(process.pid);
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
    const qint64 self = QCoreApplication::applicationPid();
    QVector<qint64> all;
    addDescendants(self, &all);
    std::lock_guard<std::mutex> locked(lock);
    for (qint64 pid : qAsConst(all)) {
        if (std::any_of(processes.cbegin(), processes.cend(),
                        [pid](const Watched &process) { return process.pid == pid; }))
            continue;
        const int fd = openPidfd(pid);
        if (fd < 0)
            continue;
        // Checked once the pidfd holds the process: the ID may have passed to another program
        // since the search, which neither descends from the client nor is to be watched.
        const bool ours = ownMemory(pid, name) >= 0 && descendsFrom(pid, self);
        if (ours && !hasEnded(fd))
            processes.append({pid, fd});
        else
            ::close(fd);
    }
    look();
    wake.notify_all();
}

void ProcessMemoryBound::run()
{
    std::unique_lock<std::mutex> locked(lock);
    while (!stopping) {
        if (processes.isEmpty())
            wake.wait(locked);
        else
            wake.wait_for(locked, std::chrono::milliseconds(intervalMs));
        if (!stopping)
            look();
    }
}

void ProcessMemoryBound::look()
{
    for (int i = processes.size() - 1; i >= 0; --i) {
        const Watched process = processes.at(i);
        const qint64 bytes = hasEnded(process.fd) ? -1 : ownMemory(process.pid, name);
        // What was read is the process's own only if it still runs after the reading.
        if (bytes >= 0 && !hasEnded(process.fd) && bytes <= limitBytes)
            continue;
        processes.removeAt(i);
        if (bytes >= 0 && !hasEnded(process.fd) && killByPidfd(process.fd)) {
            const qint64 pid = process.pid;
            QMetaObject::invokeMethod(
                this, [this, pid, bytes] { emit ended(pid, bytes); }, Qt::QueuedConnection);
        }
        ::close(process.fd);
    }
}
