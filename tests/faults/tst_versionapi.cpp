#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/httptestserver.h"
#include "support/versioncheckfixture.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

namespace
{
constexpr qint64 MiB = 1024 * 1024;

// Resident set size of this process at its peak since the last reset, in bytes.
qint64 peakRss()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

bool resetPeakRss()
{
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Keeps a connection's send buffer topped up with pseudo-random bytes for as long as the
// client reads, without ever holding more than a few chunks in this process.
void streamForever(QTcpSocket *socket)
{
    auto topUp = [socket] {
        static const QByteArray chunk = [] {
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            quint32 x = 2463534242u;
            for (char &c : bytes) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            return bytes;
        }();
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}
} // namespace

// A version API that misbehaves: every manual check still ends, in time, with the network
// error text, and the process does not grow with what the server sends.
class tst_VersionApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileAnswerIsReportedAsNetworkError_data();
    void hostileAnswerIsReportedAsNetworkError();

private:
    HttpTestServer server;
    QScopedPointer<VersionCheckRig> rig;
    QString mode;
};

void tst_VersionApi::initTestCase()
{
    QVERIFY(server.listen());
    server.setHandler([this](const HttpTestServer::Request &, HttpTestServer::Response &r) {
        QTcpSocket *socket = r.connection();
        if (mode == "close at once") {
            r.close();
        } else if (mode == "10 MB declared") {
            r.sendHead(200, 10 * MiB, {{"Content-Type", "application/json"}});
            streamForever(socket);
        } else if (mode == "never-ending body") {
            r.sendHead(200, -1, {{"Content-Type", "application/json"}});
            streamForever(socket);
        } else if (mode == "trickle") {
            // One byte at a time, never silent long enough for an idle time-out.
            r.sendHead(200, -1, {{"Content-Type", "application/json"}});
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            drip->start(50);
        }
    });
    versionRequestTimeoutMs = 3000;
    rig.reset(new VersionCheckRig(server));
}

void tst_VersionApi::cleanupTestCase()
{
    rig.reset();
}

void tst_VersionApi::hostileAnswerIsReportedAsNetworkError_data()
{
    QTest::addColumn<QString>("serve");
    QTest::newRow("connection closed at once") << "close at once";
    QTest::newRow("10 MB of garbage") << "10 MB declared";
    QTest::newRow("never-ending body") << "never-ending body";
    QTest::newRow("never-ending trickle") << "trickle";
}

void tst_VersionApi::hostileAnswerIsReportedAsNetworkError()
{
    QFETCH(QString, serve);
    mode = serve;
    rig->handled = 0;
    rig->recorder.shown.clear();
    const bool measured = resetPeakRss();
    const qint64 before = peakRss();

    manualCheckVersion();

    // Ends well within the request time-out plus a margin for a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(rig->handled, 1, versionRequestTimeoutMs + 10000);
    QCOMPARE(rig->recorder.shown, QStringList{"msg 2 网络错误，请稍后再试！"});
    if (!measured)
        QSKIP("/proc/self/clear_refs cannot reset the peak RSS here");
    // The reply is capped at 1 MiB; the rest is headroom for allocator and sanitizer overhead.
    QVERIFY2(peakRss() - before < 48 * MiB,
             qPrintable(QString("peak RSS grew by %1 MiB").arg((peakRss() - before) / MiB)));
}

QTEST_MAIN(tst_VersionApi)
#include "tst_versionapi.moc"
