#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/loadstate.h"
#include "web/webpage.h"

#include <QGroupBox>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// Drives the main window's load cycle against a real HTTP server on loopback.
class tst_WebLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadEndsInState_data();
    void loadEndsInState();
    void slowPageTimesOutAndStillShowsWhenItArrives();
    void retryReplacesAndFreesTheView();
    void forcedUpdateHoldsALoadAndLoadsAgainWhenItFails();
    void forcedUpdateLeavesALoadedPageAlone();
    void loadUrlShowsHiddenWindow();
    void hangingLoadUrlTimesOut();
    void pageMayNotCloseTheWindow();
    void localStorageSurvivesRestart();

private:
    QScopedPointer<HttpTestServer> server;
    QList<HttpTestServer::Response> held;
    bool holdStart = false;
};

namespace
{
const QByteArray page = "<html><head><title>start</title></head><body>start page</body></html>";

// Records in the title what an earlier run left in local storage, then leaves a value.
const QByteArray storagePage = "<html><head><script>"
                               "var seen = localStorage.getItem('tarnix-key');"
                               "document.title = seen === null ? 'empty' : seen;"
                               "localStorage.setItem('tarnix-key', 'kept');"
                               "</script></head><body>storage</body></html>";

// Asks to close its window while it loads.
const QByteArray closingPage = "<html><head><title>closing</title><script>window.close();"
                               "</script></head><body>still here</body></html>";

bool animationRunning(MainWin &w)
{
    return w.findChild<QLabel *>("loadgif")->movie()->state() == QMovie::Running;
}

// The animation can run only when the bundled GIF is there.
bool animationAvailable(MainWin &w)
{
    return w.findChild<QLabel *>("loadgif")->movie()->isValid();
}
} // namespace

void tst_WebLoading::initTestCase()
{
    // Web storage goes to the test-mode cache location, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_WebLoading::init()
{
    held.clear();
    holdStart = false;
    server.reset(new HttpTestServer);
    QVERIFY(server->listen());
    server->setHandler(
        [this](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
            if ((request.target.startsWith("/start") && holdStart) ||
                request.target.startsWith("/hang"))
                held.append(response);
            else if (request.target.startsWith("/start") || request.target.startsWith("/other"))
                response.send(200, page, "text/html");
            else if (request.target.startsWith("/storage"))
                response.send(200, storagePage, "text/html");
            else if (request.target.startsWith("/closing"))
                response.send(200, closingPage, "text/html");
            else
                response.send(404, "none");
        });
    Endpoints::setOverride(Endpoints::StartPage, server->url("/start#/login/1.06").toString());
}

void tst_WebLoading::cleanup()
{
    Endpoints::clearOverrides();
    MainWin::setLoadTimeout(30000);
    held.clear();
    server.reset();
}

void tst_WebLoading::loadEndsInState_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("overlay");
    QTest::newRow("page loads: the page shows") << true << false;
    QTest::newRow("connection refused: the notice shows") << false << true;
}

void tst_WebLoading::loadEndsInState()
{
    QFETCH(bool, reachable);
    QFETCH(bool, overlay);
    if (!reachable)
        QVERIFY(refuseStartPage());

    MainWin w;
    QVERIFY(overlayShown(w));
    QVERIFY(coverShown(w));
    QVERIFY(w.loadTimer()->isActive());
    QCOMPARE(w.loadTimer()->interval(), 30000);
    if (animationAvailable(w))
        QVERIFY(animationRunning(w));

    QTest::ignoreMessage(QtDebugMsg, reachable ? "load_finished 1" : "load_finished 0");
    QTRY_VERIFY_WITH_TIMEOUT(!coverShown(w), 15000);
    QCOMPARE(overlayShown(w), overlay);
    QVERIFY(!w.loadTimer()->isActive());
    QVERIFY(!animationRunning(w));
    if (reachable)
        QCOMPARE(w.webView()->title(), QString("start"));
    // The keyboard is on what shows: the page, or "重试" over it.
    QWidget *focus = w.focusWidget();
    QVERIFY(focus);
    if (overlay)
        QCOMPARE(focus->objectName(), QString("refreshButton"));
    else
        QVERIFY(focus == w.webView() || w.webView()->isAncestorOf(focus));
}

void tst_WebLoading::slowPageTimesOutAndStillShowsWhenItArrives()
{
    holdStart = true;
    MainWin::setLoadTimeout(300);
    // A slow engine may take the whole time-out to send its request.
    QTest::ignoreMessage(QtDebugMsg, "time out ");
    MainWin w;
    QTRY_COMPARE(held.size(), 1);
    QTRY_VERIFY(!coverShown(w));
    QVERIFY(overlayShown(w));
    QVERIFY(!w.loadTimer()->isActive());
    QVERIFY(!animationRunning(w));

    // The page arrives after the notice: it still replaces the notice.
    QTest::ignoreMessage(QtDebugMsg, "load_finished 1");
    held[0].send(200, page, "text/html");
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QCOMPARE(w.webView()->title(), QString("start"));
}

void tst_WebLoading::retryReplacesAndFreesTheView()
{
    holdStart = true;
    MainWin::setLoadTimeout(300);
    MainWin w;
    w.show();
    QTRY_COMPARE(held.size(), 1);
    QTRY_VERIFY(!coverShown(w));

    QPointer<WebPage> old = w.webView();
    const QRect geometry = old->geometry();
    w.findChild<QPushButton *>("refreshButton")->click();

    WebPage *fresh = w.webView();
    QVERIFY(fresh != old);
    QCOMPARE(fresh->objectName(), QString("webView"));
    QCOMPARE(fresh->parentWidget(), box(w, "webBox"));
    QCOMPARE(fresh->geometry(), geometry);
    QVERIFY(fresh->isVisible());
    QCOMPARE(fresh->contextMenuPolicy(), Qt::NoContextMenu);
    // The overlay lies above the new view.
    QCOMPARE(box(w, "webBox")->children().last(), box(w, "attrGroup"));
    QVERIFY(coverShown(w));
    QVERIFY(w.loadTimer()->isActive());
    if (animationAvailable(w))
        QVERIFY(animationRunning(w));

    // The new view asks for the start page again; the old one is stopped and freed, so no
    // view but the current one is left in the window.
    QTRY_COMPARE(held.size(), 2);
    QTRY_VERIFY(old.isNull());
    QCOMPARE(box(w, "webBox")->findChildren<WebPage *>(), QList<WebPage *>{fresh});

    // The old request's answer comes to nobody: the notice stays until the new load ends.
    held[0].send(200, page, "text/html");
    QTest::qWait(200);
    QVERIFY(overlayShown(w));

    // Later operations use the new view.
    w.applyGeometry(QRect(0, 0, 900, 600));
    QCOMPARE(fresh->size(), QSize(880, 520));
    QTest::ignoreMessage(QtDebugMsg, "load_finished 1");
    held[1].send(200, page, "text/html");
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QTRY_COMPARE(fresh->title(), QString("start"));
}

void tst_WebLoading::forcedUpdateHoldsALoadAndLoadsAgainWhenItFails()
{
    holdStart = true;
    MainWin w;
    QTRY_COMPARE(held.size(), 1);

    // The load stops under its cover, with no notice and no time-out to come.
    w.holdPageForUpdate(true);
    QVERIFY(coverShown(w));
    QVERIFY(!w.loadTimer()->isActive());
    QVERIFY(!animationRunning(w));
    held[0].send(200, page, "text/html");
    QTest::qWait(300);
    QVERIFY(coverShown(w));
    QVERIFY(w.webView()->title() != QString("start"));

    // The download failed: the page loads again and shows.
    holdStart = false;
    w.holdPageForUpdate(false);
    QVERIFY(w.loadTimer()->isActive());
    if (animationAvailable(w))
        QVERIFY(animationRunning(w));
    QTRY_VERIFY_WITH_TIMEOUT(!coverShown(w), 15000);
    QVERIFY(!overlayShown(w));
    QCOMPARE(w.webView()->title(), QString("start"));
    QCOMPARE(server->requests().count(QByteArray("/start")), 2);
}

void tst_WebLoading::forcedUpdateLeavesALoadedPageAlone()
{
    MainWin w;
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QVERIFY(!coverShown(w));

    // What the page shows may be the user's work: it is neither stopped nor loaded again.
    w.holdPageForUpdate(true);
    w.holdPageForUpdate(false);
    QTest::qWait(300);
    QVERIFY(!coverShown(w));
    QVERIFY(!overlayShown(w));
    QCOMPARE(w.webView()->title(), QString("start"));
    QCOMPARE(server->requests().count(QByteArray("/start")), 1);
}

void tst_WebLoading::loadUrlShowsHiddenWindow()
{
    MainWin w;
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QVERIFY(w.isHidden());

    const QUrl other = server->url("/other?x=1");
    w.loadUrl(other.toString());
    QVERIFY(w.isVisible());
    QVERIFY(w.loadTimer()->isActive());
    QTRY_VERIFY(server->requests().contains("/other?x=1"));
    QTRY_COMPARE(w.webView()->url(), other);
    QTRY_VERIFY(!coverShown(w));
    QVERIFY(!overlayShown(w));
    QVERIFY(!w.loadTimer()->isActive());
}

void tst_WebLoading::hangingLoadUrlTimesOut()
{
    // From the failure notice, the debug dialog loads an address that never answers.
    holdStart = true;
    MainWin::setLoadTimeout(300);
    MainWin w;
    w.show();
    QTRY_VERIFY(!coverShown(w));
    QVERIFY(overlayShown(w));

    QTest::ignoreMessage(QtDebugMsg, "time out ");
    w.loadUrl(server->url("/hang").toString());
    QVERIFY(coverShown(w));
    QTRY_VERIFY(server->requests().contains("/hang"));
    // The cover gives way to the notice and its retry button, as for the start page.
    QTRY_VERIFY(!coverShown(w));
    QVERIFY(overlayShown(w));
    QVERIFY(!w.loadTimer()->isActive());
    QVERIFY(!animationRunning(w));
}

void tst_WebLoading::pageMayNotCloseTheWindow()
{
    Endpoints::setOverride(Endpoints::StartPage, server->url("/closing#/login/1.06").toString());
    MainWin w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(w), 15000);
    QTRY_COMPARE(w.webView()->title(), QString("closing"));
    QTest::qWait(200);
    QVERIFY(w.isVisible());
    QVERIFY(w.webView()->inputWidget()->isVisible());
    QVERIFY(!overlayShown(w));
}

void tst_WebLoading::localStorageSurvivesRestart()
{
    const QByteArray childUrl = qgetenv("TARNIX_STORAGE_URL");
    if (!childUrl.isEmpty()) {
        // One run of the client, in a process of its own.
        Endpoints::setOverride(Endpoints::StartPage, QString::fromUtf8(childUrl));
        MainWin w;
        QTRY_COMPARE_WITH_TIMEOUT(w.webView()->title(),
                                  QString::fromUtf8(qgetenv("TARNIX_STORAGE_EXPECT")), 15000);
        return;
    }

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The engine of an earlier case may still be writing its last files there as it ends.
    QTRY_VERIFY(QDir(cache).removeRecursively());

    auto run = [&](const QByteArray &expect) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARNIX_STORAGE_URL", server->url("/storage").toString());
        env.insert("TARNIX_STORAGE_EXPECT", QString::fromUtf8(expect));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The server answers from this process's event loop, so wait without blocking it.
        QSignalSpy finished(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        child.start(QCoreApplication::applicationFilePath(), {"localStorageSurvivesRestart"});
        if (!finished.wait(60000))
            child.kill();
        const QByteArray output = child.readAll();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            qWarning("%s", output.constData());
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    };
    QVERIFY(run("empty"));
    // Kept under the cache location, whatever the engine's own layout in it.
    QVERIFY(!QDir(cache).isEmpty());
    QVERIFY(run("kept"));
}

QTEST_MAIN(tst_WebLoading)
#include "tst_webloading.moc"
