#include "web/processmemorybound.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

// The bound on the web processes' memory, against real processes: this program started again
// as a helper that holds the memory it is told to, by the name it is told to.
class tst_ProcessMemoryBound : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void endsOnlyWhatGoesBeyond_data();
    void endsOnlyWhatGoesBeyond();
    void helperThatEndsLeavesTheWatch();

private:
    // Starts this program as a helper holding mib MiB; its process ID, or 0.
    qint64 startHelper(int mib);

    QList<QProcess *> started;
    QList<qint64> helpers;
};

namespace
{
constexpr qint64 kLimitMiB = 32;

// The helper: holds mib MiB, touched, under name when one is given; says "ready PID" and then
// "grown" for every "grow MIB" line it reads, and waits to be killed.
int hold(int argc, char *argv[])
{
    static std::vector<char *> kept;
    const auto take = [](long mib) {
        char *block = static_cast<char *>(std::malloc(size_t(mib) << 20));
        std::memset(block, 1, size_t(mib) << 20);
        kept.push_back(block);
    };
    if (argc > 3)
        prctl(PR_SET_NAME, argv[3], 0, 0, 0);
    take(std::atol(argv[2]));
    std::printf("ready %d\n", int(getpid()));
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "grow ", 5) == 0) {
            take(std::atol(line + 5));
            std::printf("grown\n");
            std::fflush(stdout);
        }
    }
    for (;;)
        pause();
}

QByteArray ownName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

bool alive(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process killed but not yet waited for is a zombie ("State:\tZ").
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
}
} // namespace

void tst_ProcessMemoryBound::cleanup()
{
    for (qint64 pid : qAsConst(helpers))
        ::kill(pid_t(pid), SIGKILL);
    helpers.clear();
    for (QProcess *process : qAsConst(started)) {
        process->kill();
        process->waitForFinished();
    }
    qDeleteAll(started);
    started.clear();
}

void tst_ProcessMemoryBound::endsOnlyWhatGoesBeyond_data()
{
    QTest::addColumn<bool>("throughShell");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("heldMiB");
    QTest::addColumn<int>("grownMiB");
    QTest::addColumn<bool>("ended");

    QTest::newRow("child beyond the bound") << false << QString() << 64 << 0 << true;
    // Sandboxed, the engine's process is started by a helper of its own.
    QTest::newRow("grandchild beyond the bound") << true << QString() << 64 << 0 << true;
    QTest::newRow("child that grows beyond it later") << false << QString() << 4 << 64 << true;
    QTest::newRow("child within the bound") << false << QString() << 4 << 0 << false;
    QTest::newRow("another program beyond the bound")
        << false << "other-program" << 64 << 0 << false;
}

void tst_ProcessMemoryBound::endsOnlyWhatGoesBeyond()
{
    QFETCH(bool, throughShell);
    QFETCH(QString, name);
    QFETCH(int, heldMiB);
    QFETCH(int, grownMiB);
    QFETCH(bool, ended);

    QStringList helperArguments = {QStringLiteral("--hold"), QString::number(heldMiB)};
    if (!name.isEmpty())
        helperArguments << name;
    auto *process = new QProcess;
    started.append(process);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (throughShell) {
        process->start(QStringLiteral("sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & wait"),
                                   QCoreApplication::applicationFilePath()}
                           << helperArguments);
    } else {
        process->start(QCoreApplication::applicationFilePath(), helperArguments);
    }
    QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine(), 20000);
    const QByteArray ready = process->readLine().trimmed();
    QVERIFY2(ready.startsWith("ready "), ready.constData());
    const qint64 pid = ready.mid(6).toLongLong();
    helpers.append(pid);

    ProcessMemoryBound bound(ownName(), kLimitMiB << 20, 50);
    QSignalSpy ends(&bound, &ProcessMemoryBound::ended);
    bound.lookForProcesses();
    if (grownMiB) {
        QVERIFY(bound.watched().contains(pid));
        QCOMPARE(ends.count(), 0);
        process->write(QByteArray("grow ") + QByteArray::number(grownMiB) + '\n');
    }

    if (ended) {
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 20000);
        QCOMPARE(ends.at(0).at(0).toLongLong(), pid);
        QVERIFY(ends.at(0).at(1).toLongLong() > kLimitMiB << 20);
        QVERIFY(!bound.watched().contains(pid));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 20000);
    } else {
        QCOMPARE(ends.count(), 0);
        QCOMPARE(bound.watched().contains(pid), name.isEmpty());
        QVERIFY(alive(pid));
    }
}

qint64 tst_ProcessMemoryBound::startHelper(int mib)
{
    auto *process = new QProcess;
    started.append(process);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--hold"), QString::number(mib)});
    if (!process->waitForReadyRead(20000))
        return 0;
    const QByteArray ready = process->readLine().trimmed();
    return ready.startsWith("ready ") ? ready.mid(6).toLongLong() : 0;
}

void tst_ProcessMemoryBound::helperThatEndsLeavesTheWatch()
{
    // An ended process leaves the watch at the next look, before its ID can be given to
    // another program, whose memory the bound would otherwise read and whose life it could end.
    const qint64 pid = startHelper(4);
    QVERIFY(pid > 0);
    ProcessMemoryBound bound(ownName(), kLimitMiB << 20, 50);
    QSignalSpy ends(&bound, &ProcessMemoryBound::ended);
    bound.lookForProcesses();
    QVERIFY(bound.watched().contains(pid));

    ::kill(pid_t(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!bound.watched().contains(pid), 20000);
    QCOMPARE(ends.count(), 0);
}

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0)
        return hold(argc, argv);
    QCoreApplication app(argc, argv);
    tst_ProcessMemoryBound test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processmemorybound.moc"
