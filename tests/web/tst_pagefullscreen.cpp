#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/pagescript.h"
#include "web/webpage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

// A page that asks to fill the screen, on every engine: the main window goes full screen
// without its title bar, Escape or the page's exitFullscreen() bring it back as it was, and a
// page whose window cannot fill the screen is refused and told so.
class tst_PageFullScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fillsTheScreenAndComesBack_data();
    void fillsTheScreenAndComesBack();
    void pageWithoutAWindowToFillIsRefused();

private:
    // Asks for full screen from a click on the page's button, as only a user's gesture may.
    void clickFullScreenButton(WebPage *page);
    QString pageState(WebPage *page);

    HttpTestServer server;
    QScopedPointer<MainWin> main;
};

namespace
{
const QByteArray fullScreenPage = R"(<!DOCTYPE html><html><head><title>Slides</title></head>
<body style="margin:0"><button id="go" style="position:absolute;left:0;top:0;width:200px;
height:100px">Present</button><script>
window.events = [];
function full() { return document.fullscreenElement || document.webkitFullscreenElement ||
                         document.webkitCurrentFullScreenElement || null; }
['fullscreenchange', 'webkitfullscreenchange', 'fullscreenerror', 'webkitfullscreenerror']
  .forEach(function (type) {
    document.addEventListener(type, function () {
      window.events.push(type.replace('webkit', '') + (full() ? ':on' : ':off'));
    });
  });
document.getElementById('go').addEventListener('click', function () {
  var e = document.documentElement;
  (e.requestFullscreen || e.webkitRequestFullscreen || e.webkitRequestFullScreen).call(e);
});
function leave() {
  (document.exitFullscreen || document.webkitExitFullscreen || document.webkitCancelFullScreen)
    .call(document);
}
</script></body></html>)";
} // namespace

void tst_PageFullScreen::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(server.listen());
    server.setHandler([](const HttpTestServer::Request &, HttpTestServer::Response &reply) {
        reply.send(200, fullScreenPage, "text/html");
    });
}

void tst_PageFullScreen::init()
{
    Endpoints::setOverride(Endpoints::StartPage, server.url("/slides").toString());
    main.reset(new MainWin);
    main->applyGeometry(QRect(40, 30, 800, 560));
    main->show();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.data()));
    QTRY_COMPARE_WITH_TIMEOUT(main->webView()->title(), QString("Slides"), 15000);
}

void tst_PageFullScreen::cleanup()
{
    main.reset();
    Endpoints::clearOverrides();
}

void tst_PageFullScreen::clickFullScreenButton(WebPage *page)
{
    QTRY_VERIFY(page->inputWidget()->isVisible());
    QTest::mouseClick(page->inputWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
}

QString tst_PageFullScreen::pageState(WebPage *page)
{
    return PageScript::evaluate(page,
                                "(full() ? 'full' : 'normal') + ' ' + window.events.join(',')")
        .toString();
}

void tst_PageFullScreen::fillsTheScreenAndComesBack_data()
{
    QTest::addColumn<QString>("leaving");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("exitFullscreen()") << "script";
}

void tst_PageFullScreen::fillsTheScreenAndComesBack()
{
    QFETCH(QString, leaving);
    // Qt WebEngine and WebKitGTK need an X display, where no window manager runs for the unit
    // tests; without one Qt takes a window's full screen back at once.
    if (QGuiApplication::platformName() == "xcb")
        QSKIP("On X without a window manager no window stays full screen; e2e_page_fullscreen "
              "drives it under a window manager");
    WebPage *page = main->webView();
    const QRect before = main->geometry();
    auto *title = main->findChild<QGroupBox *>("main_win_title");
    auto *close = main->findChild<QPushButton *>("closeButton");

    clickFullScreenButton(page);
    QTRY_VERIFY_WITH_TIMEOUT(main->isFullScreen(), 10000);
    QTRY_COMPARE(pageState(page), QString("full fullscreenchange:on"));
    QVERIFY(title->isHidden());
    QVERIFY(close->isHidden());
    // The page fills the whole window, which fills the screen.
    QTRY_COMPARE(page->mapTo(main.data(), QPoint(0, 0)), QPoint(0, 0));
    QTRY_COMPARE(page->size(), main->size());

    if (leaving == "Escape") {
        page->inputWidget()->setFocus();
        QTest::keyClick(page->inputWidget(), Qt::Key_Escape);
    } else {
        page->runJavaScript("leave();");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!main->isFullScreen(), 10000);
    QTRY_COMPARE(pageState(page), QString("normal fullscreenchange:on,fullscreenchange:off"));
    QTRY_COMPARE(main->geometry(), before);
    QVERIFY(title->isVisible());
    QVERIFY(close->isVisible());
    QCOMPARE(page->mapTo(main.data(), QPoint(0, 0)), QPoint(10, 70));
    QCOMPARE(page->size(), QSize(before.width() - 20, before.height() - 80));

    // Escape outside full screen is the page's own key again.
    QTest::keyClick(page->inputWidget(), Qt::Key_Escape);
    QCOMPARE(pageState(page), QString("normal fullscreenchange:on,fullscreenchange:off"));
}

void tst_PageFullScreen::pageWithoutAWindowToFillIsRefused()
{
    QWidget window;
    window.resize(400, 300);
    WebPage *page = WebPage::create(&window);
    page->resize(400, 300);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->load(server.url("/slides"));
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("Slides"), 15000);
    clickFullScreenButton(page);
    QTRY_COMPARE_WITH_TIMEOUT(pageState(page), QString("normal fullscreenerror:off"), 10000);
    QVERIFY(!window.isFullScreen());
}

QTEST_MAIN(tst_PageFullScreen)
#include "tst_pagefullscreen.moc"
