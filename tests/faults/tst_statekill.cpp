#include "clientsandbox.h"
#include "support/files.h"

#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

namespace
{
// The generation whose record the file holds, or -1 when it is not exactly one whole record of
// six decimal lines as the rewriter writes them.
int generationIn(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    if (lines.size() != 7 || !lines.last().isEmpty())
        return -1;
    lines.removeLast();
    QList<int> values;
    for (const QByteArray &line : lines) {
        bool ok = false;
        values << line.toInt(&ok);
        if (!ok || QByteArray::number(values.last()) != line)
            return -1;
    }
    const int n = values.at(0);
    const QList<int> expected = {n, -n, 770 + n, 530 + n, 7 * n, -3 * n};
    return values == expected ? n : -1;
}
} // namespace

// kill -9 while the window-state file is being rewritten: whenever the writer dies, the file
// holds one whole record, the last one written or the one before it. (A kill between the
// save file's link and rename may leave its temporary config.dat.XXXXXX beside it.)
class tst_StateKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesAWholeRecord();
};

void tst_StateKill::killedWriterLeavesAWholeRecord()
{
    ClientSandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QString path = sandbox.workDir() + "/config.dat";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0\n0\n770\n530\n0\n0\n");
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("kill moments from seed %u", seed);
    int generation = 0;
    for (int i = 0; i < 200; ++i) {
        QProcess *writer =
            sandbox.start(TARNIX_STATE_REWRITER, {QString::number(generation + 1)}, true);
        QVERIFY(writer->waitForReadyRead(30000));
        QCOMPARE(writer->readLine(), QByteArray("writing\n"));
        // Anywhere within a few hundred writes.
        QThread::usleep(random.bounded(5000u));
        ClientSandbox::killHard(writer);
        QCOMPARE(writer->exitStatus(), QProcess::CrashExit);

        const QByteArray content = readFile(path);
        const int found = generationIn(content);
        QVERIFY2(found > generation,
                 qPrintable(QString("kill %1: config.dat holds %2")
                                .arg(i)
                                .arg(QString::fromLatin1(content.toPercentEncoding("-")))));
        generation = found;
    }
    qInfo("%d records written in all", generation);
}

QTEST_GUILESS_MAIN(tst_StateKill)
#include "tst_statekill.moc"
