#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/loadstate.h"
#include "web/webpage.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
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
    QVERIFY(refuseStartPage());

    MainWin w;
    w.show();
    auto *retry = w.findChild<QPushButton *>("refreshButton");
    auto *webBox = w.findChild<QGroupBox *>("webBox");
    // The first few retries fill the engine's caches (Qt WebEngine's grow by some 10 MiB over
    // ten retries, then stay); the 50 after them must not add more than noise.
    const int warmUp = 10;
    const int retries = warmUp + 50;
    qint64 first = 0;
    for (int i = 0; i <= retries; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(w) && !coverShown(w), 15000);
        if (i == warmUp)
            first = treePrivateKiB(getpid());
        if (i < retries)
            retry->click();
    }
    QTRY_COMPARE(webBox->findChildren<WebPage *>().size(), 1);
    const qint64 last = treePrivateKiB(getpid());
    qInfo("private memory of the process tree after %d retries: %lld KiB, after %d: %lld KiB",
          warmUp, first, retries, last);
    // A page left alive per retry added about 130 KiB each on QtWebKit, 6.5 MiB over 50. Qt
    // WebEngine's own memory moves by up to 5 MiB from one retry to the next, while a page of
    // its own, with its browser-side state, costs far more than the 330 KiB each 16 MiB allows.
    const qint64 allowedKiB = WebPage::engineName() == "webkit" ? 4 * 1024 : 16 * 1024;
    QVERIFY2(last - first < allowedKiB,
             qPrintable(QString("grew by %1 KiB over 50 retries").arg(last - first)));
}

QTEST_MAIN(tst_RetryMemory)
#include "tst_retrymemory.moc"
