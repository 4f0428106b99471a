/*
 * Tests the floating button that sits over the hidden main window: when a press counts as a click
 * or a drag, long right presses that open the URL dialog, keys that go on to the page, keyboard
 * and accessibility activation, and its context menu. Each test gets a fresh scratch directory, a
 * main window at (20, 30) 800 x 560 and a button at (500, 400) whose clock reads the member now,
 * so a test makes time pass by adding to now instead of waiting. Mouse events go straight to the
 * button through mouse(), and the state file written on release is compared against stateOf().
 * Menus are read and closed by timers, which fire inside the menu's own event loop while the event
 * that opened it is still being handled.
 */
#include "core/endpoints.h"
#include "core/globals.h"
#include "core/screengeometry.h"
#include "dialogs/urlinputdialog.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "support/browser.h"
#include "support/files.h"
#include "support/pagescript.h"
#include "support/scratchdir.h"
#include "support/windowpointers.h"
#include "web/webpage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtTest>

#include <optional>

namespace
{
// Sends one mouse event to w at an exact global point: a press has button as both the changed and
// the held button, a move has no changed button but keeps button held, and a release has button
// changed with nothing held. sendEvent delivers it synchronously, so its effect can be checked on
// the next line.
void mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &global)
{
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, w->mapFromGlobal(global), global, changed, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Builds the expected config.dat: the main window's x, y, width and height, then the button's x
// and y, one decimal per line. For the window and button as set up in init this is
// "20\n30\n800\n560\n500\n400\n".
QByteArray stateOf(QWidget *main, QWidget *button)
{
    QByteArray text;
    for (int v : {main->x(), main->y(), main->width(), main->height(), button->x(), button->y()})
        text += QByteArray::number(v) + '\n';
    return text;
}
} // namespace

class tst_FloatWigdet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clickOrDrag_data();
    void clickOrDrag();
    void longRightPress_data();
    void longRightPress();
    void rightReleaseComesBeforeMenu_data();
    void rightReleaseComesBeforeMenu();
    void keysReachThePage_data();
    void keysReachThePage();
    void pressedFromKeyboardOrScreenReader_data();
    void pressedFromKeyboardOrScreenReader();
    void menuAtTheButton_data();
    void menuAtTheButton();
    void contextMenu();
    // Quits the event loop for good, so it runs last.
    void contextMenuExit();

private:
    // Opens the context menu, notes its entries and picks the one at index.
    QStringList pickFromMenu(int index);

    // Optional so that init can create a new directory for every test and cleanup can drop it
    // again.
    std::optional<ScratchDir> dir;
    QScopedPointer<MainWin> main;
    // Has main as its parent, so it goes away when cleanup resets main.
    FloatWigdet *button = nullptr;
    // Milliseconds returned by the button's clock; a test adds to it to stand for the time a
    // button is held.
    qint64 now = 0;
};

void tst_FloatWigdet::init()
{
    // Every release writes ./config.dat.
    dir.emplace();
    QVERIFY(dir->isValid());

    // The main window starts on a blank page.
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    main->applyGeometry(QRect(20, 30, 800, 560));
    button = new FloatWigdet(main.data());
    // These global pointers are cleared again by clearWindowPointers in cleanup, after main, which
    // owns both widgets, has been reset.
    theFloatWidget = button;
    theUrlInputDialog = new UrlInputDialog(main.data());
    now = 1000000;
    // With this clock a press lasts exactly as long as the test adds to now, so the 5000 ms
    // threshold can be hit to the millisecond.
    button->setClock([this] { return now; });
    button->move(500, 400);
    button->show();
}

void tst_FloatWigdet::cleanup()
{
    // Removes the http handler that contextMenu installs. The scratch directory is dropped last,
    // after the windows are gone.
    QDesktopServices::unsetUrlHandler("http");
    main.reset();
    clearWindowPointers();
    Endpoints::clearOverrides();
    dir.reset();
}

// The rows mark the click threshold: 19 pixels on both axes still counts as a click, and 20 on
// either axis is a drag. A right or middle press never counts as a click, even without moving.
void tst_FloatWigdet::clickOrDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("click");

    QTest::newRow("left, still") << int(Qt::LeftButton) << QPoint(0, 0) << true;
    QTest::newRow("left, 19 right and 19 up") << int(Qt::LeftButton) << QPoint(19, -19) << true;
    QTest::newRow("left, 20 right") << int(Qt::LeftButton) << QPoint(20, 0) << false;
    QTest::newRow("left, 20 left") << int(Qt::LeftButton) << QPoint(-20, 0) << false;
    QTest::newRow("left, 20 up") << int(Qt::LeftButton) << QPoint(0, -20) << false;
    QTest::newRow("left, 20 down and 5 right") << int(Qt::LeftButton) << QPoint(5, 20) << false;
    QTest::newRow("right, still") << int(Qt::RightButton) << QPoint(0, 0) << false;
    QTest::newRow("right drag") << int(Qt::RightButton) << QPoint(30, 40) << false;
    QTest::newRow("middle drag") << int(Qt::MiddleButton) << QPoint(-30, 40) << false;
}

// A press at (510, 415), two moves and a release. The button moves by drag in every row, even
// below the click threshold (19, -19 puts it at (519, 381)) and with the right or middle button.
// Only a left click shows the main window, and no row opens the URL dialog.
void tst_FloatWigdet::clickOrDrag()
{
    QFETCH(int, button);
    QFETCH(QPoint, drag);
    QFETCH(bool, click);
    const auto b = Qt::MouseButton(button);
    QVERIFY(main->isHidden());

    // 10 right and 15 down inside the button at (500, 400).
    const QPoint press(510, 415);
    mouse(this->button, QEvent::MouseButtonPress, b, press);
    mouse(this->button, QEvent::MouseMove, b, press + drag / 2);
    mouse(this->button, QEvent::MouseMove, b, press + drag);
    mouse(this->button, QEvent::MouseButtonRelease, b, press + drag);

    QCOMPARE(this->button->pos(), QPoint(500, 400) + drag);
    QCOMPARE(main->isVisible(), click);
    QVERIFY(!theUrlInputDialog->isVisible());
    // Every release saves where both windows are.
    main->flushWindowState();
    QCOMPARE(readFile("config.dat"), stateOf(main.data(), this->button));
}

// Exactly 5000 ms is not long enough; 5001 ms opens the URL dialog, also after a move. The left
// and middle buttons never open it, even when held for a minute.
void tst_FloatWigdet::longRightPress_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("dialog");

    QTest::newRow("right, 5000 ms") << int(Qt::RightButton) << qint64(5000) << QPoint() << false;
    QTest::newRow("right, 5001 ms") << int(Qt::RightButton) << qint64(5001) << QPoint() << true;
    QTest::newRow("right, 5001 ms, moved")
        << int(Qt::RightButton) << qint64(5001) << QPoint(100, 50) << true;
    QTest::newRow("left, a minute") << int(Qt::LeftButton) << qint64(60000) << QPoint() << false;
    QTest::newRow("middle, a minute")
        << int(Qt::MiddleButton) << qint64(60000) << QPoint() << false;
}

void tst_FloatWigdet::longRightPress()
{
    QFETCH(int, button);
    QFETCH(qint64, held);
    QFETCH(QPoint, drag);
    QFETCH(bool, dialog);
    const auto b = Qt::MouseButton(button);
    // Moved away first, so the geometry check shows that the dialog is placed again each time it
    // is shown.
    theUrlInputDialog->move(0, 0);

    const QPoint press(510, 415);
    mouse(this->button, QEvent::MouseButtonPress, b, press);
    // Only the button's clock moves between press and release; no real time passes.
    now += held;
    if (!drag.isNull())
        mouse(this->button, QEvent::MouseMove, b, press + drag);
    mouse(this->button, QEvent::MouseButtonRelease, b, press + drag);

    QCOMPARE(theUrlInputDialog->isVisible(), dialog);
    if (dialog) {
        // The dialog is shown as a 300 x 180 rect centred by ScreenGeometry::centred, and it is
        // not modal, so the other windows still take input.
        QCOMPARE(theUrlInputDialog->geometry(),
                 QRect(ScreenGeometry::centred(QSize(300, 180)), QSize(300, 180)));
        QVERIFY(!theUrlInputDialog->isModal());
        QVERIFY(!QApplication::activeModalWidget());
    }
    // A long left press still counts as a click.
    QCOMPARE(main->isVisible(), b == Qt::LeftButton);
    main->flushWindowState();
    QCOMPARE(readFile("config.dat"), stateOf(main.data(), this->button));
}

// The rows differ only in whether the context-menu event arrives before or after the release.
void tst_FloatWigdet::rightReleaseComesBeforeMenu_data()
{
    QTest::addColumn<bool>("menuOnPress");
    QTest::newRow("menu asked for on the press, as on X11") << true;
    QTest::newRow("menu asked for after the release, as on Windows") << false;
}

// A right drag of (40, 30) held for 5001 ms, with the context-menu event sent right after the
// press or after the release. Every menu it causes is recorded by the closer.
void tst_FloatWigdet::rightReleaseComesBeforeMenu()
{
    QFETCH(bool, menuOnPress);

    // Notes what had happened by the time a menu came up, and closes it.
    int menus = 0;
    bool dialogAtMenu = false;
    QByteArray savedAtMenu;
    QTimer closer;
    // A QTimer fires only while an event loop runs, and the mouse events here are sent without
    // one. So the closer can fire only inside a menu's own loop, and what it records is the state
    // at the moment the menu is up.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            ++menus;
            dialogAtMenu = theUrlInputDialog->isVisible();
            main->flushWindowState();
            savedAtMenu = readFile("config.dat");
            menu->close();
        }
    });
    closer.start(5);

    const QPoint press(510, 415);
    const QPoint drag(40, 30);
    auto askForMenu = [&](const QPoint &at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, button->mapFromGlobal(at), at);
        QApplication::sendEvent(button, &event);
    };
    mouse(button, QEvent::MouseButtonPress, Qt::RightButton, press);
    if (menuOnPress)
        askForMenu(press);
    mouse(button, QEvent::MouseMove, Qt::RightButton, press + drag);
    // One millisecond past the long-press threshold.
    now += 5001;
    mouse(button, QEvent::MouseButtonRelease, Qt::RightButton, press + drag);
    if (!menuOnPress)
        askForMenu(press + drag);
    // Stopped so that a later popup cannot be counted.
    closer.stop();

    // The drag, the long press and the save all happen, and the menu comes once, after them.
    QCOMPARE(menus, 1);
    QCOMPARE(button->pos(), QPoint(500, 400) + drag);
    QVERIFY(dialogAtMenu);
    // The window state had already been written to disk by the time the menu came up.
    QCOMPARE(savedAtMenu, stateOf(main.data(), button));
}

// keyCode as the page's keydown handler reports it: 27 for Escape and 65 for A.
void tst_FloatWigdet::keysReachThePage_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("keyCode");
    QTest::newRow("escape") << int(Qt::Key_Escape) << "27";
    QTest::newRow("letter") << int(Qt::Key_A) << "65";
}

// The page writes each keydown's keyCode into its title. The title "none" shows the script is
// loaded before the key is sent. A key clicked on the floating button must then change the title
// of the main window's page.
void tst_FloatWigdet::keysReachThePage()
{
    QFETCH(int, key);
    QFETCH(QString, keyCode);

    WebPage *view = main->webView();
    QVERIFY(PageScript::showHtml(view, "<html><head><title>none</title><script>"
                                       "document.addEventListener('keydown', function (e) {"
                                       "  document.title = String(e.keyCode); });"
                                       "</script></head><body>keys</body></html>"));
    QTRY_COMPARE(view->title(), QString("none"));

    QTest::keyClick(button, Qt::Key(key));
    QTRY_COMPARE(view->title(), keyCode);
    // Escape does not close the button.
    QVERIFY(button->isVisible());
    QCOMPARE(button->result(), int(QDialog::Rejected));
}

// Row 0 uses the accessibility press action instead of a key.
void tst_FloatWigdet::pressedFromKeyboardOrScreenReader_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("screen reader's press") << 0;
}

void tst_FloatWigdet::pressedFromKeyboardOrScreenReader()
{
    QFETCH(int, key);
    QVERIFY(main->isHidden());
    if (key) {
        QTest::keyClick(button, Qt::Key(key));
    } else {
        // The button must present itself to assistive tools as a Button with the name 悬浮按钮, offer
        // a show-menu action, and show the main window when its press action is run.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), QString("悬浮按钮"));
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_VERIFY(main->isVisible());
}

// Three ways to ask for the menu without the pointer.
void tst_FloatWigdet::menuAtTheButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Shift+F10") << "shift+f10";
    QTest::newRow("Menu key") << "menu";
    QTest::newRow("screen reader's show menu") << "action";
}

void tst_FloatWigdet::menuAtTheButton()
{
    QFETCH(QString, how);
    // The pointer lies far from the button: a menu at the pointer would show it.
    QCursor::setPos(5, 5);
    QRect menuRect;
    // Fires after 50 ms inside the menu's loop, notes where the menu was placed and closes it.
    QTimer::singleShot(50, this, [&menuRect] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            menuRect = menu->geometry();
            menu->close();
        }
    });
    if (how == "shift+f10") {
        QTest::keyClick(button, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == "menu") {
        // A keyboard-reason event with a position inside the button; the menu is still expected at
        // the button's corner.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(30, 30));
        QApplication::sendEvent(button, &event);
    } else {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::showMenuAction());
    }
    QTRY_VERIFY(menuRect.isValid());
    // The menu's top-left lies on the button's bottom-left corner in global coordinates.
    QCOMPARE(menuRect.topLeft(), button->mapToGlobal(QPoint(0, button->height())));
}

// The zero-delay timer fires inside the menu's loop that the synchronous sendEvent starts. It
// records each entry's text, with "-" for a separator, and then activates the entry at index with
// Return. If no popup is up when it fires, texts stays empty and the caller's compare fails.
QStringList tst_FloatWigdet::pickFromMenu(int index)
{
    QStringList texts;
    QTimer::singleShot(0, this, [&texts, index] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        menu->setActiveAction(menu->actions().at(index));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint local(30, 30);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, button->mapToGlobal(local));
    QApplication::sendEvent(button, &event);
    return texts;
}

// Entry 0 toggles the main window, entry 1 opens the admin page, and the fourth entry, when
// present, hides the button to the tray.
void tst_FloatWigdet::contextMenu()
{
    // "隐藏到托盘" only where there is a tray to come back from: the end-to-end tests pick it
    // from a real tray; the offscreen platform here has none.
    QStringList entries{"显示/隐藏", "管理后台", "退出系统"};
    if (QSystemTrayIcon::isSystemTrayAvailable())
        entries << "隐藏到托盘";
    // Shown first, so the first pick of entry 0 hides it and the second shows it again.
    main->show();

    QCOMPARE(pickFromMenu(0), entries);
    QVERIFY(main->isHidden());
    QCOMPARE(pickFromMenu(0), entries);
    QVERIFY(main->isVisible());

    Browser browser;
    // Browser only records the URLs it is asked to open; cleanup removes the handler.
    QDesktopServices::setUrlHandler("http", &browser, "openUrl");
    QCOMPARE(pickFromMenu(1), entries);
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(Endpoints::adminPageUrl())});

    // The icon and the place are noted so the test can check that hiding keeps the same tray icon
    // and that the tray puts the button back where it was.
    QSystemTrayIcon *icon = main->tray()->icon();
    const QPoint place = button->pos();
    // Without a tray entry, hideToTray is called directly so that the same path is still tested.
    if (entries.size() == 4)
        QCOMPARE(pickFromMenu(3), entries);
    else
        button->hideToTray();
    QVERIFY(button->isHidden());
    QCOMPARE(main->tray()->icon(), icon);
    QVERIFY(icon->isVisible());
    // The tray brings it back where it was.
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(button->isVisible());
    QCOMPARE(button->pos(), place);
}

// Picks 退出系统 from inside a local loop. exec returns 0 only if the loops are exited with code 0;
// otherwise the 20-second timer ends the loop with 1. After that the tray icon, the main window
// and the button must all be hidden.
void tst_FloatWigdet::contextMenuExit()
{
    main->show();
    QEventLoop loop;
    QTimer::singleShot(0, this, [this] { pickFromMenu(2); });
    QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!main->tray()->icon()->isVisible());
    QVERIFY(main->isHidden());
    QVERIFY(button->isHidden());
}

QTEST_MAIN(tst_FloatWigdet)
#include "tst_floatwigdet.moc"
