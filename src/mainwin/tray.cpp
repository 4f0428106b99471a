#include "mainwin/tray.h"

#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/versiondialog.h"
#include "mainwin/mainwin.h"
#include "mainwin/unreadbadge.h"
#include "update/versioncheck.h"
#include "web/browsing.h"
#include "web/permissions.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QUrl>

#include <utility>

Tray::Tray(MainWin *mainWindow) : QObject(mainWindow), window(mainWindow)
{
    createTrayMenu();
}

Tray::~Tray()
{
    // Icon and menu have no parent: a menu owned by a widget would be a child window of it.
    delete trayIcon;
    delete trayMenu;
}

void Tray::createTrayMenu()
{
    trayMenu = new QMenu();
    trayMenu->setTitle(tr("Tarnix"));
    trayMenu->setAccessibleName(tr("托盘菜单"));
    floatAction = new QAction(window);
    mainWinAction = new QAction(window);
    aboutAction = new QAction(window);
    versionAction = new QAction(window);
    exitAction = new QAction(window);
    updateAction = new QAction(window);
    printAction = new QAction(window);
    permissionsAction = new QAction(window);

    updateAction->setIcon(QIcon(QStringLiteral(":/skin/skin/none.png")));

    floatAction->setText(tr("显示浮窗"));
    mainWinAction->setText(tr("主窗口"));
    aboutAction->setText(tr("关于我们"));
    printAction->setText(tr("打印"));
    updateAction->setText(tr("软件升级"));
    versionAction->setText(tr("版本信息"));
    permissionsAction->setText(tr("清除网站权限"));
    exitAction->setText(tr("退出系统"));

    trayMenu->addAction(floatAction);
    trayMenu->addAction(mainWinAction);
    trayMenu->addAction(aboutAction);
    trayMenu->addAction(printAction);
    trayMenu->addSeparator();
    trayMenu->addAction(updateAction);
    trayMenu->addAction(versionAction);
    trayMenu->addAction(permissionsAction);
    trayMenu->addAction(exitAction);

    connect(floatAction, &QAction::triggered, this, &Tray::showFloatWidget);
    connect(mainWinAction, &QAction::triggered, window, &MainWin::showMainWindow);
    connect(aboutAction, &QAction::triggered, this, &Tray::openHomePage);
    connect(exitAction, &QAction::triggered, window, &MainWin::exitApp);
    connect(printAction, &QAction::triggered, window, &MainWin::printPage);
    connect(updateAction, &QAction::triggered, this, manualCheckVersion);
    connect(versionAction, &QAction::triggered, this, &Tray::showVersionDialog);
    // The pages ask again for camera, microphone, location and clipboard.
    connect(permissionsAction, &QAction::triggered, this, [] {
        if (Browsing *browsing = Browsing::current())
            browsing->permissions()->forgetAnswers();
    });
}

void Tray::show()
{
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon();
        showUnreadCount();
        trayIcon->setContextMenu(trayMenu);
        connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
                SLOT(iconIsActived(QSystemTrayIcon::ActivationReason)));
        connect(trayIcon, &QSystemTrayIcon::messageClicked, this, [this] {
            // Taken first: what it runs may pop the next balloon.
            const std::function<void()> clicked = std::exchange(balloonClicked, nullptr);
            if (clicked)
                clicked();
        });
        trayIcon->setVisible(true);
        return;
    }
    showBalloon(tr("Tarnix"), tr("点这里可以查看我哦~"));
}

void Tray::setUnreadCount(int count)
{
    if (count == unread)
        return;
    unread = count;
    showUnreadCount();
}

void Tray::showUnreadCount()
{
    if (!trayIcon)
        return;
    const QIcon plain(QStringLiteral(":/icon/skin/trayico.ico"));
    const QString badge = UnreadBadge::text(unread);
    trayIcon->setIcon(UnreadBadge::draw(plain, unread));
    trayIcon->setToolTip(badge.isEmpty() ? tr("Tarnix为您服务！")
                                         : tr("Tarnix为您服务！（%1 条未读）").arg(badge));
}

void Tray::showBalloon(const QString &title, const QString &text,
                       const std::function<void()> &clicked)
{
    if (!trayIcon || !trayIcon->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    balloonClicked = clicked;
    trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    nameBalloonButtons();
}

void Tray::nameBalloonButtons()
{
    // Where Qt draws the balloon itself, its close button comes without a name.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->inherits("QBalloonTip"))
            continue;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if (button->accessibleName().isEmpty() && button->text().isEmpty())
                button->setAccessibleName(tr("关闭"));
        }
    }
}

void Tray::remove()
{
    if (trayIcon)
        trayIcon->setVisible(false);
}

void Tray::iconIsActived(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        showFloatWidget();
        break;
    case QSystemTrayIcon::Trigger:
        // Only brings back a hidden window; a visible one is not raised.
        if (window->isHidden())
            window->show();
        break;
    default:
        break;
    }
}

void Tray::showFloatWidget()
{
    if (QWidget *button = window->floatingButton())
        button->show();
}

void Tray::openHomePage()
{
    QDesktopServices::openUrl(QUrl(Endpoints::homePageUrl(), QUrl::TolerantMode));
}

void Tray::showVersionDialog()
{
    if (theVersionDialog)
        theVersionDialog->showCentred();
}
