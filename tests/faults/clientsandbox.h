#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

// Real client processes for fault tests, kept apart from everything else on the machine: their
// own temporary directory, their own working directory (config.dat, downloads), home and
// runtime directory (where the single-instance guard's lock file lives). Every process started
// here is killed when the sandbox goes, and dies with the test program if that is killed.
class ClientSandbox
{
public:
    ClientSandbox()
    {
        const QDir dir(root.path());
        for (const char *sub : {"tmp", "work", "home", "runtime"})
            dir.mkpath(sub);
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", root.filePath("tmp"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_CACHE_HOME", root.filePath("home/.cache"));
        env.insert("XDG_DATA_HOME", root.filePath("home/.local/share"));
        env.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    ~ClientSandbox()
    {
        for (QProcess *process : qAsConst(processes)) {
            process->kill();
            process->waitForFinished(10000);
        }
        qDeleteAll(processes);
    }

    ClientSandbox(const ClientSandbox &) = delete;
    ClientSandbox &operator=(const ClientSandbox &) = delete;

    bool isValid() const { return root.isValid(); }
    QString workDir() const { return root.filePath("work"); }

    // Standard output is dropped unless asked for; standard error is kept for failure reports.
    QProcess *start(const QString &program, const QStringList &args = {}, bool readOutput = false)
    {
        auto *process = new Child;
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workDir());
        if (!readOutput)
            process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, args);
        processes.append(process);
        return process;
    }

    QProcess *startClient() { return start(QStringLiteral(TARNIX_CLIENT_BINARY)); }

    // Kills at once, as the kernel does; the process gets no chance to clean up.
    static void killHard(QProcess *process)
    {
        process->kill();
        process->waitForFinished(10000);
    }

    // Whether the process holds the exclusive lock on a file of the sandbox's runtime
    // directory, which only the one running instance does. Read from the kernel's list of
    // locks: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
    bool holdsGuard(const QProcess *process) const
    {
        if (process->state() != QProcess::Running)
            return false;
        QList<quint64> inodes;
        const QDir runtime(root.filePath("runtime"));
        for (const QString &name : runtime.entryList(QDir::Files | QDir::Hidden)) {
            struct stat info;
            if (::stat(QFile::encodeName(runtime.filePath(name)).constData(), &info) == 0)
                inodes << info.st_ino;
        }
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(3) != "WRITE")
                continue;
            const QList<QByteArray> device = fields.at(5).split(':');
            if (fields.at(4).toLongLong() == process->processId() && device.size() == 3 &&
                inodes.contains(device.at(2).toULongLong()))
                return true;
        }
        return false;
    }

    static QString stderrOf(QProcess *process)
    {
        return QString::fromLocal8Bit(process->readAllStandardError());
    }

private:
    class Child : public QProcess
    {
    protected:
        void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
    };

    QTemporaryDir root;
    QProcessEnvironment env;
    QList<QProcess *> processes;
};
