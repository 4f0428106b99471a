#include "core/endpoints.h"
#include "core/globals.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "support/browser.h"
#include "support/windowpointers.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

namespace
{
// Notes the hide and show events of a window, and whether the tray icon was still up when
// the window was asked to close.
class Recorder : public QObject
{
public:
    Recorder(QWidget *watched, MainWin *main) : main(main) { watched->installEventFilter(this); }

    QStringList events;
    int closes = 0;
    bool iconVisibleAtClose = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            events << "hide";
        else if (event->type() == QEvent::Show)
            events << "show";
        else if (event->type() == QEvent::Close) {
            ++closes;
            iconVisibleAtClose = main->tray()->icon()->isVisible();
        }
        return false;
    }

private:
    MainWin *main;
};
} // namespace

class tst_Tray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuEntries();
    void menuActions();
    void activation_data();
    void activation();
    void secondCallKeepsOneIcon();
    void balloonOnRealTray();
    // Quits the event loop for good, so it runs last.
    void exitRemovesIconBeforeWindowsClose();

private:
    QScopedPointer<MainWin> main;
};

void tst_Tray::init()
{
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    theFloatWidget = new FloatWigdet(main.data());
}

void tst_Tray::cleanup()
{
    QDesktopServices::unsetUrlHandler("http");
    main.reset();
    clearWindowPointers();
    Endpoints::clearOverrides();
}

void tst_Tray::menuEntries()
{
    QMenu *menu = main->tray()->menu();
    QVERIFY(menu);
    QCOMPARE(main->tray()->icon()->contextMenu(), menu);
    QVERIFY(!menu->parent());

    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 9);
    const QStringList texts{"显示浮窗", "主窗口",   "关于我们",     "打印",    "",
                            "软件升级", "版本信息", "清除网站权限", "退出系统"};
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), i == 4);
        QCOMPARE(actions[i]->text(), texts[i]);
        if (i != 4)
            QCOMPARE(actions[i]->parent(), main.data());
    }
}

void tst_Tray::menuActions()
{
    QList<QAction *> actions = main->tray()->menu()->actions();
    Recorder recorder(main.data(), main.data());

    actions[0]->trigger();
    QVERIFY(theFloatWidget->isVisible());

    actions[1]->trigger();
    QVERIFY(main->isVisible());
    // Already visible: hidden and shown again, which brings it to the front.
    actions[1]->trigger();
    QCOMPARE(recorder.events, QStringList({"show", "hide", "show"}));

    Browser browser;
    QDesktopServices::setUrlHandler("http", &browser, "openUrl");
    actions[2]->trigger();
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(Endpoints::homePageUrl())});
    main->openAdminPage();
    QCOMPARE(browser.opened.last(), QUrl(Endpoints::adminPageUrl()));
}

void tst_Tray::activation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("mainShown");
    QTest::addColumn<QStringList>("mainEvents");
    QTest::addColumn<bool>("floatShown");

    QTest::newRow("click on a hidden window shows it")
        << int(QSystemTrayIcon::Trigger) << false << QStringList{"show"} << false;
    QTest::newRow("click on a visible window leaves it alone")
        << int(QSystemTrayIcon::Trigger) << true << QStringList{} << false;
    QTest::newRow("double click shows the floating button")
        << int(QSystemTrayIcon::DoubleClick) << false << QStringList{} << true;
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << false << QStringList{} << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false << QStringList{}
                                  << false;
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false << QStringList{} << false;
}

void tst_Tray::activation()
{
    QFETCH(int, reason);
    QFETCH(bool, mainShown);
    QFETCH(QStringList, mainEvents);
    QFETCH(bool, floatShown);

    if (mainShown)
        main->show();
    Recorder recorder(main.data(), main.data());
    const QPoint floatPos(123, 45);
    theFloatWidget->move(floatPos);

    emit main->tray()->icon()->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(recorder.events, mainEvents);
    QCOMPARE(main->isVisible(), mainShown || !mainEvents.isEmpty());
    QCOMPARE(theFloatWidget->isVisible(), floatShown);
    QCOMPARE(theFloatWidget->pos(), floatPos);
}

void tst_Tray::secondCallKeepsOneIcon()
{
    QSystemTrayIcon *icon = main->tray()->icon();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QString("Tarnix为您服务！"));

    main->showTrayIcon();
    QCOMPARE(main->tray()->icon(), icon);
    QVERIFY(icon->isVisible());
}

void tst_Tray::balloonOnRealTray()
{
    if (qEnvironmentVariableIsSet("TARNIX_TRAY_CHILD") ||
        QSystemTrayIcon::isSystemTrayAvailable()) {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
        QSystemTrayIcon *icon = main->tray()->icon();
        // The icon is docked in the tray.
        QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty(), 20000);

        main->showTrayIcon();
        QCOMPARE(main->tray()->icon(), icon);
        QWidget *balloon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QBalloonTip")
                        balloon = w;
                return balloon != nullptr;
            }(),
            20000);
        QStringList texts;
        for (QLabel *label : balloon->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains("Tarnix"), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains("点这里可以查看我哦~"), qPrintable(texts.join('|')));

        // A click runs what the balloon shown last asked for, once; the program's own
        // balloon asks for nothing.
        int clicks = 0;
        main->tray()->showBalloon("下载完成", "report.pdf", [&] { ++clicks; });
        emit icon->messageClicked();
        emit icon->messageClicked();
        QCOMPARE(clicks, 1);
        main->tray()->showBalloon("下载完成", "a.pdf", [&] { ++clicks; });
        main->showTrayIcon();
        emit icon->messageClicked();
        QCOMPARE(clicks, 1);
        return;
    }

    // Run this test again in a process of its own on an X server with a tray.
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (xvfb.isEmpty() || trayer.isEmpty())
        QSKIP("needs a system tray: xvfb-run and trayer are not installed");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNIX_TRAY_CHILD", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb, {"-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
                       "trayer >/dev/null 2>&1 & exec \"$0\" balloonOnRealTray",
                       QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
}

void tst_Tray::exitRemovesIconBeforeWindowsClose()
{
    main->show();
    theFloatWidget->show();
    Recorder recorder(main.data(), main.data());

    QEventLoop loop;
    QAction *exitAction = main->tray()->menu()->actions().last();
    QTimer::singleShot(0, exitAction, &QAction::trigger);
    QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);

    QCOMPARE(recorder.closes, 1);
    QVERIFY(!recorder.iconVisibleAtClose);
    QVERIFY(!main->tray()->icon()->isVisible());
    QVERIFY(main->isHidden());
    QVERIFY(theFloatWidget->isHidden());
}

QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
