#include "core/endpoints.h"
#include "core/quitguard.h"
#include "dialogs/pagedialog.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "support/httptestserver.h"
#include "support/pagescript.h"
#include "web/pageleave.h"
#include "web/popupwindow.h"
#include "web/webpage.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

// What the pages get when the client ends: the user's exit asks a page that holds a draft,
// and keeps the client running when the user keeps the page; an exit without a person to ask
// lets the pages run pagehide and unload and then ends. On every engine the build links.
class tst_PageLeave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void userExit_data();
    void userExit();
    void exitWithoutAskingLetsThePagesSave();

private:
    // Types a draft into the page's text area, as a user does: engines ask about leaving only
    // a page the user has used.
    void typeDraft(WebPage *page);
    bool ended() const { return main->isHidden() && !main->tray()->icon()->isVisible(); }
    // What the page kept as it went, on that event; null when it did not go that way.
    QString gone(const QString &event);
    // Answers the leave question once it shows: "离开" or "取消"; seen gets what it showed.
    void answerQuestion(bool leave, QString *seen);

    HttpTestServer server;
    QScopedPointer<MainWin> main;
    // Parent of the answers waiting for a question; a test's leftovers go with it.
    QScopedPointer<QObject> answers;
};

namespace
{
// A text area whose content the page does not want to lose; it says so in beforeunload and
// keeps it in local storage on its pagehide and unload. (A request to the test's server, which
// runs on the same thread, could not be answered while QtWebKit waits for it.)
const QByteArray draftPage = R"(<!DOCTYPE html><html><head><title>Draft</title></head>
<body style="margin:0"><textarea id="draft" style="position:absolute;left:0;top:0;width:300px;
height:200px"></textarea><script>
window.addEventListener('beforeunload', function (e) {
  if (!document.getElementById('draft').value) return undefined;
  e.preventDefault();
  e.returnValue = 'The draft is not sent yet.';
  return 'The draft is not sent yet.';
});
function tell(what) {
  localStorage.setItem('gone-' + what, document.getElementById('draft').value || '(empty)');
}
window.addEventListener('pagehide', function () { tell('pagehide'); });
window.addEventListener('unload', function () { tell('unload'); });
</script></body></html>)";
} // namespace

void tst_PageLeave::answerQuestion(bool leave, QString *seen)
{
    auto *poll = new QTimer(answers.data());
    QObject::connect(poll, &QTimer::timeout, [poll, leave, seen] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || dialog->objectName() != "PageDialog" || !dialog->isVisible())
                continue;
            poll->deleteLater();
            *seen = dialog->findChild<QPlainTextEdit *>("page_text")->toPlainText() + "|" +
                    dialog->findChild<QPushButton *>("msg_btn")->text() + "|" +
                    dialog->findChild<QPushButton *>("update_cancel")->text();
            dialog->findChild<QPushButton *>(leave ? "msg_btn" : "update_cancel")->click();
            return;
        }
    });
    poll->start(20);
}

void tst_PageLeave::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(server.listen());
    server.setHandler([](const HttpTestServer::Request &request, HttpTestServer::Response &reply) {
        Q_UNUSED(request)
        reply.send(200, draftPage, "text/html");
    });
}

void tst_PageLeave::init()
{
    answers.reset(new QObject);
    Endpoints::setOverride(Endpoints::StartPage, server.url("/draft").toString());
    main.reset(new MainWin);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.data()));
    QTRY_COMPARE_WITH_TIMEOUT(main->webView()->title(), QString("Draft"), 15000);
    QVERIFY(PageScript::evaluate(main->webView(), "localStorage.clear(); 1").isValid());
}

void tst_PageLeave::cleanup()
{
    answers.reset();
    // Pop-ups share the main window's network, and go first.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<PopupWindow *>(widget))
            delete widget;
    }
    main.reset();
    // The client's end quits the event loop; outside a running loop that sticks, and every
    // later modal dialog would return at once. A loop run once takes it away.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QuitGuard::startOver();
    Endpoints::clearOverrides();
}

void tst_PageLeave::typeDraft(WebPage *page)
{
    QWidget *input = page->inputWidget();
    QTRY_VERIFY(input->isVisible());
    page->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page->window()));
    QTest::mouseClick(page->inputWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTRY_VERIFY(PageScript::evaluate(page, "document.activeElement.id").toString() == "draft");
    QTest::keyClicks(page->inputWidget(), "Dear team");
    QTRY_COMPARE(PageScript::evaluate(page, "document.getElementById('draft').value").toString(),
                 QString("Dear team"));
}

QString tst_PageLeave::gone(const QString &event)
{
    // Read by another page of the same origin: the one that went shows nothing any more.
    QScopedPointer<WebPage> probe(WebPage::create(nullptr));
    probe->load(server.url("/probe"));
    if (!QTest::qWaitFor([&] { return probe->title() == "Draft"; }, 15000))
        return "no probe page";
    return PageScript::evaluate(probe.data(), "localStorage.getItem('gone-" + event + "')")
        .toString();
}

void tst_PageLeave::userExit_data()
{
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("leave"); // the answer, when there is a question
    QTest::newRow("draft, kept") << true << false;
    QTest::newRow("draft, left") << true << true;
    QTest::newRow("nothing typed") << false << true;
}

void tst_PageLeave::userExit()
{
    QFETCH(bool, draft);
    QFETCH(bool, leave);
    WebPage *page = main->webView();
    if (draft)
        typeDraft(page);
    QString question;
    answerQuestion(leave, &question);

    main->exitApp();

    if (draft)
        QTRY_VERIFY_WITH_TIMEOUT(!question.isEmpty(), 10000);
    if (!leave) {
        // "取消": the client goes on, with the draft where it was.
        QVERIFY(!PageDialog::isOpen());
        QVERIFY(main->isVisible());
        QVERIFY(main->tray()->icon()->isVisible());
        QCOMPARE(PageScript::evaluate(page, "document.getElementById('draft').value").toString(),
                 QString("Dear team"));
        QVERIFY(gone("unload").isNull());
        // Asked again, the page asks again.
        question.clear();
        answerQuestion(true, &question);
        main->exitApp();
        QTRY_VERIFY_WITH_TIMEOUT(!question.isEmpty(), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
    if (draft) {
        QVERIFY2(question.startsWith("离开此页面？") && question.endsWith("|离开|取消"),
                 qPrintable(question));
    } else {
        QVERIFY2(question.isEmpty(), qPrintable(question));
    }
    // Let go, the page still saved what it held.
    QCOMPARE(gone("pagehide"), draft ? QString("Dear team") : QString("(empty)"));
    // QtWebKit empties the form before unload; the page still runs it.
    QVERIFY(!gone("unload").isNull());
}

void tst_PageLeave::exitWithoutAskingLetsThePagesSave()
{
    typeDraft(main->webView());
    QString question;
    answerQuestion(false, &question);
    main->quitUnasked();
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
    QCOMPARE(gone("pagehide"), QString("Dear team"));
    QVERIFY(!gone("unload").isNull());
    QVERIFY2(question.isEmpty(), qPrintable(question));
    QVERIFY(!PageDialog::isOpen());
}

QTEST_MAIN(tst_PageLeave)
#include "tst_pageleave.moc"
