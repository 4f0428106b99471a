/*
 * Tests how the version check reacts to each kind of server answer, against a local HTTP test
 * server whose handler answers according to the `mode` and `body` fields. Each data row sets those
 * fields, starts a start-up or a manual check, waits until the rig counts one handled reply, and
 * then compares the dialogs the recorder saw, the request's Cache-Control header and the update
 * action's icon. `init` puts a red marker icon on the action first, so an unchanged icon can be
 * told from a replaced one. The last test holds a start-up request open and checks that a manual
 * check made while the update progress is visible sends no request of its own.
 */
#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/versioncheckfixture.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QAction>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QtTest>

namespace
{

// Builds a version-check reply; the arguments are pasted in raw, so "\"1.08\"" becomes a JSON
// string while "1.08" becomes a JSON number.
QByteArray answer(const QByteArray &code, const QByteArray &current, const QByteArray &minimum,
                  const QByteArray &middle)
{
    return R"({"status":{"code":)" + code + R"(},"result":{"current_version":)" + current +
           R"(,"min_version":)" + minimum + R"(,"middle_version":)" + middle +
           R"(,"app_description":"Faster start","download_url":"http://127.0.0.1:1/setup.sh"}})";
}

// Renders an icon at a fixed 20x20 size so two icons can be compared pixel by pixel.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(20, 20).toImage();
}

// Solid red icon put on the update action before each test; any icon the check sets renders
// differently.
QIcon markerIcon()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}
} // namespace

class tst_VersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void replyDecision_data();
    void replyDecision();
    void manualCheckWhileDownloadingSendsNothingButReportsLaterReplies();

private:
    // Shared by all tests, so request counts must be taken relative to a starting value.
    HttpTestServer server;
    QScopedPointer<VersionCheckRig> rig;
    // Guarded pointers to each reply the rig reports; each one becomes null once its reply object
    // is destroyed.
    QList<QPointer<QNetworkReply>> replies;
    // Selects the handler branch; an empty or unknown value answers 200 with `body`.
    QString mode;
    QByteArray body;
    // Responses kept unanswered in "hold" and "stall" modes; a test can answer them later.
    QList<HttpTestServer::Response> held;
    QByteArrayList cacheControl; // of each request, in order
};

void tst_VersionCheck::initTestCase()
{
    QVERIFY(server.listen());
    // Records each request's Cache-Control header before choosing an answer, so every request is
    // counted whatever the mode.
    server.setHandler([this](const HttpTestServer::Request &request, HttpTestServer::Response &r) {
        cacheControl.append(request.headers.value("cache-control"));
        if (mode == "hold") {
            held.append(r);
        } else if (mode == "redirect" && request.target.startsWith("/services")) {
            // Only paths under /services are redirected; the follow-up request to /moved falls
            // through to the default branch and gets `body`.
            r.send(302, "", "text/plain", {{"Location", server.url("/moved").toEncoded()}});
        } else if (mode == "reset") {
            // Announces 1000 bytes, sends a few and resets the connection, so the client sees a
            // broken transfer rather than a short body.
            r.sendHead(200, 1000);
            r.write("{\"status\":");
            r.reset();
        } else if (mode.endsWith("too large")) {
            // Valid JSON, so only the size limit can turn it into a failure.
            const QByteArray large = "[\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"]";
            // The "declared" rows pass the real size, so the limit can act on the announced
            // length; the "streamed" rows pass -1 instead, so the limit must trip while the body
            // is read.
            r.sendHead(200, mode.startsWith("declared") ? large.size() : -1,
                       {{"Content-Type", "application/json"}});
            r.write(large);
            r.close();
        } else if (mode == "stall") {
            held.append(r);
        } else if (mode.startsWith("status ")) {
            r.send(mode.mid(7).toInt(), body, "application/json");
        } else {
            r.send(200, body, "application/json");
        }
    });
    // Set before the rig is built; the "stall" row relies on this 2 s time-out ending well inside
    // the 10 s wait in replyDecision.
    versionRequestTimeoutMs = 2000;
    rig.reset(new VersionCheckRig(server, [this](QNetworkReply *reply) { replies.append(reply); }));

    if (!QFile::exists(":/skin/skin/new_version.png") || !QFile::exists(":/skin/skin/none.png"))
        qWarning("The update marks are not in the resource bundle yet: the icon checks can only "
                 "tell a changed icon from an unchanged one.");
}

void tst_VersionCheck::init()
{
    // Global flag that a check can leave set; clearing it keeps one test's state from changing how
    // the next reply is reported.
    manualCheck = false;
    rig->handled = 0;
    replies.clear();
    held.clear();
    cacheControl.clear();
    rig->recorder.shown.clear();
    rig->updateAction->setIcon(markerIcon());
}

void tst_VersionCheck::cleanupTestCase()
{
    // Destroys the rig while the server and the application still exist.
    rig.reset();
}

void tst_VersionCheck::replyDecision_data()
{
    QTest::addColumn<QString>("serve");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("icon"); // "new", "none" or "same"

    // Expected for every transport failure on a manual check; start-up rows with failures expect
    // no dialog at all.
    const QString netError = "msg 2 网络错误，请稍后再试！";
    // The rows below imply the running version is 1.06: a middle of 1.07 is above it and is
    // offered, a minimum of 1.07 forces the update, and 1.06 everywhere is up to date.
    const QByteArray offered = answer("\"200\"", "\"1.08\"", "\"1.00\"", "\"1.07\"");
    const QByteArray newerOnly = answer("\"200\"", "\"1.08\"", "\"1.00\"", "\"1.06\"");
    const QByteArray forced = answer("\"200\"", "\"1.05\"", "\"1.07\"", "\"1.00\"");
    const QByteArray upToDate = answer("\"200\"", "\"1.06\"", "\"1.06\"", "\"1.06\"");

    // Failures: reported on a manual check only, the icon stays as it was.
    QTest::newRow("404, start-up") << "status 404" << QByteArray("{}") << false << ""
                                   << "same";
    QTest::newRow("404") << "status 404" << QByteArray("{}") << true << netError << "same";
    QTest::newRow("500") << "status 500" << upToDate << true << netError << "same";
    QTest::newRow("reset mid-body") << "reset" << QByteArray() << true << netError << "same";
    QTest::newRow("no answer within the transfer time-out")
        << "stall" << QByteArray() << true << netError << "same";
    QTest::newRow("declared larger than 1 MiB")
        << "declared too large" << QByteArray() << true << netError << "same";
    QTest::newRow("streamed past 1 MiB")
        << "streamed too large" << QByteArray() << true << netError << "same";
    QTest::newRow("not JSON, start-up") << "" << QByteArray("{") << false << ""
                                        << "same";
    QTest::newRow("not JSON") << "" << QByteArray("{") << true << "msg 2 数据错误1，请稍后再试！"
                              << "same";
    QTest::newRow("empty body") << "" << QByteArray() << true << "msg 2 数据错误1，请稍后再试！"
                                << "same";
    QTest::newRow("root is an array")
        << "" << QByteArray("[]") << true << "msg 2 数据错误2，请稍后再试！"
        << "same";
    QTest::newRow("no result") << "" << QByteArray(R"({"status":{"code":"200"}})") << true
                               << "msg 2 数据错误3，请稍后再试！"
                               << "same";
    QTest::newRow("no status") << "" << QByteArray(R"({"result":{}})") << true
                               << "msg 2 数据错误3，请稍后再试！"
                               << "same";
    QTest::newRow("status not an object") << "" << QByteArray(R"({"status":"200","result":{}})")
                                          << true << "msg 2 数据错误4，请稍后再试！"
                                          << "same";
    QTest::newRow("result not an object")
        << "" << QByteArray(R"({"status":{"code":"200"},"result":[]})") << true
        << "msg 2 数据错误4，请稍后再试！"
        << "same";
    QTest::newRow("code 404") << "" << answer("\"404\"", "\"1.08\"", "\"1.07\"", "\"1.07\"") << true
                              << "msg 2 网络异常，错误代码：404"
                              << "same";
    // The code must be a JSON string; a numeric 200 is reported as error code 0.
    QTest::newRow("code 200 as a JSON number")
        << "" << answer("200", "\"1.08\"", "\"1.07\"", "\"1.07\"") << true
        << "msg 2 网络异常，错误代码：0"
        << "same";
    QTest::newRow("code 200 as a JSON number, start-up")
        << "" << answer("200", "\"1.08\"", "\"1.07\"", "\"1.07\"") << false << ""
        << "same";

    // Decisions.
    QTest::newRow("forced, start-up") << "" << forced << false << "detail ok@157 最新版本：V1.05"
                                      << "new";
    QTest::newRow("forced") << "" << forced << true << "detail ok@157 最新版本：V1.05"
                            << "new";
    QTest::newRow("offered, start-up")
        << "" << offered << false << "detail cancel@70 ok@245 最新版本：V1.08"
        << "new";
    QTest::newRow("offered") << "" << offered << true << "detail cancel@70 ok@245 最新版本：V1.08"
                             << "new";
    // A middle of 1.06 is not above ours, so at start-up the newer 1.08 only changes the icon, and
    // the dialog appears only on a manual check.
    QTest::newRow("newer but tolerated, start-up") << "" << newerOnly << false << ""
                                                   << "new";
    QTest::newRow("newer but tolerated")
        << "" << newerOnly << true << "detail cancel@70 ok@245 最新版本：V1.08"
        << "new";
    QTest::newRow("up to date, start-up") << "" << upToDate << false << ""
                                          << "none";
    QTest::newRow("up to date") << "" << upToDate << true << "msg 0 当前已是最新版本！"
                                << "none";
    QTest::newRow("minimum equal to ours is not forced")
        << "" << answer("\"200\"", "\"1.06\"", "\"1.06\"", "\"1.08\"") << true
        << "msg 0 当前已是最新版本！"
        << "none";
    // A version that is not a string, or does not parse as a finite number, counts as 0, which is
    // never above 1.06, so these rows end up as up to date.
    QTest::newRow("versions as JSON numbers read as 0")
        << "" << answer("\"200\"", "1.08", "1.07", "1.07") << true << "msg 0 当前已是最新版本！"
        << "none";
    QTest::newRow("dotted version reads as 0")
        << "" << answer("\"200\"", "\"1.2.3\"", "\"1.00\"", "\"1.2.3\"") << true
        << "msg 0 当前已是最新版本！"
        << "none";
    QTest::newRow("infinite minimum reads as 0")
        << "" << answer("\"200\"", "\"1.06\"", "\"inf\"", "\"1.06\"") << true
        << "msg 0 当前已是最新版本！"
        << "none";
    QTest::newRow("minimum too large for a double reads as 0")
        << "" << answer("\"200\"", "\"1.06\"", "\"1e309\"", "\"1.06\"") << false << ""
        << "none";
    QTest::newRow("current version too large for a double reads as 0")
        << "" << answer("\"200\"", "\"1e309\"", "\"1.00\"", "\"Infinity\"") << true
        << "msg 0 当前已是最新版本！"
        << "none";
    QTest::newRow("not a number reads as 0")
        << "" << answer("\"200\"", "\"nan\"", "\"1.00\"", "\"1.07\"") << true
        << "msg 0 当前已是最新版本！"
        << "none";
    QTest::newRow("redirected to the answer")
        << "redirect" << offered << false << "detail cancel@70 ok@245 最新版本：V1.08"
        << "new";
}

void tst_VersionCheck::replyDecision()
{
    QFETCH(QString, serve);
    QFETCH(QByteArray, reply);
    QFETCH(bool, manual);
    QFETCH(QString, shown);
    QFETCH(QString, icon);

    mode = serve;
    body = reply;
    if (manual)
        manualCheckVersion();
    else
        checkVersion();

    // Waits up to 10 s because the stall and too-large rows only fail after a time-out or after a
    // 2 MiB transfer.
    QTRY_COMPARE_WITH_TIMEOUT(rig->handled, 1, 10000);
    // An empty `shown` column means no dialog may appear.
    QCOMPARE(rig->recorder.shown, shown.isEmpty() ? QStringList() : QStringList{shown});
    // Waits until the check has destroyed its reply.
    QTRY_VERIFY(replies.value(0).isNull());
    // A company cache on the way asks the API again instead of answering from its store.
    QCOMPARE(cacheControl.value(0), QByteArray("no-cache"));

    const QImage now = imageOf(rig->updateAction->icon());
    // "same" means the marker survived; otherwise the icon must match the named resource image
    // exactly.
    if (icon == "same") {
        QCOMPARE(now, imageOf(markerIcon()));
    } else {
        QVERIFY(now != imageOf(markerIcon()));
        const QString path = icon == "new" ? ":/skin/skin/new_version.png" : ":/skin/skin/none.png";
        QCOMPARE(now, imageOf(QIcon(path)));
    }
}

void tst_VersionCheck::manualCheckWhileDownloadingSendsNothingButReportsLaterReplies()
{
    mode = "hold";
    // Counts earlier requests, since the server keeps its history across tests.
    const int before = server.requests().size();
    checkVersion();
    // The start-up request has reached the server and is being held without an answer.
    QTRY_COMPARE(held.size(), 1);

    theUpdateProgress->show();
    // With the progress dialog visible, the manual check only sets the flag; the request still
    // held from the start-up check is the only one sent.
    manualCheckVersion();
    QVERIFY(manualCheck);
    theUpdateProgress->hide();

    // The late start-up reply is now reported like a manual one.
    held.first().send(200, "[]", "application/json");
    QTRY_COMPARE(rig->handled, 1);
    QCOMPARE(rig->recorder.shown, QStringList{"msg 2 数据错误2，请稍后再试！"});

    // A check after the dialog closed goes out again; only the two checks reached the server.
    mode = "";
    body = "[]";
    manualCheckVersion();
    QTRY_COMPARE(rig->handled, 2);
    // Two requests: the held start-up check and this last manual check, none from the check made
    // during the download.
    QCOMPARE(server.requests().size() - before, 2);
}

QTEST_MAIN(tst_VersionCheck)
#include "tst_versioncheck.moc"
