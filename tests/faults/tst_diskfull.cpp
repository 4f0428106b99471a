#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "mainwin/mainwin.h"
#include "support/downloadwindows.h"
#include "support/httptestserver.h"
#include "update/updateprogress.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace
{
// Large enough to overflow the small file system many times over, sent in many pieces.
QByteArray installerScript()
{
    QByteArray script = "#!/bin/sh\nprintf ran > \"$HOME/installer-ran\"\n";
    while (script.size() < 512 * 1024)
        script += "# padding line " + QByteArray::number(script.size()) + "\n";
    return script;
}
} // namespace

// The installer's file cannot be written whole: the download fails like any failed transfer,
// nothing is started, no part of the file is left and an older file of that name survives.
class tst_DiskFull : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedWriteFailsTheDownload_data();
    void failedWriteFailsTheDownload();

private:
    HttpTestServer server;
    QTemporaryDir scratch;
    QString mountPoint;
    QString workDir;
    QString previousDir;
    QByteArray previousHome;
    bool mounted = false;
};

void tst_DiskFull::initTestCase()
{
    QVERIFY(server.listen());
    QVERIFY(scratch.isValid());
    previousDir = QDir::currentPath();
    previousHome = qgetenv("HOME");
    // An installer that runs leaves its mark outside the small file system.
    qputenv("HOME", QFile::encodeName(scratch.path()));
}

void tst_DiskFull::init()
{
    mountPoint = scratch.filePath("small");
    QVERIFY(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QString("cannot mount a 64 KiB tmpfs (%1); this needs root or "
                                 "CAP_SYS_ADMIN")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    mounted = true;
    workDir = mountPoint + "/work";
    QVERIFY(QDir().mkpath(workDir));
    QVERIFY(QDir::setCurrent(workDir));
}

void tst_DiskFull::cleanup()
{
    QDir::setCurrent(previousDir);
    if (mounted)
        QVERIFY(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH) == 0);
    mounted = false;
    QFile::remove(scratch.filePath("installer-ran"));
}

void tst_DiskFull::failedWriteFailsTheDownload_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("older"); // content of an older file of the name, if any

    QTest::newRow("disk full") << "full" << QByteArray();
    QTest::newRow("disk full, older installer kept") << "full" << QByteArray(8000, 'o');
    QTest::newRow("working directory removed during the download") << "removed" << QByteArray();
}

void tst_DiskFull::failedWriteFailsTheDownload()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, older);

    const QByteArray script = installerScript();
    server.setHandler([&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        // The installer's file is open by now; its directory goes before the first byte.
        if (fault == "removed")
            QVERIFY(QDir(workDir).removeRecursively());
        response.send(200, script, "application/octet-stream");
    });
    if (!older.isEmpty()) {
        QFile file("setup.sh");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }

    DownloadWindows windows;
    UpdateProgress *progress = windows.progress;
    windows.recorder.onShown = [&](QDialog *dialog) {
        if (dialog == theMsgDialog)
            QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    QTimer guard;
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    QTimer::singleShot(0, progress, [&] {
        progress->setUpdateInfo(server.url("/files/setup.sh").toString(), "1.07", true);
        progress->execDownload();
        if (windows.mainWin.isVisible())
            QCoreApplication::exit(7);
    });
    const int result = QCoreApplication::exec();

    QCOMPARE(result, 7); // the run went on: the installer was not started
    QCOMPARE(windows.recorder.shown, QStringList({"progress bar@280 cancel 正在下载V1.07",
                                                  "msg 2 下载失败，请稍后再试！"}));
    QVERIFY(!QFile::exists(scratch.filePath("installer-ran")));
    const QStringList left = QDir(workDir).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, older.isEmpty() ? QStringList() : QStringList{"setup.sh"});
    if (!older.isEmpty()) {
        QFile file(workDir + "/setup.sh");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), older);
    }
}

QTEST_MAIN(tst_DiskFull)
#include "tst_diskfull.moc"
