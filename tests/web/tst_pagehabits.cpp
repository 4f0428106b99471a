#include "support/httptestserver.h"
#include "support/pagescript.h"
#include "web/browsing.h"
#include "web/findbar.h"
#include "web/sitememory.h"
#include "web/webpage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

// The page's keys for finding and zooming, on the build's engine: Ctrl+F opens the find bar,
// which counts the matches where the engine does, and Escape hands the keyboard back to the
// page; Ctrl+plus, Ctrl+minus and Ctrl+0 step the zoom, which the next page of the host gets.
class tst_PageHabits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void findBar();
    void zoomKeysKeptPerHost();

private:
    // Loads the server's page into a new page in the window, focused; false if it did not load.
    bool openPage();
    int innerWidth();

    QTemporaryDir dir;
    HttpTestServer server;
    QScopedPointer<Browsing> browsing;
    QScopedPointer<QWidget> window;
    WebPage *page = nullptr;
};

void tst_PageHabits::initTestCase()
{
    WebPage::setUpStorage(this, dir.filePath(QStringLiteral("storage")));
    server.setHandler([](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200,
                      "<html><body style='margin:0'><p>A plum, another plum and a third plum."
                      "</p></body></html>",
                      "text/html");
    });
    QVERIFY(server.listen());
}

void tst_PageHabits::init()
{
    browsing.reset(new Browsing(server.url("/"), nullptr, dir.filePath("sites.ini")));
    window.reset(new QWidget);
    window->resize(600, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
}

void tst_PageHabits::cleanup()
{
    window.reset();
    page = nullptr;
    browsing.reset();
    QFile::remove(dir.filePath("sites.ini"));
}

bool tst_PageHabits::openPage()
{
    delete page;
    page = WebPage::create(window.data());
    page->resize(window->size());
    page->show();
    QSignalSpy loaded(page, &WebPage::loadFinished);
    page->load(server.url("/"));
    if (!loaded.wait(15000) || !loaded.first().first().toBool())
        return false;
    window->activateWindow();
    page->inputWidget()->setFocus();
    return QTest::qWaitFor([this] { return page->inputWidget()->hasFocus(); }, 5000);
}

int tst_PageHabits::innerWidth()
{
    return PageScript::evaluate(page, QStringLiteral("window.innerWidth")).toInt();
}

void tst_PageHabits::findBar()
{
    QVERIFY(openPage());
    FindBar *bar = page->findBar();
    QVERIFY(bar->isHidden());
    QTest::keyClick(page->inputWidget(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    auto *input = bar->findChild<QLineEdit *>("findText");
    QTRY_VERIFY(input->hasFocus());

    const bool counts = WebPage::engineName() != QLatin1String("webkit");
    QTest::keyClicks(input, QStringLiteral("plum"));
    QTRY_COMPARE(bar->resultText(), counts ? QStringLiteral("1/3") : QString());
    QTest::keyClick(input, Qt::Key_Return);
    if (counts)
        QTRY_COMPARE(bar->resultText(), QStringLiteral("2/3"));
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    if (counts)
        QTRY_COMPARE(bar->resultText(), QStringLiteral("1/3"));
    QTest::keyClick(input, Qt::Key_F3);
    if (counts)
        QTRY_COMPARE(bar->resultText(), QStringLiteral("2/3"));
    QTest::keyClick(input, Qt::Key_F3, Qt::ShiftModifier);
    if (counts)
        QTRY_COMPARE(bar->resultText(), QStringLiteral("1/3"));
    // Where the engine does not count, the match found is the page's selection.
    if (!counts)
        QTRY_COMPARE(
            PageScript::evaluate(page, QStringLiteral("String(window.getSelection())")).toString(),
            QStringLiteral("plum"));

    QTest::keyClicks(input, QStringLiteral("s"));
    QTRY_COMPARE(bar->resultText(), QStringLiteral("无结果"));

    QTest::keyClick(input, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QTRY_VERIFY(page->inputWidget()->hasFocus());
}

void tst_PageHabits::zoomKeysKeptPerHost()
{
    QVERIFY(openPage());
    const int normalWidth = innerWidth();
    QVERIFY(normalWidth > 0);
    QCOMPARE(page->zoom(), 100);

    QWidget *input = page->inputWidget();
    // Plus as typed on a keypad, on the main keys (with Shift), and the key it shares.
    QTest::keyClick(input, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(page->zoom(), 110);
    QTest::keyClick(input, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(page->zoom(), 150);
    QTest::keyClick(input, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(page->zoom(), 125);
    QTRY_COMPARE(innerWidth(), qRound(normalWidth / 1.25));
    QTest::keyClick(input, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(page->zoom(), 110);
    QCOMPARE(browsing->sites()->zoom(QStringLiteral("127.0.0.1")), 110);

    // The next page of the host starts at its level.
    QVERIFY(openPage());
    QCOMPARE(page->zoom(), 110);
    QTRY_COMPARE(innerWidth(), qRound(normalWidth / 1.1));

    // Ctrl with the wheel, where the engine takes its input.
    const auto wheel = [this](int delta) {
        QWidget *input = page->inputWidget();
        const QPointF at(input->width() / 2, input->height() / 2);
        QWheelEvent event(at, input->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &event);
    };
    wheel(120);
    QCOMPARE(page->zoom(), 125);
    wheel(-120);
    wheel(-120);
    QCOMPARE(page->zoom(), 100);
    wheel(-120);
    QCOMPARE(page->zoom(), 90);
    QTest::keyClick(page->inputWidget(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(page->zoom(), 100);
    QTRY_COMPARE(innerWidth(), normalWidth);
    QCOMPARE(browsing->sites()->zoom(QStringLiteral("127.0.0.1")), 100);
}

QTEST_MAIN(tst_PageHabits)
#include "tst_pagehabits.moc"
