#include "dialogs/messagetext.h"
#include "support/browser.h"
#include "support/httptestserver.h"
#include "support/scratchdir.h"
#include "web/browsing.h"
#include "web/downloadsaver.h"
#include "web/popupwindow.h"
#include "web/webpage.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// A page that floods the desktop gets nowhere: without a click of the user it opens no window
// and launches no program (and the user hears of it once, in a balloon), after a click it
// opens twenty windows at most and launches one program, and of the files it downloads by
// itself it saves one before the user is asked, once, whether it may download more.
class tst_PopupBlocking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void nothingOpensWithoutAClick_data();
    void nothingOpensWithoutAClick();
    void twentyWindowsAtMost();
    void oneLaunchPerClick();
    void downloadsByThemselvesAskOnce_data();
    void downloadsByThemselvesAskOnce();

private:
    // Clicks into the page, as the user would.
    void clickPage();
    // Clicks into the page and runs the script, again and again, until done holds. A click
    // right after something was refused does not count, and the user clicks again.
    bool clickUntil(const QString &script, const std::function<bool()> &done);
    QString otherSite(const QString &path) const;
    int requestsFor(const QByteArray &prefix) const;

    HttpTestServer server;
    ScratchDir storage;
    Browser browser;
    QScopedPointer<Browsing> browsing;
    QScopedPointer<QWidget> holder;
    WebPage *page = nullptr;
    int balloons = 0;
};

namespace
{
// How long an engine may take to load, open or decide, on a busy machine.
constexpr int Patience = 30000;

// Requests the client refused, as its debug log tells them.
int blocked = 0;
QtMessageHandler previousHandler = nullptr;

void countBlocked(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("blocked a pop-up"))
        ++blocked;
    previousHandler(type, context, message);
}

QList<PopupWindow *> shownPopups()
{
    QList<PopupWindow *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *popup = qobject_cast<PopupWindow *>(widget);
        if (popup && popup->isVisible())
            shown << popup;
    }
    return shown;
}

// The page's question that is open, if any.
QDialog *openQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == "PageDialog")
            return dialog;
    }
    return nullptr;
}
} // namespace

void tst_PopupBlocking::initTestCase()
{
    previousHandler = qInstallMessageHandler(countBlocked);
    QVERIFY(storage.isValid());
    WebPage::setUpStorage(this, storage.path());
    QVERIFY(server.listen());
    QDesktopServices::setUrlHandler("http", &browser, "openUrl");
    server.setHandler([](const HttpTestServer::Request &request,
                         HttpTestServer::Response &response) {
        if (request.target.startsWith("/file"))
            response.send(200, "one of many files\n", "application/octet-stream",
                          {{"Content-Disposition", "attachment; filename=\"many.txt\""}});
        else
            response.send(200, "<title>page</title><body style='height: 100%'>" + request.target,
                          "text/html");
    });
}

void tst_PopupBlocking::init()
{
    // Each test starts long after any click of the one before.
    browsing.reset();
    browsing.reset(new Browsing(server.url("/")));
    connect(browsing.data(), &Browsing::balloonRequested, this, [this] { ++balloons; });
    browser.opened.clear();
    balloons = 0;
    holder.reset(new QWidget);
    holder->resize(400, 300);
    page = WebPage::create(holder.data());
    page->resize(holder->size());
    holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(holder.data()));
    QSignalSpy loaded(page, &WebPage::loadFinished);
    page->load(server.url("/start"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), Patience);
    QVERIFY(loaded.last().at(0).toBool());
}

void tst_PopupBlocking::cleanup()
{
    holder.reset();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<PopupWindow *>(widget))
            delete widget;
    }
    QCOMPARE(PopupWindow::openCount(), 0);
}

void tst_PopupBlocking::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("http");
}

void tst_PopupBlocking::clickPage()
{
    // The engine's input widget appears with the first page drawn.
    QTRY_VERIFY_WITH_TIMEOUT(page->inputWidget()->isVisible(), Patience);
    QTest::mouseClick(page->inputWidget(), Qt::LeftButton, {}, QPoint(20, 20));
}

bool tst_PopupBlocking::clickUntil(const QString &script, const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < Patience) {
        clickPage();
        page->runJavaScript(script);
        if (QTest::qWaitFor(done, 2000))
            return true;
    }
    return false;
}

QString tst_PopupBlocking::otherSite(const QString &path) const
{
    return server.url(path, "localhost").toString();
}

int tst_PopupBlocking::requestsFor(const QByteArray &prefix) const
{
    int count = 0;
    for (const QByteArray &target : server.requests())
        count += target.startsWith(prefix) ? 1 : 0;
    return count;
}

void tst_PopupBlocking::nothingOpensWithoutAClick_data()
{
    QTest::addColumn<bool>("ownSite");
    QTest::newRow("own site") << true;
    QTest::newRow("other site") << false;
}

void tst_PopupBlocking::nothingOpensWithoutAClick()
{
    QFETCH(bool, ownSite);
    const QString target = ownSite ? QString("/popup") : otherSite("/popup");
    blocked = 0;
    page->runJavaScript(
        QString("for (var i = 0; i < 30; i++) window.open('%1?n=' + i);").arg(target));
    // Every one of them has reached the client, and was refused, before the user clicks.
    QTRY_COMPARE_WITH_TIMEOUT(blocked, 30, Patience);

    // Windows the page opens after a click do open. An engine may still be handing on the
    // burst when the user clicks, which keeps that click from counting: the user clicks again.
    QVERIFY(clickUntil("window.open('/popup?after-click', 'after-click');",
                       [] { return !shownPopups().isEmpty(); }));
    QCOMPARE(shownPopups().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(shownPopups().first()->page()->url(),
                              server.url("/popup?after-click"), Patience);
    QCOMPARE(PopupWindow::openCount(), 1);
    QCOMPARE(browser.opened, QList<QUrl>());
    QCOMPARE(balloons, 1);
}

void tst_PopupBlocking::twentyWindowsAtMost()
{
    clickPage();
    page->runJavaScript("for (var i = 0; i < 30; i++) window.open('/popup?n=' + i);");
    QTRY_VERIFY_WITH_TIMEOUT(PopupWindow::openCount() == 20 && balloons == 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(shownPopups().size(), 20, Patience);
}

void tst_PopupBlocking::oneLaunchPerClick()
{
    clickPage();
    page->runJavaScript(QString("window.open('%1'); window.open('%2');")
                            .arg(otherSite("/first"), otherSite("/second")));
    QTRY_VERIFY_WITH_TIMEOUT(browser.opened.size() == 1 && balloons == 1, Patience);
    QCOMPARE(browser.opened.first(), QUrl(otherSite("/first")));

    // A link the user clicks later goes, as its own launch.
    QVERIFY(clickUntil(QString("window.open('%1');").arg(otherSite("/third")),
                       [this] { return browser.opened.size() == 2; }));
    QCOMPARE(browser.opened.last(), QUrl(otherSite("/third")));
    // The windows that went to the browser or nowhere do not stay among the open ones.
    QTRY_COMPARE_WITH_TIMEOUT(PopupWindow::openCount(), 0, Patience);
}

void tst_PopupBlocking::downloadsByThemselvesAskOnce_data()
{
    QTest::addColumn<bool>("allow");
    QTest::newRow("refused") << false;
    QTest::newRow("allowed") << true;
}

void tst_PopupBlocking::downloadsByThemselvesAskOnce()
{
    QFETCH(bool, allow);
    QTemporaryDir folder;
    browsing->downloads()->setDirectory(folder.path());
    QSignalSpy saved(browsing->downloads(), &DownloadSaver::saved);

    // Every question of the page is noted and answered a little after it shows.
    QStringList questions;
    QTimer watch;
    QPointer<QDialog> answering;
    connect(&watch, &QTimer::timeout, [&] {
        QDialog *dialog = openQuestion();
        if (!dialog || dialog == answering)
            return;
        answering = dialog;
        questions << dialog->findChild<MessageText *>("page_text")->toPlainText();
        QTimer::singleShot(200, dialog, [dialog, allow] {
            QTest::mouseClick(dialog->findChild<QPushButton *>(allow ? "msg_btn" : "update_cancel"),
                              Qt::LeftButton);
        });
    });
    watch.start(20);

    constexpr int frames = 12;
    const int before = requestsFor("/file");
    page->runJavaScript(QString("for (var i = 0; i < %1; i++) { var f = "
                                "document.createElement('iframe'); f.style.display = 'none'; "
                                "f.src = '/file?n=' + i; document.body.appendChild(f); }")
                            .arg(frames));
    QTRY_VERIFY_WITH_TIMEOUT(!questions.isEmpty(), Patience);
    QCOMPARE(questions.first(), QString("此页面想下载多个文件"));
    QTRY_VERIFY2_WITH_TIMEOUT(requestsFor("/file") - before == frames && !openQuestion() &&
                                  browsing->downloads()->running() == 0,
                              qPrintable(QString("%1 requests, %2 running, question %3")
                                             .arg(requestsFor("/file") - before)
                                             .arg(browsing->downloads()->running())
                                             .arg(openQuestion() ? "open" : "closed")),
                              Patience);
    if (allow)
        QTRY_VERIFY_WITH_TIMEOUT(saved.count() >= 2, Patience);
    else
        QCOMPARE(saved.count(), 1);
    QCOMPARE(questions.size(), 1);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), saved.count());
}

QTEST_MAIN(tst_PopupBlocking)
#include "tst_popupblocking.moc"
