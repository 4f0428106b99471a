#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace
{
constexpr int StartTimeoutMs = 60000;

// A client process that dies with the test program, so that a test killed by its watchdog or a
// crash leaves no client behind.
class ClientProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

// The inodes of the files in a directory.
QList<quint64> inodesIn(const QString &dirPath)
{
    QList<quint64> inodes;
    const QDir dir(dirPath);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        struct stat info;
        if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0)
            inodes << info.st_ino;
    }
    return inodes;
}

// Whether the process holds an exclusive lock on one of the files in a directory, read from the
// kernel's list of file locks ("1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> ...").
bool holdsLockIn(qint64 pid, const QString &dirPath)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QList<quint64> inodes = inodesIn(dirPath);
    // Read whole: the kernel gives the file no size.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(3) != "WRITE")
            continue;
        const QList<QByteArray> device = fields.at(5).split(':');
        if (fields.at(4).toLongLong() == pid && device.size() == 3 &&
            inodes.contains(device.at(2).toULongLong()))
            return true;
    }
    return false;
}
} // namespace

// Runs the real client. The guard lives in Qt's temporary directory, so every test gives its
// clients a temporary directory of their own: they then meet only each other, not other test
// programs or a client a developer is running.
class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartExitsQuietly();
    void simultaneousStartsLeaveExactlyOne();
    void newStartRunsAfterTheInstanceWasKilled();

private:
    QString clientTmp() const { return scratch->filePath(QStringLiteral("tmp")); }
    QProcess *startClient();
    // Waits until the client holds the guard, or has ended without taking it.
    bool takesGuard(QProcess *client);
    // Waits for a client that must find the guard taken. It has to leave at once, with status 0,
    // without a word and without writing a file; anything else is returned as a description.
    QString quietExitProblem(QProcess *client);

    std::unique_ptr<QTemporaryDir> scratch;
    std::vector<std::unique_ptr<QProcess>> clients;
};

void tst_SingleInstance::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    const QDir root(scratch->path());
    QVERIFY(root.mkpath(QStringLiteral("tmp")));
    QVERIFY(root.mkpath(QStringLiteral("home")));
    QVERIFY(root.mkpath(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
}

void tst_SingleInstance::cleanup()
{
    for (auto &client : clients) {
        if (client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(StartTimeoutMs);
        }
    }
    clients.clear();
    scratch.reset();
}

QProcess *tst_SingleInstance::startClient()
{
    const QString home = scratch->filePath(QStringLiteral("home"));
    const QString workDir = scratch->filePath(QStringLiteral("work%1").arg(clients.size()));
    QDir().mkpath(workDir);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), clientTmp());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the running client's web storage and Qt's own files out of the real home.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch->filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));

    auto client = std::make_unique<ClientProcess>();
    client->setProcessEnvironment(env);
    client->setWorkingDirectory(workDir);
    client->setProperty("workDir", workDir);
    client->start(QStringLiteral(TARNIX_CLIENT_BINARY), QStringList());
    clients.push_back(std::move(client));
    return clients.back().get();
}

bool tst_SingleInstance::takesGuard(QProcess *client)
{
    if (!client->waitForStarted(StartTimeoutMs))
        return false;
    const qint64 pid = client->processId();
    const QString tmp = clientTmp();
    return QTest::qWaitFor(
               [&] { return holdsLockIn(pid, tmp) || client->state() == QProcess::NotRunning; },
               StartTimeoutMs) &&
           holdsLockIn(pid, tmp);
}

QString tst_SingleInstance::quietExitProblem(QProcess *client)
{
    if (client->state() != QProcess::NotRunning && !client->waitForFinished(StartTimeoutMs))
        return QStringLiteral("still running");
    if (client->exitStatus() != QProcess::NormalExit || client->exitCode() != 0)
        return QStringLiteral("exit status %1, code %2, %3")
            .arg(client->exitStatus())
            .arg(client->exitCode())
            .arg(client->errorString());
    const QByteArray output = client->readAllStandardOutput() + client->readAllStandardError();
    if (!output.isEmpty())
        return QStringLiteral("printed: ") + QString::fromLocal8Bit(output);
    const QDir workDir(client->property("workDir").toString());
    if (!workDir.isEmpty())
        return QStringLiteral("wrote: ") +
               workDir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ');
    return QString();
}

void tst_SingleInstance::secondStartExitsQuietly()
{
    QProcess *first = startClient();
    QVERIFY(takesGuard(first));

    for (int attempt = 0; attempt < 2; ++attempt)
        QCOMPARE(quietExitProblem(startClient()), QString());
    // The running instance is left alone.
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(holdsLockIn(first->processId(), clientTmp()));
}

void tst_SingleInstance::simultaneousStartsLeaveExactlyOne()
{
    // Races show only now and then, so several rounds, each after the last one's survivor was
    // killed.
    for (int round = 0; round < 5; ++round) {
        QList<QProcess *> started;
        for (int i = 0; i < 10; ++i)
            started << startClient();

        auto finished = [&started] {
            return std::count_if(started.cbegin(), started.cend(),
                                 [](QProcess *p) { return p->state() == QProcess::NotRunning; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(finished(), 9, 2 * StartTimeoutMs);

        QProcess *survivor = nullptr;
        for (QProcess *client : started) {
            if (client->state() != QProcess::NotRunning)
                survivor = client;
            else
                QCOMPARE(quietExitProblem(client), QString());
        }
        QVERIFY(survivor);
        QVERIFY(takesGuard(survivor));
        // And the survivor goes on guarding.
        QCOMPARE(quietExitProblem(startClient()), QString());
        QCOMPARE(survivor->state(), QProcess::Running);

        survivor->kill();
        QVERIFY(survivor->waitForFinished(StartTimeoutMs));
    }
}

void tst_SingleInstance::newStartRunsAfterTheInstanceWasKilled()
{
    QProcess *first = startClient();
    QVERIFY(takesGuard(first));
    first->kill();
    QVERIFY(first->waitForFinished(StartTimeoutMs));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    QProcess *next = startClient();
    QVERIFY(takesGuard(next));
    QCOMPARE(quietExitProblem(startClient()), QString());
    QCOMPARE(next->state(), QProcess::Running);
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
