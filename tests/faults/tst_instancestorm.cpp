#include "clientsandbox.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

namespace
{
// Generous bounds: they only tell a hang from a slow machine, here and under the sanitizers.
constexpr int StartBoundMs = 60000;
} // namespace

// The single-instance guard of the real client under crowds and kills.
class tst_InstanceStorm : public QObject
{
    Q_OBJECT

private slots:
    void simultaneousStartsLeaveExactlyOneInstance();
    void startKilledAtRandomMomentsNeverBlocksTheNext();

private:
    // Starts the client and waits until it holds the guard; fails on an exit or a hang.
    QProcess *startInstance(ClientSandbox &sandbox, qint64 *msToGuard = nullptr);
};

QProcess *tst_InstanceStorm::startInstance(ClientSandbox &sandbox, qint64 *msToGuard)
{
    QElapsedTimer clock;
    clock.start();
    QProcess *client = sandbox.startClient();
    if (!client->waitForStarted(StartBoundMs))
        return nullptr;
    while (!sandbox.holdsGuard(client) && client->state() == QProcess::Running &&
           clock.elapsed() < StartBoundMs)
        QThread::msleep(2);
    if (!sandbox.holdsGuard(client)) {
        qWarning("client %s without holding the guard: %s",
                 client->state() == QProcess::Running ? "hangs" : "ended",
                 qPrintable(sandbox.stderrOf(client)));
        return nullptr;
    }
    if (msToGuard)
        *msToGuard = clock.elapsed();
    return client;
}

void tst_InstanceStorm::simultaneousStartsLeaveExactlyOneInstance()
{
    const int rounds = 20;
    const int starts = 20;
    for (int round = 0; round < rounds; ++round) {
        ClientSandbox sandbox;
        QVERIFY(sandbox.isValid());
        QList<QProcess *> clients;
        for (int i = 0; i < starts; ++i)
            clients.append(sandbox.startClient());

        // All but one give up at once with status 0; the one left holds the guard.
        QList<QProcess *> running;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            running.clear();
            for (QProcess *client : qAsConst(clients)) {
                if (!client->waitForFinished(0) && client->state() != QProcess::NotRunning)
                    running.append(client);
            }
            if ((running.size() == 1 && sandbox.holdsGuard(running.first())) || running.isEmpty() ||
                clock.elapsed() > StartBoundMs)
                break;
            QThread::msleep(5);
        }
        for (QProcess *client : qAsConst(clients)) {
            if (running.contains(client))
                continue;
            QVERIFY2(client->exitStatus() == QProcess::NormalExit && client->exitCode() == 0,
                     qPrintable(QString("round %1: a second start ended with status %2: %3")
                                    .arg(round)
                                    .arg(client->exitCode())
                                    .arg(sandbox.stderrOf(client))));
        }
        QVERIFY2(running.size() == 1,
                 qPrintable(QString("round %1: %2 instances").arg(round).arg(running.size())));
        QVERIFY2(
            sandbox.holdsGuard(running.first()),
            qPrintable(QString("round %1: the instance left does not hold the guard").arg(round)));
    }
}

void tst_InstanceStorm::startKilledAtRandomMomentsNeverBlocksTheNext()
{
    ClientSandbox sandbox;
    QVERIFY(sandbox.isValid());

    // How long it takes here to reach the guard, so that the kills fall before, at and after
    // it, and on into the building of the windows.
    qint64 msToGuard = 0;
    QProcess *first = startInstance(sandbox, &msToGuard);
    QVERIFY(first);
    ClientSandbox::killHard(first);
    const quint32 span = quint32(qMax<qint64>(4 * msToGuard, 300)) * 1000;

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("kill moments from seed %u, up to %u ms after the start", seed, span / 1000);
    for (int i = 0; i < 50; ++i) {
        QProcess *victim = sandbox.startClient();
        QVERIFY(victim->waitForStarted(StartBoundMs));
        QThread::usleep(random.bounded(span));
        ClientSandbox::killHard(victim);

        QProcess *next = startInstance(sandbox);
        QVERIFY2(next, qPrintable(QString("start %1 after a kill did not run").arg(i)));
        ClientSandbox::killHard(next);
    }
}

QTEST_GUILESS_MAIN(tst_InstanceStorm)
#include "tst_instancestorm.moc"
