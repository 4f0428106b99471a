#include "app/endpoints.h"
#include "mainwin/mainwin.h"
#include "mainwin/webpage.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include <unistd.h>

// Retries against a server that is not there, as a user with no network clicks "重试" again and
// again: each retry's page replaces the last one instead of piling up beside it.
class tst_RetryMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void retriesLeaveNoPagesBehind();
};

namespace
{
// Memory written by this process and every process below it (the web engine's helpers), in
// KiB: the heap and the like, which a page left alive keeps growing. Shared pages are left out,
// as their share moves with whatever else on the machine maps the same libraries.
qint64 treePrivateKiB(qint64 pid)
{
    qint64 total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Private_Dirty:"))
                total += line.mid(14).trimmed().split(' ').first().toLongLong();
    }
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                total += treePrivateKiB(child.trimmed().toLongLong());
    }
    return total;
}

bool failed(MainWin &w)
{
    return !w.findChild<QGroupBox *>("attrGroup")->isHidden() &&
           w.findChild<QGroupBox *>("loadingcont")->isHidden();
}
} // namespace

void tst_RetryMemory::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_RetryMemory::cleanup()
{
    Endpoints::clearOverrides();
}

void tst_RetryMemory::retriesLeaveNoPagesBehind()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Endpoints::setOverride(Endpoints::StartPage,
                           QString("http://127.0.0.1:%1/#/login/1.06").arg(port));

    MainWin w;
    w.show();
    auto *retry = w.findChild<QPushButton *>("refreshButton");
    auto *webBox = w.findChild<QGroupBox *>("webBox");
    qint64 first = 0;
    for (int i = 0; i <= 51; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(failed(w), 15000);
        if (i == 1)
            first = treePrivateKiB(getpid());
        if (i < 51)
            retry->click();
    }
    QTRY_COMPARE(webBox->findChildren<WebPage *>().size(), 1);
    const qint64 last = treePrivateKiB(getpid());
    qInfo("private memory of the process tree after 1 retry: %lld KiB, after 51: %lld KiB", first,
          last);
    // A page left alive per retry added about 130 KiB each on QtWebKit.
    QVERIFY2(last - first < 2 * 1024,
             qPrintable(QString("grew by %1 KiB over 50 retries").arg(last - first)));
}

QTEST_MAIN(tst_RetryMemory)
#include "tst_retrymemory.moc"
