/*
 * Tests UrlInputDialog wired to MainWin::loadUrl, with a local HttpTestServer that answers every
 * request with a small HTML page. For each test, init builds a fresh main window with the start
 * page overridden to about:blank and shows the dialog as its child. cleanup destroys the main
 * window, and the dialog with it, then clears the overrides. Tests check which addresses Return or
 * the OK button accept, what the tip label shows, how cancel and Escape differ, the window flags
 * and title, and where keyboard focus goes when the dialog opens and closes.
 */
#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/urlinputdialog.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_UrlInputDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void submit_data();
    void submit();
    void cancelKeepsTextAndResetsTip();
    void noCloseButton();
    void keyboardGoesInAndBack_data();
    void keyboardGoesInAndBack();

private:
    // Both helpers look the child up by object name on every call.
    QString tips() const { return dialog->findChild<QLabel *>("tips")->text(); }
    QLineEdit *edit() const { return dialog->findChild<QLineEdit *>("lineEdit"); }

    HttpTestServer server;
    QScopedPointer<MainWin> main;
    // Owned by main, whose reset in cleanup deletes it; cleanup only clears the pointer.
    UrlInputDialog *dialog = nullptr;
};

namespace
{
const QString normalTip = QStringLiteral("请输入加载的网址：");
const QString wrongTip = QStringLiteral("您输入的网址不对！");
} // namespace

void tst_UrlInputDialog::initTestCase()
{
    QVERIFY(server.listen());
    server.setHandler([](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, "<html><body>debug</body></html>", "text/html");
    });
}

void tst_UrlInputDialog::init()
{
    // The main window's start page is about:blank, so requests from it never match the "/debug"
    // target checked in submit.
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    dialog = new UrlInputDialog(main.data());
    connect(dialog, &UrlInputDialog::urlEntered, main.data(), &MainWin::loadUrl);
    dialog->show();
}

void tst_UrlInputDialog::cleanup()
{
    main.reset();
    dialog = nullptr;
    Endpoints::clearOverrides();
}

void tst_UrlInputDialog::submit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<bool>("accepted");

    const QString page = server.url("/debug?from=dialog").toString();
    const struct {
        const char *name;
        QString text;
        bool accepted;
    } cases[] = {
        {"untouched http://", "http://", true},    {"http address", page, true},
        {"trailing blank kept", page + " ", true}, {"capital scheme", "HTTP" + page.mid(4), false},
        {"https", "https" + page.mid(4), false},   {"leading blank", " " + page, false},
        {"no scheme", page.mid(7), false},         {"empty", "", false},
    };
    // Each case runs twice, by Return and by the OK button: 16 rows.
    for (const auto &c : cases) {
        QTest::addRow("%s, Return", c.name) << c.text << true << c.accepted;
        QTest::addRow("%s, OK button", c.name) << c.text << false << c.accepted;
    }
}

void tst_UrlInputDialog::submit()
{
    QFETCH(QString, text);
    QFETCH(bool, byReturn);
    QFETCH(bool, accepted);
    QVERIFY(main->isHidden());
    const int requestsBefore = server.requests().size();

    edit()->setText(text);
    if (byReturn)
        QTest::keyClick(edit(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_2"), Qt::LeftButton);

    QCOMPARE(dialog->isVisible(), !accepted);
    QCOMPARE(tips(), accepted ? normalTip : wrongTip);
    QCOMPARE(edit()->text(), accepted ? QString("http://") : text);
    // An accepted address loads in the main window, which comes up to show it.
    QCOMPARE(main->isVisible(), accepted);
    if (accepted && text != "http://") {
        // The address goes out as typed; a trailing blank ends up percent-encoded.
        auto loaded = [&] {
            for (const QByteArray &target : server.requests().mid(requestsBefore))
                if (target.startsWith("/debug?from=dialog"))
                    return true;
            return false;
        };
        // Matches by prefix and waits, since the load arrives later and the trailing blank changes
        // the target's tail.
        QTRY_VERIFY(loaded());
    }
}

void tst_UrlInputDialog::cancelKeepsTextAndResetsTip()
{
    // An ftp address is refused and sets wrongTip.
    edit()->setText("ftp://127.0.0.1/");
    QTest::keyClick(edit(), Qt::Key_Return);
    QCOMPARE(tips(), wrongTip);

    // "pushButton" is cancel, which hides the dialog and restores normalTip; the text stays for
    // the next showing.
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    QVERIFY(dialog->isHidden());
    QCOMPARE(tips(), normalTip);
    QVERIFY(main->isHidden());

    dialog->show();
    QCOMPARE(edit()->text(), QString("ftp://127.0.0.1/"));

    // Escape hides it as any dialog, leaving the last tip in place.
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClick(edit(), Qt::Key_Escape);
    QVERIFY(dialog->isHidden());
    QCOMPARE(tips(), wrongTip);
    QCOMPARE(edit()->text(), QString("ftp://127.0.0.1/"));
}

void tst_UrlInputDialog::noCloseButton()
{
    const Qt::WindowFlags flags = dialog->windowFlags();
    // No close or help button, but a title bar.
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::FramelessWindowHint));
    QCOMPARE(dialog->windowTitle(), QString("调试地址"));
    QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QString("Debug模式"));
}

void tst_UrlInputDialog::keyboardGoesInAndBack_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("取消") << "cancel";
    QTest::newRow("accepted address") << "submit";
}

void tst_UrlInputDialog::keyboardGoesInAndBack()
{
    QFETCH(QString, closing);
    // Hidden first so that showing it again is a fresh activation coming from the other window.
    dialog->hide();
    QWidget other;
    auto *field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE(QApplication::focusWidget(), edit());
    QTRY_VERIFY(!edit()->hasSelectedText());
    // Keys typed go where the window system sends them: into the dialog's address field.
    for (const char key : QByteArray("127.0.0.1/"))
        QTest::keyClick(dialog->windowHandle(), key);
    QCOMPARE(edit()->text(), QString("http://127.0.0.1/"));
    if (closing == "Escape")
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    else if (closing == "cancel")
        QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    else
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    QVERIFY(dialog->isHidden());
    // Whichever way it closes, focus returns to field in the other window, and none of the typed
    // keys reached it.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QVERIFY(field->text().isEmpty());
}

QTEST_MAIN(tst_UrlInputDialog)
#include "tst_urlinputdialog.moc"
