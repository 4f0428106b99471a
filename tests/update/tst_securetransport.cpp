/*
 * Runs the version check and the installer download against local HTTPS servers whose certificates
 * are made by a shell script once per run. Only that script's authority is installed as the
 * default trusted set. All four servers share one handler: the version API path gets a version
 * reply, "/to-plain/setup.sh" gets a 302 to the plain server, and any other path gets an installer
 * script. Every test function gets its own ScratchDir, so the files a download leaves behind are
 * looked for in an empty directory, and endpoint overrides are cleared after each one.
 */
#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/downloadwindows.h"
#include "support/files.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/scratchdir.h"
#include "support/versioncheckfixture.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

// The version check and the installer download over HTTPS, with a throwaway authority made
// for the run as the only one trusted: never the machine's own store.
class tst_SecureTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionCheckTrustsOnlyAValidCertificate_data();
    void versionCheckTrustsOnlyAValidCertificate();
    void download_data();
    void download();

private:
    // Gives null for a name that is not one of the four, since QHash::value falls back to a
    // default-constructed pointer.
    HttpTestServer *serverFor(const QString &certificate);

    // Lives as long as the test object, so the key and certificate files stay while the servers
    // listen on them.
    QTemporaryDir certificates;
    // One server per certificate: "server" (valid for 127.0.0.1), "wronghost" (valid for
    // another host), "untrusted" (from an authority nobody trusts), and "plain" HTTP.
    QHash<QString, HttpTestServer *> servers;
    // Made in init and deleted in cleanup, so each test function gets a fresh working directory
    // and the previous one comes back afterwards.
    ScratchDir *workDir = nullptr;
};

void tst_SecureTransport::initTestCase()
{
    QVERIFY(certificates.isValid());
    QProcess make;
    // The script gets the output directory and the two host names. A failing script fails
    // initTestCase with its standard error as the message.
    make.start("bash", {TARNIX_SOURCE_DIR "/tools/make-certs.sh", certificates.path(), "127.0.0.1",
                        "localhost"});
    QVERIFY(make.waitForFinished(60000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());

    // Replacing the authority list in the default configuration affects every SSL socket created
    // afterwards, which is how the client's own requests come to trust only ca.pem. The size check
    // makes sure exactly one certificate was read from it.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates(QSslCertificate::fromPath(certificates.filePath("ca.pem")));
    QCOMPARE(trust.caCertificates().size(), 1);
    QSslConfiguration::setDefaultConfiguration(trust);

    // When run, the installer writes "ran" into installer-ran in the working directory; download
    // uses that file to tell that the installer started.
    const QByteArray script = paddedScript("printf ran > installer-ran");
    for (const QString name : {"server", "wronghost", "untrusted", "plain"}) {
        auto *server = new HttpTestServer(this);
        // Every server except "plain" listens with the <name>.pem and <name>.key pair the script
        // wrote.
        QVERIFY(name == "plain" ? server->listen()
                                : server->listenTls(certificates.filePath(name + ".pem"),
                                                    certificates.filePath(name + ".key")));
        // The handler captures this, so the redirect looks up the plain server's address when a
        // request comes in, after all four servers exist.
        server->setHandler(
            [this, script](const HttpTestServer::Request &request, HttpTestServer::Response &r) {
                if (request.target.startsWith("/services/"))
                    r.send(200,
                           R"({"status":{"code":"200"},"result":{"current_version":"1.06",)"
                           R"("min_version":"1.00","middle_version":"1.06"}})",
                           "application/json");
                else if (request.target == "/to-plain/setup.sh")
                    r.send(302, "", "text/plain",
                           {{"Location", servers["plain"]->url("/setup.sh").toEncoded()}});
                else
                    r.send(200, script, "application/octet-stream");
            });
        servers.insert(name, server);
    }
}

void tst_SecureTransport::init()
{
    workDir = new ScratchDir;
    QVERIFY(workDir->isValid());
}

void tst_SecureTransport::cleanup()
{
    // Overrides are cleared before the scratch directory goes, so nothing set by one test function
    // reaches the next.
    Endpoints::clearOverrides();
    delete workDir;
    workDir = nullptr;
}

HttpTestServer *tst_SecureTransport::serverFor(const QString &certificate)
{
    return servers.value(certificate);
}

void tst_SecureTransport::versionCheckTrustsOnlyAValidCertificate_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("shown");

    // Only "server" reaches the up-to-date message; a certificate for another host and one from an
    // unknown authority must both end in the same network error message.
    QTest::newRow("valid") << "server"
                           << "msg 0 当前已是最新版本！";
    QTest::newRow("for another host") << "wronghost"
                                      << "msg 2 网络错误，请稍后再试！";
    QTest::newRow("untrusted authority") << "untrusted"
                                         << "msg 2 网络错误，请稍后再试！";
}

void tst_SecureTransport::versionCheckTrustsOnlyAValidCertificate()
{
    QFETCH(QString, certificate);
    QFETCH(QString, shown);

    HttpTestServer *server = serverFor(certificate);
    // A fresh rig per row, so its handled count and recorder start at zero.
    VersionCheckRig rig(*server);
    // Counts are taken before the check, so requests from earlier rows on the same server do not
    // count.
    const int connectionsBefore = server->connections();
    const int requestsBefore = server->requests().size();

    // manualCheck is set only for this one check and reset once the reply has been handled.
    manualCheck = true;
    checkVersion();
    QTRY_COMPARE_WITH_TIMEOUT(rig.handled, 1, 15000);
    manualCheck = false;

    QCOMPARE(rig.recorder.shown, QStringList{shown});
    // A new connection shows the client did reach the server, so an error row cannot pass just
    // because nothing connected.
    QVERIFY(server->connections() > connectionsBefore);
    // After a failed handshake not a byte of the request went out.
    QCOMPARE(server->requests().size() - requestsBefore, certificate == "server" ? 1 : 0);
}

void tst_SecureTransport::download_data()
{
    QTest::addColumn<bool>("httpsOnly");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("shown");
    // requests is counted on the server of the row's certificate. The redirect row expects 1 there
    // and, through the check further down, none on the plain server: the redirect is refused
    // without being followed.
    QTest::addColumn<int>("requests"); // seen by the server of the address

    const QString dialog = "progress bar@280 cancel 正在下载V1.07";
    const QString failed = "msg 2 下载失败，请稍后再试！";
    const QString refused = "msg 2 下载地址无效，已取消更新！";
    QTest::newRow("valid certificate") << true << "server"
                                       << "/setup.sh" << QStringList{dialog} << 1;
    QTest::newRow("certificate for another host")
        << false << "wronghost"
        << "/setup.sh" << QStringList{dialog, failed} << 0;
    QTest::newRow("untrusted authority") << false << "untrusted"
                                         << "/setup.sh" << QStringList{dialog, failed} << 0;
    QTest::newRow("plain http where https is required") << true << "plain"
                                                        << "/setup.sh" << QStringList{refused} << 0;
    QTest::newRow("redirect to plain http where https is required")
        << true << "server"
        << "/to-plain/setup.sh" << QStringList{dialog, refused} << 1;
    QTest::newRow("plain http in an http build") << false << "plain"
                                                 << "/setup.sh" << QStringList{dialog} << 1;
}

void tst_SecureTransport::download()
{
    QFETCH(bool, httpsOnly);
    QFETCH(QString, certificate);
    QFETCH(QString, path);
    QFETCH(QStringList, shown);
    QFETCH(int, requests);

    // Every row sets the HTTPS-only switch itself, so no row depends on the one before.
    Endpoints::setHttpsOnly(httpsOnly);
    HttpTestServer *server = serverFor(certificate);
    const int plainBefore = serverFor("plain")->requests().size();
    const int before = server->requests().size();
    // A row succeeds exactly when the progress dialog is the only one shown; every failing row
    // adds a message box or shows only one.
    const bool succeeds = shown.size() == 1 && shown.first().startsWith("progress");

    int result = -1;
    QStringList seen;
    {
        DownloadWindows windows;
        // Every dialog but the progress dialog is a message box, and its button is clicked so the
        // download can go on to its end.
        windows.recorder.onShown = [&](QDialog *dialog) {
            if (dialog != windows.progress)
                QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
        };
        // A download that hangs ends the loop with 99, which the result check below then fails.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(30000);
        // Queued with a zero delay so that the download starts only once exec has its loop
        // running.
        QTimer::singleShot(0, windows.progress, [&] {
            windows.progress->setUpdateInfo(server->url(path).toString(), "1.07", true);
            windows.progress->execDownload();
            // A download that ends the program has closed the main window already.
            if (windows.mainWin.isVisible())
                QCoreApplication::exit(7);
        });
        // Marks the download's "start loading" debug message as expected, so it is kept out of the
        // test log.
        QTest::ignoreMessage(QtDebugMsg, "start loading");
        // 0 when the installer start ended the run, 7 when the download returned with the main
        // window still shown, 99 on the guard's timeout.
        result = QCoreApplication::exec();
        // Copied inside the block, before windows and its recorder are destroyed.
        seen = windows.recorder.shown;
    }

    QCOMPARE(seen, shown);
    QCOMPARE(result, succeeds ? 0 : 7);
    QCOMPARE(server->requests().size() - before, requests);
    // Any certificate other than "plain" must leave the plain server untouched, which proves the
    // redirect row never went over plain HTTP.
    if (certificate != "plain")
        QCOMPARE(serverFor("plain")->requests().size(), plainBefore);
    if (succeeds)
        QTRY_COMPARE(readFile("installer-ran"), QByteArray("ran"));
    else
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList());
}

QTEST_MAIN(tst_SecureTransport)
#include "tst_securetransport.moc"
