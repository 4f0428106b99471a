#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

// Real client processes for fault tests, kept apart from everything else on the machine: their
// own temporary directory (where Qt keeps the single-instance guard's key files), their own
// working directory (config.dat, downloads) and runtime directory. Every process started here is
// killed, and the guard's System V objects are removed, when the sandbox goes.
class ClientSandbox
{
public:
    ClientSandbox()
    {
        QDir(root.path()).mkpath("tmp");
        QDir(root.path()).mkpath("work");
        QDir(root.path()).mkpath("runtime");
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", root.filePath("tmp"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.insert("XDG_CACHE_HOME", root.filePath("work/.cache"));
        env.insert("XDG_DATA_HOME", root.filePath("work/.local"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    ~ClientSandbox()
    {
        for (QProcess *process : qAsConst(processes)) {
            process->kill();
            process->waitForFinished(10000);
        }
        qDeleteAll(processes);
        removeGuardObjects();
    }

    ClientSandbox(const ClientSandbox &) = delete;
    ClientSandbox &operator=(const ClientSandbox &) = delete;

    bool isValid() const { return root.isValid(); }
    QString workDir() const { return root.filePath("work"); }

    // Standard output is dropped unless asked for; standard error is kept for failure reports.
    QProcess *start(const QString &program, const QStringList &args = {}, bool readOutput = false)
    {
        auto *process = new QProcess;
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

    // Whether the process has the guard's shared memory segment attached, which only the one
    // running instance has.
    bool holdsGuard(const QProcess *process) const
    {
        const key_t key = keyOf("qipc_sharedmemory_velkin");
        if (key == -1 || process->state() != QProcess::Running)
            return false;
        QFile maps(QString("/proc/%1/maps").arg(process->processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        const QByteArray name =
            "/SYSV" + QByteArray::number(quint32(key), 16).rightJustified(8, '0');
        return maps.readAll().contains(name);
    }

    QString stderrOf(QProcess *process) const
    {
        return QString::fromLocal8Bit(process->readAllStandardError());
    }

private:
    // System V key of the guard object whose key file Qt made under this prefix.
    key_t keyOf(const QString &prefix) const
    {
        const QStringList files =
            QDir(root.filePath("tmp")).entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
        if (files.isEmpty())
            return -1;
        return ftok(QFile::encodeName(root.filePath("tmp/" + files.first())).constData(), 'Q');
    }

    // A killed client never removes its segment and semaphores; they would outlive the test.
    void removeGuardObjects() const
    {
        const QStringList files =
            QDir(root.filePath("tmp")).entryList({"qipc_*"}, QDir::Files | QDir::Hidden);
        for (const QString &file : files) {
            const key_t key =
                ftok(QFile::encodeName(root.filePath("tmp/" + file)).constData(), 'Q');
            if (key == -1)
                continue;
            const int shm = shmget(key, 0, 0);
            shmid_ds info;
            if (shm != -1 && shmctl(shm, IPC_STAT, &info) == 0 && info.shm_nattch == 0)
                shmctl(shm, IPC_RMID, nullptr);
            const int sem = semget(key, 0, 0);
            if (sem != -1)
                semctl(sem, 0, IPC_RMID);
        }
    }

    QTemporaryDir root;
    QProcessEnvironment env;
    QList<QProcess *> processes;
};
