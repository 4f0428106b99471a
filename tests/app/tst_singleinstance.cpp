#include "app/instancechannel.h"
#include "app/singleinstance.h"
#include "support/clientprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr int StartTimeoutMs = 60000;
} // namespace

// Runs the real client. The guard lives in the runtime directory, or in a directory of Qt's
// temporary directory, so every test gives its clients both of their own: they then meet only
// each other, not other test programs or a client a developer is running.
class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartExitsQuietly();
    void simultaneousStartsLeaveExactlyOne();
    void newStartRunsAfterTheInstanceWasKilled();
    void lockInSharedTmpDoesNotKeepTheClientOut();
    void guardDirectory_data();
    void guardDirectory();
    void secondStartAsksForTheMainWindow();
    void secondStartGivesUpOnASilentInstance();
    void noDisplay_data();
    void noDisplay();

private:
    QString clientTmp() const { return scratch->filePath(QStringLiteral("tmp")); }
    QString runtimeDir() const { return scratch->filePath(QStringLiteral("runtime")); }
    // Starts the client with the test's environment, changed by these variables; an empty
    // value removes the variable.
    QProcess *startClient(const QHash<QString, QString> &changes = {});
    // Waits until the client holds the guard, or has ended without taking it.
    bool takesGuard(QProcess *client);
    // Waits for a client that must find the guard taken. It has to leave at once, with status 0,
    // without a word and without writing a file; anything else is returned as a description.
    // A start beside others may find the winner still building its windows, too busy to answer
    // within the limit on a loaded machine; it may then say so.
    enum Peer { ReadyPeer, StartingPeer };
    QString quietExitProblem(QProcess *client, Peer peer = ReadyPeer);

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

QProcess *tst_SingleInstance::startClient(const QHash<QString, QString> &changes)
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
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.value().isEmpty())
            env.remove(change.key());
        else
            env.insert(change.key(), change.value());
    }

    auto client = std::make_unique<ChildProcess>();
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
    const QString dir = runtimeDir();
    return QTest::qWaitFor(
               [&] { return holdsLockIn(pid, dir) || client->state() == QProcess::NotRunning; },
               StartTimeoutMs) &&
           holdsLockIn(pid, dir);
}

QString tst_SingleInstance::quietExitProblem(QProcess *client, Peer peer)
{
    if (client->state() != QProcess::NotRunning && !client->waitForFinished(StartTimeoutMs))
        return QStringLiteral("still running");
    if (client->exitStatus() != QProcess::NormalExit || client->exitCode() != 0)
        return QStringLiteral("exit status %1, code %2, %3")
            .arg(client->exitStatus())
            .arg(client->exitCode())
            .arg(client->errorString());
    const QByteArray output = client->readAllStandardOutput() + client->readAllStandardError();
    const bool busyPeer =
        peer == StartingPeer &&
        output == "tarnix-client: another instance is running but did not answer within 2 s\n";
    if (!output.isEmpty() && !busyPeer)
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
    QVERIFY(holdsLockIn(first->processId(), runtimeDir()));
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
                QCOMPARE(quietExitProblem(client, StartingPeer), QString());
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

void tst_SingleInstance::lockInSharedTmpDoesNotKeepTheClientOut()
{
    // Another user holds a lock on a file of the guard's name in the shared temporary directory.
    QFile squatter(clientTmp() + QStringLiteral("/ZbmbusjRda-velkin-%1.lock").arg(::getuid()));
    QVERIFY(squatter.open(QIODevice::ReadWrite));
    QCOMPARE(::flock(squatter.handle(), LOCK_EX | LOCK_NB), 0);

    QProcess *client = startClient();
    QVERIFY(takesGuard(client));
}

void tst_SingleInstance::guardDirectory_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("problem"); // empty: the guard is taken in the directory

    QTest::newRow("runtime directory") << "runtime" << QString();
    QTest::newRow("no runtime directory: a private one in the cache") << "tmp" << QString();
    QTest::newRow("runtime directory is a symbolic link") << "link"
                                                          << "is a symbolic link";
    QTest::newRow("runtime directory others may write") << "shared"
                                                        << "can be written by other users";
    QTest::newRow("runtime directory of another user") << "foreign"
                                                       << "belongs to another user";
    // Where the guard once lived without a runtime directory: another user made it first.
    QTest::newRow("old place in tmp made first by another user") << "foreign tmp" << QString();
}

// The guard lives only in a directory no other user can write; a directory that another user
// could have planted is refused, and the client then runs without the guard, saying so, rather
// than letting anyone keep it out.
void tst_SingleInstance::guardDirectory()
{
    QFETCH(QString, setup);
    QFETCH(QString, problem);

    const QDir root(scratch->path());
    const QString oldPlace = clientTmp() + QStringLiteral("/tarnix-client-%1").arg(::getuid());
    QString dir = runtimeDir();
    QHash<QString, QString> changes;
    if (setup == "tmp" || setup == "foreign tmp") {
        changes.insert("XDG_RUNTIME_DIR", QString());
        dir = scratch->filePath(QStringLiteral("home/.cache/tarnix-client"));
    }
    if (setup == "foreign tmp") {
        // The other user (nobody) makes it, as anyone may in a shared temporary directory.
        if (::getuid() != 0)
            QSKIP("acting as another user needs root");
        QVERIFY(QFile::setPermissions(scratch->path(), QFileDevice::Permissions(0x7711)));
        QVERIFY(QFile::setPermissions(clientTmp(), QFileDevice::Permissions(0x7777)));
        QCOMPARE(QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               "mkdir", "-m", "0777", oldPlace}),
                 0);
        QCOMPARE(QFileInfo(oldPlace).ownerId(), 65534u);
    } else if (setup == "foreign") {
        if (::getuid() != 0)
            QSKIP("giving a directory to another user needs root");
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
        QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    } else if (setup == "link") {
        QVERIFY(QFile::link(dir, root.filePath("link")));
        changes.insert("XDG_RUNTIME_DIR", root.filePath("link"));
    } else if (setup == "shared") {
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
    }

    QProcess *client = startClient(changes);
    if (problem.isEmpty()) {
        QVERIFY(client->waitForStarted(StartTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(holdsLockIn(client->processId(), dir), StartTimeoutMs);
        QCOMPARE(QFileInfo(dir).permissions() & 0x0077, QFileDevice::Permissions());
        // Qt's own warning about an unset runtime directory may come; the exit must be quiet.
        QProcess *second = startClient(changes);
        QVERIFY(second->waitForFinished(StartTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!second->readAllStandardError().contains("tarnix-client"));
        return;
    }
    // Qt's runtime directory checks may warn before it.
    const QString named = changes.value("XDG_RUNTIME_DIR");
    const QByteArray line = "tarnix-client: running without the single-instance guard: " +
                            QFile::encodeName(named.isEmpty() ? dir : named) + ' ' +
                            problem.toUtf8() + '\n';
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += client->readAllStandardError()).contains(line),
                              said.constData(), StartTimeoutMs);
    QCOMPARE(client->state(), QProcess::Running);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
}

void tst_SingleInstance::secondStartAsksForTheMainWindow()
{
    // This test program is the running instance, through the same guard and channel.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    SingleInstance guard;
    QCOMPARE(guard.acquire(), SingleInstance::Acquired);
    InstanceChannel channel;
    QVERIFY2(channel.listen(guard.socketPath()), qPrintable(channel.errorString()));
    QSignalSpy asked(&channel, &InstanceChannel::showRequested);

    for (int start = 1; start <= 2; ++start) {
        QProcess *second = startClient();
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), start, StartTimeoutMs);
        QCOMPARE(quietExitProblem(second), QString());
    }
}

void tst_SingleInstance::secondStartGivesUpOnASilentInstance()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    SingleInstance guard;
    QCOMPARE(guard.acquire(), SingleInstance::Acquired);
    InstanceChannel channel;
    QVERIFY(channel.listen(guard.socketPath()));

    // The instance runs no event loop while the second start waits, as if stopped or hung.
    QElapsedTimer clock;
    clock.start();
    QProcess *second = startClient();
    QVERIFY(second->waitForFinished(StartTimeoutMs));
    QVERIFY(clock.elapsed() >= 2000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput() + second->readAllStandardError(),
             QByteArray("tarnix-client: another instance is running but did not answer within "
                        "2 s\n"));
}

void tst_SingleInstance::noDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("DISPLAY unset")
        << QString() << QString()
        << QByteArray("tarnix-client: no display found (DISPLAY is not set)\n");
    // Nothing listens at display 64999.
    QTest::newRow("no X server at DISPLAY")
        << ":64999" << QString()
        << QByteArray("tarnix-client: no display found at DISPLAY=:64999\n");
    QTest::newRow("X11 plugin messages turned off")
        << ":64999"
        << "qt.qpa.*=false" << QByteArray("tarnix-client: no display found at DISPLAY=:64999\n");
}

void tst_SingleInstance::noDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, rules);
    QFETCH(QByteArray, said);

    QProcess *client = startClient({{"QT_QPA_PLATFORM", QString()},
                                    {"WAYLAND_DISPLAY", QString()},
                                    {"DISPLAY", display},
                                    {"QT_LOGGING_RULES", rules}});
    QVERIFY(client->waitForFinished(StartTimeoutMs));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), 1);
    QCOMPARE(client->readAllStandardOutput() + client->readAllStandardError(), said);
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
