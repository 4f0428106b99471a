#pragma once

#include "support/clientprocess.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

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
        auto *process = new ChildProcess;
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

    // Whether the process holds the single-instance guard, whose lock file lives in the
    // sandbox's runtime directory.
    bool holdsGuard(const QProcess *process) const
    {
        return process->state() == QProcess::Running &&
               holdsLockIn(process->processId(), root.filePath("runtime"));
    }

    static QString stderrOf(QProcess *process)
    {
        return QString::fromLocal8Bit(process->readAllStandardError());
    }

private:
    QTemporaryDir root;
    QProcessEnvironment env;
    QList<QProcess *> processes;
};
