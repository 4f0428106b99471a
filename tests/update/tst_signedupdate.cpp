#include "core/endpoints.h"
#include "core/globals.h"
#include "mainwin/mainwin.h"
#include "support/files.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/scratchdir.h"
#include "support/versioncheckfixture.h"
#include "support/windowpointers.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace
{
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray runSignTool(const QStringList &args)
{
    QProcess tool;
    tool.start(TARNIX_SIGN_TOOL, args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput().trimmed();
}
} // namespace

// A build with an update key: from the version reply to the installer start, an installer runs
// only when it matches the signature the reply carried.
class tst_SignedUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installerRunsOnlyWithItsSignature_data();
    void installerRunsOnlyWithItsSignature();

private:
    QByteArray sign(const QString &keyDir, const QByteArray &content);

    HttpTestServer server;
    QTemporaryDir keys;
    QByteArray publicKey;
    QByteArray versionBody;
    QByteArray installerBody;
    std::optional<ScratchDir> workDir;
};

QByteArray tst_SignedUpdate::sign(const QString &keyDir, const QByteArray &content)
{
    const QString path = keys.filePath("to-sign.bin");
    if (!writeFile(path, content))
        return {};
    return runSignTool({"sign", keyDir + "/update.key", path});
}

void tst_SignedUpdate::initTestCase()
{
    QVERIFY(keys.isValid());
    QVERIFY(QDir(keys.path()).mkpath("ours") && QDir(keys.path()).mkpath("other"));
    publicKey = runSignTool({"keygen", keys.filePath("ours")});
    QVERIFY(!publicKey.isEmpty());
    QVERIFY(!runSignTool({"keygen", keys.filePath("other")}).isEmpty());

    QVERIFY(server.listen());
    server.setHandler(
        [this](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
            if (request.target.startsWith("/services/"))
                response.send(200, versionBody, "application/json");
            else
                response.send(200, installerBody, "application/octet-stream");
        });
    Endpoints::setOverride(Endpoints::VersionApi, server.url(VersionApiPath).toString());
}

void tst_SignedUpdate::init()
{
    workDir.emplace();
    QVERIFY(workDir->isValid());
}

void tst_SignedUpdate::cleanup()
{
    workDir.reset();
}

void tst_SignedUpdate::installerRunsOnlyWithItsSignature_data()
{
    QTest::addColumn<QString>("served");    // "installer" or "tampered"
    QTest::addColumn<QString>("signature"); // "installer", "other file", "other key", "none"
    QTest::addColumn<bool>("olderFile");    // a file of the installer's name is there already
    QTest::addColumn<bool>("runs");

    QTest::newRow("signed") << "installer"
                            << "installer" << false << true;
    QTest::newRow("signed, replacing an older file") << "installer"
                                                     << "installer" << true << true;
    QTest::newRow("tampered file") << "tampered"
                                   << "installer" << false << false;
    QTest::newRow("tampered file, older file kept") << "tampered"
                                                    << "installer" << true << false;
    QTest::newRow("no signature") << "installer"
                                  << "none" << false << false;
    QTest::newRow("signature of another file") << "installer"
                                               << "other file" << false << false;
    QTest::newRow("signed with another key") << "installer"
                                             << "other key" << false << false;
}

void tst_SignedUpdate::installerRunsOnlyWithItsSignature()
{
    QFETCH(QString, served);
    QFETCH(QString, signature);
    QFETCH(bool, olderFile);
    QFETCH(bool, runs);

    const QByteArray script = paddedScript("printf ran > installer-ran");
    installerBody = served == "tampered" ? script + "echo injected > injected\n" : script;
    QByteArray signatureText;
    if (signature == "installer")
        signatureText = sign(keys.filePath("ours"), script);
    else if (signature == "other file")
        signatureText = sign(keys.filePath("ours"), "#!/bin/sh\necho another file\n");
    else if (signature == "other key")
        signatureText = sign(keys.filePath("other"), script);
    QVERIFY(signature == "none" || !signatureText.isEmpty());
    versionBody =
        R"({"status":{"code":"200"},"result":{"current_version":"1.07",)"
        R"("min_version":"1.07","middle_version":"1.07","app_description":"signed",)"
        R"("download_url":")" +
        server.url("/files/setup.sh").toEncoded() + '"' +
        (signature == "none" ? QByteArray() : R"(,"download_signature":")" + signatureText + '"') +
        "}}";
    if (olderFile)
        QVERIFY(writeFile("setup.sh", "an older installer"));

    MainWin mainWin;
    mainWin.show();
    QAction updateAction;
    ModalRecorder recorder;
    installVersionCheck(&mainWin, recorder, &updateAction, [&](QNetworkReply *) {
        // Unless the installer start has already closed every window and ended the run.
        if (mainWin.isVisible())
            QCoreApplication::exit(7);
    });
    WindowPointersReset resetPointers;
    UpdateProgress *progress = theUpdateProgress;
    progress->setPublicKey(publicKey);
    recorder.watch(progress);
    recorder.onShown = [](QDialog *dialog) {
        if (dialog->objectName() == "UpdateDetail")
            QTest::mouseClick(dialog->findChild<QPushButton *>("update_ok"), Qt::LeftButton);
        else if (dialog->objectName() == "MsgDialog")
            QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    QTimer guard;
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);

    QTimer::singleShot(0, &mainWin, [] { checkVersion(); });
    const int result = QCoreApplication::exec();
    const bool programEnded = result == 0 && !mainWin.isVisible();
    QVERIFY2(result != 99, "the update neither finished nor failed");

    const QStringList dialogs = {"detail ok@157 最新版本：V1.07", "progress bar@360 正在下载V1.07"};
    if (runs) {
        QVERIFY(programEnded);
        QCOMPARE(recorder.shown, dialogs);
        QCOMPARE(readFile("setup.sh"), script);
        QTRY_COMPARE(readFile("installer-ran"), QByteArray("ran"));
    } else {
        QVERIFY(!programEnded);
        QCOMPARE(recorder.shown, dialogs + QStringList{"msg 2 安装程序校验失败，已取消更新！"});
        QVERIFY(progress->isHidden());
        const QStringList files = QDir::current().entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files, olderFile ? QStringList{"setup.sh"} : QStringList());
        if (olderFile)
            QCOMPARE(readFile("setup.sh"), QByteArray("an older installer"));
    }
}

QTEST_MAIN(tst_SignedUpdate)
#include "tst_signedupdate.moc"
