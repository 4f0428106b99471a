#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/loadstate.h"
#include "web/webpage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <csignal>

// A page that runs away, against a real HTTP server on loopback. Where the engine runs the
// page in a process of its own, a renderer that ends or stops answering leaves the failure
// notice, and "重试" brings the page back; a page that is merely slow or busy is left alone.
class tst_RunawayPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void endedPageShowsNotice_data();
    void endedPageShowsNotice();
    void slowPageThatStillAnswersKeepsShowing_data();
    void slowPageThatStillAnswersKeepsShowing();

private:
    QScopedPointer<HttpTestServer> server;
    // What the first request for the start page gets; every later one gets the plain page.
    QByteArray firstPage;
    int holdMs = 0;
};

namespace
{
// Short enough to keep the tests quick, long enough for a loaded machine.
const int kLimitMs = 2000;

const QByteArray page = "<html><head><title>start</title></head><body>start page</body></html>";

const QByteArray loopingPage = "<html><head><title>looping</title></head><body><script>"
                               "window.onload = function () {"
                               "  setTimeout(function () { for (;;) {} }, 0);"
                               "};</script></body></html>";

// Busy for 500 ms of every 700 for five seconds: the pauses are short, but the page answers
// in each of them. Then its title says it is done.
const QByteArray busyPage = "<html><head><title>busy</title></head><body><script>"
                            "var started = Date.now();"
                            "var timer = setInterval(function () {"
                            "  var until = Date.now() + 500;"
                            "  while (Date.now() < until) {}"
                            "  if (Date.now() - started > 5000) {"
                            "    clearInterval(timer);"
                            "    document.title = 'done';"
                            "  }"
                            "}, 700);</script></body></html>";

// Sends the signal to the web processes that this test started; false if there are none.
bool signalWebProcesses(int signal)
{
    bool sent = false;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "PID (NAME) STATE PPID ...", the name cut to 15 characters.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const QStringList after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains(QLatin1String("(WebKitWebProces)")) && after.value(1) == self)
            sent = ::kill(pid.toInt(), signal) == 0 || sent;
    }
    return sent;
}

bool noticeShown(MainWin &w)
{
    return overlayShown(w) && !coverShown(w);
}
} // namespace

void tst_RunawayPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_RunawayPage::init()
{
    firstPage = page;
    holdMs = 0;
    server.reset(new HttpTestServer);
    QVERIFY(server->listen());
    server->setHandler([this](const HttpTestServer::Request &request,
                              HttpTestServer::Response &response) {
        if (!request.target.startsWith("/start")) {
            response.send(404, "none");
            return;
        }
        const QByteArray body = std::exchange(firstPage, page);
        QTimer::singleShot(holdMs, server.data(),
                           [response, body]() mutable { response.send(200, body, "text/html"); });
    });
    Endpoints::setOverride(Endpoints::StartPage, server->url("/start#/login/1.06").toString());
    WebPage::setUnresponsiveLimit(kLimitMs);
}

void tst_RunawayPage::cleanup()
{
    WebPage::setUnresponsiveLimit(10000);
    Endpoints::clearOverrides();
    server.reset();
}

void tst_RunawayPage::endedPageShowsNotice_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("then");
    QTest::newRow("loops for ever") << loopingPage << QString();
    // Chromium ends its renderer on these addresses; WebKitGTK's web process gets the signal
    // from the test.
    const bool chromium = WebPage::engineName() == "webengine";
    QTest::newRow("its renderer crashes")
        << page << QString(chromium ? "chrome://crash" : "signal:%1").arg(SIGABRT);
    QTest::newRow("its renderer is killed")
        << page << QString(chromium ? "chrome://kill" : "signal:%1").arg(SIGKILL);
}

void tst_RunawayPage::endedPageShowsNotice()
{
    if (WebPage::engineName() == "webkit")
        QSKIP("QtWebKit runs the page's scripts on the GUI thread and offers no way to stop one");
    QFETCH(QByteArray, start);
    QFETCH(QString, then);
    firstPage = start;

    MainWin w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    if (then.startsWith("signal:"))
        QVERIFY(signalWebProcesses(then.mid(7).toInt()));
    else if (!then.isEmpty())
        w.loadUrl(then);

    QTest::ignoreMessage(QtDebugMsg, "page crashed");
    QTRY_VERIFY_WITH_TIMEOUT(noticeShown(w), 15000);
    QVERIFY(!w.loadTimer()->isActive());

    w.findChild<QPushButton *>("refreshButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QCOMPARE(w.webView()->title(), QString("start"));
}

void tst_RunawayPage::slowPageThatStillAnswersKeepsShowing_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("title");
    QTest::newRow("the server takes three limits") << page << 3 * kLimitMs << "start";
    QTest::newRow("scripts busy most of the time") << busyPage << 0 << "done";
}

void tst_RunawayPage::slowPageThatStillAnswersKeepsShowing()
{
    QFETCH(QByteArray, start);
    QFETCH(int, hold);
    QFETCH(QString, title);
    firstPage = start;
    holdMs = hold;

    MainWin w;
    w.show();
    QSignalSpy crashes(w.webView(), &WebPage::crashed);
    QTRY_VERIFY_WITH_TIMEOUT(w.webView()->title() == title && !overlayShown(w), 20000);
    QCOMPARE(crashes.count(), 0);
}

QTEST_MAIN(tst_RunawayPage)
#include "tst_runawaypage.moc"
