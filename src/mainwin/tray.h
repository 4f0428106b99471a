#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class MainWin;
class QAction;
class QMenu;

// The program's icon in the system tray and its menu: show the floating button, show the main
// window, open the company home page, print the page, check for a new version, show the
// version dialog, clear the pages' permissions, exit.
// A click on the icon brings back a hidden main window; a double click shows the floating
// button.
class Tray : public QObject
{
    Q_OBJECT

public:
    // The main window owns the tray and the menu's actions, as it owns its other actions.
    explicit Tray(MainWin *mainWindow);
    ~Tray() override;

    // First call puts the icon in the tray; later calls pop its balloon to tell the user
    // where the program went.
    void show();
    // Takes the icon out of the tray at once.
    void remove();

    // Pops a balloon from the icon; clicked runs if the user clicks this balloon rather than a
    // later one. Nothing shows while the icon is not in a tray.
    void showBalloon(const QString &title, const QString &text,
                     const std::function<void()> &clicked = {});

    // The unread count of the page's title, as a badge on the icon and in its tool tip; 0
    // takes them away.
    void setUnreadCount(int count);
    int unreadCount() const { return unread; }

    QSystemTrayIcon *icon() const { return trayIcon; }
    QMenu *menu() const { return trayMenu; }
    // The "软件升级" entry, whose icon marks a newer version.
    QAction *updateEntry() const { return updateAction; }

    void showFloatWidget();
    void openHomePage();
    // Centres the version dialog on the primary screen and runs it.
    void showVersionDialog();

private slots:
    void iconIsActived(QSystemTrayIcon::ActivationReason reason);

private:
    void createTrayMenu();
    void showUnreadCount();
    void nameBalloonButtons();

    MainWin *window;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QAction *floatAction = nullptr;
    QAction *mainWinAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *versionAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *printAction = nullptr;
    QAction *updateAction = nullptr;
    int unread = 0;
    QAction *permissionsAction = nullptr;
    // What a click on the balloon shown last does.
    std::function<void()> balloonClicked;
};
