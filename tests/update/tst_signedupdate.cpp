/*
 * Drives the whole update path in a build with an update key: a plain HTTP server answers the
 * version API with versionBody and every other path with installerBody, and each row sets both
 * before runUpdate. Rows build the reply's extra members with the signing tool, either a release
 * statement or only a download signature, changing one thing per row, then check the dialogs
 * shown, whether the installer started and ended the client, and what files the scratch directory
 * holds. init installs the test's public key and turns signature-alone acceptance off before each
 * test function; cleanup restores the build settings and drops the scratch directory.
 */
#include "core/endpoints.h"
#include "core/globals.h"
#include "mainwin/mainwin.h"
#include "support/files.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/scratchdir.h"
#include "support/versioncheckfixture.h"
#include "support/windowpointers.h"
#include "update/installerwarrant.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QAction>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace
{
// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array on a timeout or a non-zero exit, otherwise the tool's trimmed standard
// output.
QByteArray runSignTool(const QStringList &args)
{
    QProcess tool;
    tool.start(TARNIX_SIGN_TOOL, args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput().trimmed();
}

// The message box text expected whenever an installer is refused.
const QString Refused = QStringLiteral("msg 2 安装程序校验失败，已取消更新！");
} // namespace

// A build with an update key: from the version reply to the installer start, an installer runs
// only under a release statement that the key signed for the version offered, and matches it.
class tst_SignedUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installerRunsOnlyUnderItsStatement_data();
    void installerRunsOnlyUnderItsStatement();
    void installerSignatureAloneOnlyWhereAllowed_data();
    void installerSignatureAloneOnlyWhereAllowed();

private:
    // Writes content to to-sign.bin beside the keys and signs it with keyDir's update.key; empty
    // when writing or signing fails.
    QByteArray sign(const QString &keyDir, const QByteArray &content);
    // Signs a release statement of content as tarnix-sign does; extra are its options.
    QByteArray statement(const QString &keyDir, const QByteArray &content, const QString &version,
                         const QStringList &extra = {});
    QByteArray versionReply(const QByteArray &current, const QByteArray &minimum,
                            const QByteArray &extraMembers);
    // Runs the version check against the server and clicks every dialog's default button.
    // True when the installer started and the client ended.
    bool runUpdate(QStringList *shown);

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

// The content is written as setup.sh, the name the download address ends in, so the statement's
// name and the served name differ only when a row passes --name.
QByteArray tst_SignedUpdate::statement(const QString &keyDir, const QByteArray &content,
                                       const QString &version, const QStringList &extra)
{
    const QString path = keys.filePath("setup.sh");
    if (!writeFile(path, content))
        return {};
    const QByteArray members =
        runSignTool(QStringList{"statement", keyDir + "/update.key", path, version} + extra);
    // The tool prints both members as one object; the reply takes them as they are.
    if (!QJsonDocument::fromJson(members).isObject())
        return {};
    // Strips the outer braces and puts a comma in front, ready to be appended after download_url:
    // {"a":1,"b":2} becomes ,"a":1,"b":2.
    return ',' + members.mid(1, members.size() - 2);
}

QByteArray tst_SignedUpdate::versionReply(const QByteArray &current, const QByteArray &minimum,
                                          const QByteArray &extraMembers)
{
    // The members are spliced in as raw text, so extraMembers must be empty or begin with a comma.
    return R"({"status":{"code":"200"},"result":{"current_version":")" + current +
           R"(","min_version":")" + minimum +
           R"(","middle_version":"1.07","app_description":"signed","download_url":")" +
           server.url("/files/setup.sh").toEncoded() + '"' + extraMembers + "}}";
}

void tst_SignedUpdate::initTestCase()
{
    QVERIFY(keys.isValid());
    // "ours" holds the key the client is given; "other" signs what must be refused.
    QVERIFY(QDir(keys.path()).mkpath("ours") && QDir(keys.path()).mkpath("other"));
    publicKey = runSignTool({"keygen", keys.filePath("ours")});
    QVERIFY(!publicKey.isEmpty());
    // The other key's public half is not kept, since the client is never told of it.
    QVERIFY(!runSignTool({"keygen", keys.filePath("other")}).isEmpty());

    QVERIFY(server.listen());
    server.setHandler(
        [this](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
            if (request.target.startsWith("/services/"))
                response.send(200, versionBody, "application/json");
            else
                response.send(200, installerBody, "application/octet-stream");
        });
    // Set once for the whole run; the override stays in place for every test function.
    Endpoints::setOverride(Endpoints::VersionApi, server.url(VersionApiPath).toString());
}

void tst_SignedUpdate::init()
{
    // emplace makes a fresh ScratchDir for each test function, and reset in cleanup brings the
    // previous working directory back.
    workDir.emplace();
    QVERIFY(workDir->isValid());
    InstallerWarrant::setPublicKey(publicKey);
    // Off by default, so only installerSignatureAloneOnlyWhereAllowed turns it on for its own
    // rows.
    InstallerWarrant::setSignatureAloneAccepted(false);
}

void tst_SignedUpdate::cleanup()
{
    // Undoes init's key and switch, so nothing carries over into the next test function.
    InstallerWarrant::restoreBuildSettings();
    workDir.reset();
}

bool tst_SignedUpdate::runUpdate(QStringList *shown)
{
    // The main window owns the version check's objects, so an installer start reaches
    // MainWin::quitUnasked and closes it.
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
    // The progress dialog is watched here as well; installVersionCheck watches only the message
    // and detail dialogs.
    recorder.watch(theUpdateProgress);
    // Clicks the accepting button on the detail dialog and the only button on message boxes; the
    // progress dialog is left to run its download.
    recorder.onShown = [](QDialog *dialog) {
        if (dialog->objectName() == "UpdateDetail")
            QTest::mouseClick(dialog->findChild<QPushButton *>("update_ok"), Qt::LeftButton);
        else if (dialog->objectName() == "MsgDialog")
            QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    // A run that neither installs nor refuses ends the loop with 99 after 30 s.
    QTimer guard;
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);

    // Queued so that the check starts inside the loop that exec runs.
    QTimer::singleShot(0, &mainWin, [] { checkVersion(); });
    const int result = QCoreApplication::exec();
    *shown = recorder.shown;
    // A note is appended to shown, so the caller's comparison of dialogs also tells why a run hung
    // or stopped.
    if (result == 99)
        shown->append("the update neither finished nor failed");
    else if (mainWin.isVisible() && theUpdateProgress->isVisible())
        shown->append("the download dialog is still showing");
    // Only a clean exit with the main window closed counts as the installer having started.
    return result == 0 && !mainWin.isVisible();
}

void tst_SignedUpdate::installerRunsOnlyUnderItsStatement_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("current"); // the reply's current and minimum versions
    QTest::addColumn<QByteArray>("minimum");
    QTest::addColumn<QStringList>("dialogs"); // before the installer runs or the refusal
    QTest::addColumn<bool>("runs");

    // Forced and optional updates show different detail and progress dialogs, so the expected
    // texts tell which kind the client chose.
    const QString forcedDetail = "detail ok@157 最新版本：V1.07";
    const QString optionalDetail = "detail cancel@70 ok@245 最新版本：V1.07";
    const QString progress = "progress bar@360 正在下载V1.07";
    const QString optionalProgress = "progress bar@280 cancel 正在下载V1.07";

    QTest::newRow("its statement") << "none" << QByteArray("1.07") << QByteArray("1.07")
                                   << QStringList{forcedDetail, progress} << true;
    // The statement, not the reply's versions, decides whether the update is forced: here the
    // versions say forced but the signed optional statement wins.
    QTest::newRow("signed optional, the reply's versions say forced")
        << "optional" << QByteArray("1.07") << QByteArray("1.07")
        << QStringList{optionalDetail, optionalProgress} << true;
    // The reverse case: the versions say optional, and the signed --forced flag still makes it
    // forced.
    QTest::newRow("signed forced, the reply's versions say optional")
        << "none" << QByteArray("1.07") << QByteArray("1.00") << QStringList{forcedDetail, progress}
        << true;
    QTest::newRow("forced flag flipped in the signed text")
        << "flipped" << QByteArray("1.07") << QByteArray("1.07") << QStringList{Refused} << false;
    // Both replay rows serve a genuine 1.05 statement and installer, which must be refused
    // whatever version the reply names.
    QTest::newRow("old installer replayed, labelled higher")
        << "replay" << QByteArray("9.99") << QByteArray("9.0") << QStringList{Refused} << false;
    QTest::newRow("old installer replayed as its own version")
        << "replay" << QByteArray("1.05") << QByteArray("9.0") << QStringList{Refused} << false;
    QTest::newRow("statement for the client's own version")
        << "own version" << QByteArray("1.06") << QByteArray("9.0") << QStringList{Refused}
        << false;
    // The --expires value passed below is one the row expects to have passed.
    QTest::newRow("expired") << "expired" << QByteArray("1.07") << QByteArray("1.07")
                             << QStringList{Refused} << false;
    QTest::newRow("another product")
        << "product" << QByteArray("1.07") << QByteArray("1.07") << QStringList{Refused} << false;
    QTest::newRow("signed with another key")
        << "other key" << QByteArray("1.07") << QByteArray("1.07") << QStringList{Refused} << false;
    QTest::newRow("no statement") << "missing" << QByteArray("1.07") << QByteArray("1.07")
                                  << QStringList{Refused} << false;
    // A name mismatch is refused after the detail dialog but before any download starts.
    QTest::newRow("another installer name") << "name" << QByteArray("1.07") << QByteArray("1.07")
                                            << QStringList{forcedDetail, Refused} << false;
    // Size and byte mismatches can only show once the download has finished, so the progress
    // dialog appears before the refusal.
    QTest::newRow("another size") << "size" << QByteArray("1.07") << QByteArray("1.07")
                                  << QStringList{forcedDetail, progress, Refused} << false;
    QTest::newRow("other bytes of the same size")
        << "bytes" << QByteArray("1.07") << QByteArray("1.07")
        << QStringList{forcedDetail, progress, Refused} << false;
}

void tst_SignedUpdate::installerRunsOnlyUnderItsStatement()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, minimum);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, runs);

    const QByteArray script = paddedScript("printf ran > installer-ran");
    const QByteArray oldScript = paddedScript("printf old > installer-ran");
    const QString ours = keys.filePath("ours");
    // Most rows serve this script; only the replay row serves another.
    installerBody = script;
    QByteArray members;
    if (fault == "none" || fault == "flipped") {
        members = statement(ours, script, "1.07", {"--forced"});
    } else if (fault == "optional") {
        members = statement(ours, script, "1.07");
    } else if (fault == "replay") {
        // The statement and installer of an old release, both genuine.
        installerBody = oldScript;
        members = statement(ours, oldScript, "1.05", {"--forced"});
    } else if (fault == "own version") {
        members = statement(ours, script, "1.06", {"--forced"});
    } else if (fault == "expired") {
        members = statement(ours, script, "1.07", {"--forced", "--expires", "1000000000"});
    } else if (fault == "product") {
        members = statement(ours, script, "1.07", {"--forced", "--product", "other-client"});
    } else if (fault == "other key") {
        members = statement(keys.filePath("other"), script, "1.07", {"--forced"});
    } else if (fault == "missing") {
        // A bare download signature with no statement, which init has made unacceptable.
        members = R"(,"download_signature":")" + sign(ours, script) + '"';
    } else if (fault == "name") {
        members = statement(ours, script, "1.07", {"--forced", "--name", "tarnix-setup.sh"});
    } else if (fault == "size") {
        // The statement is signed over a file one line longer than the one served.
        members = statement(ours, script + "# one line more\n", "1.07", {"--forced"});
    } else if (fault == "bytes") {
        QByteArray other = script;
        // Changes the byte second from the end, so the size matches the served script and only the
        // content differs.
        other[other.size() - 2] = 'X';
        members = statement(ours, other, "1.07", {"--forced"});
    }
    QVERIFY(!members.isEmpty());
    if (fault == "flipped") {
        // The signed text sits in the members as an escaped JSON string; the check makes sure the
        // replacement below really changes it.
        QVERIFY(members.contains(R"(\"forced\":true)"));
        members.replace(R"(\"forced\":true)", R"(\"forced\":false)");
    }
    versionBody = versionReply(current, minimum, members);

    QStringList shown;
    const bool ran = runUpdate(&shown);
    QCOMPARE(shown, dialogs);
    QCOMPARE(ran, runs);
    if (runs) {
        // The downloaded installer is kept under its name, with exactly the served bytes.
        QCOMPARE(readFile("setup.sh"), script);
        QTRY_COMPARE(readFile("installer-ran"), QByteArray("ran"));
    } else {
        // A refusal leaves no file, hidden ones included, so no partial installer stays behind.
        QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

void tst_SignedUpdate::installerSignatureAloneOnlyWhereAllowed_data()
{
    QTest::addColumn<bool>("allowed");      // the build accepts the installer's signature alone
    QTest::addColumn<QString>("served");    // "installer" or "tampered"
    QTest::addColumn<QString>("signature"); // "installer", "other file", "other key", "none"
    QTest::addColumn<bool>("olderFile");    // a file of the installer's name is there already
    QTest::addColumn<bool>("runs");

    // Each row turns one thing: the build's switch, the served bytes, the signature, or an older
    // file already in place.
    QTest::newRow("signed") << true << "installer"
                            << "installer" << false << true;
    QTest::newRow("signed, replacing an older file") << true << "installer"
                                                     << "installer" << true << true;
    QTest::newRow("tampered file") << true << "tampered"
                                   << "installer" << false << false;
    QTest::newRow("tampered file, older file kept") << true << "tampered"
                                                    << "installer" << true << false;
    QTest::newRow("no signature") << true << "installer"
                                  << "none" << false << false;
    QTest::newRow("signature of another file") << true << "installer"
                                               << "other file" << false << false;
    QTest::newRow("signed with another key") << true << "installer"
                                             << "other key" << false << false;
    QTest::newRow("signed, but the build wants a statement") << false << "installer"
                                                             << "installer" << false << false;
}

void tst_SignedUpdate::installerSignatureAloneOnlyWhereAllowed()
{
    QFETCH(bool, allowed);
    QFETCH(QString, served);
    QFETCH(QString, signature);
    QFETCH(bool, olderFile);
    QFETCH(bool, runs);

    // Set after init, so it holds for this row only until cleanup restores the build settings.
    InstallerWarrant::setSignatureAloneAccepted(allowed);
    const QByteArray script = paddedScript("printf ran > installer-ran");
    // The tampered body has one extra line at its end, so it no longer matches the signature made
    // over script.
    installerBody = served == "tampered" ? script + "echo injected > injected\n" : script;
    QByteArray signatureText;
    if (signature == "installer")
        signatureText = sign(keys.filePath("ours"), script);
    else if (signature == "other file")
        signatureText = sign(keys.filePath("ours"), "#!/bin/sh\necho another file\n");
    else if (signature == "other key")
        signatureText = sign(keys.filePath("other"), script);
    // A row that wants a signature fails here when the tool made none.
    QVERIFY(signature == "none" || !signatureText.isEmpty());
    versionBody = versionReply(
        "1.07", "1.07",
        signature == "none" ? QByteArray() : R"(,"download_signature":")" + signatureText + '"');
    // Written before the run, to see that a good installer replaces it and a refused one leaves it
    // untouched.
    if (olderFile)
        QVERIFY(writeFile("setup.sh", "an older installer"));

    QStringList shown;
    const bool ran = runUpdate(&shown);
    // Equal current and minimum versions make the update forced, hence the forced detail and
    // progress dialogs.
    const QStringList dialogs = {"detail ok@157 最新版本：V1.07", "progress bar@360 正在下载V1.07"};
    QCOMPARE(ran, runs);
    if (runs) {
        QCOMPARE(shown, dialogs);
        QCOMPARE(readFile("setup.sh"), script);
        QTRY_COMPARE(readFile("installer-ran"), QByteArray("ran"));
        return;
    }
    // Without a signature, or where the signature alone does not count, nothing is offered.
    QCOMPARE(shown, allowed && signature != "none" ? dialogs + QStringList{Refused}
                                                   : QStringList{Refused});
    // At most the older file stays; a refused download leaves no new or partial file.
    const QStringList files = QDir::current().entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, olderFile ? QStringList{"setup.sh"} : QStringList());
    // The older file keeps its bytes, so a refused download does not write over it.
    if (olderFile)
        QCOMPARE(readFile("setup.sh"), QByteArray("an older installer"));
}

// QTEST_MAIN makes the application the dialogs and the event loop need.
QTEST_MAIN(tst_SignedUpdate)
#include "tst_signedupdate.moc"
