#pragma once

#include "core/windowstatewriter.h"
#include "dialogs/framelesschrome.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>

namespace Ui
{
class MainWin;
}

class QMovie;
class QShortcut;
class QTimer;
class QNetworkReply;
class WebPage;
class Tray;

// The frameless main window: a title bar with logo and close button above the web view,
// laid out by hand for any size of at least 770 x 530, dragged by its title bar and
// resized at its border strips. It owns the tray icon with its menu.
class MainWin : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWin(QWidget *parent = nullptr);
    ~MainWin() override;

    // Sets the window rectangle and lays out the children; a rectangle below the minimum
    // size is ignored.
    void applyGeometry(const QRect &rect);

    // Classifies a global cursor position into a border region and shows its cursor.
    void updateResizeRegion(const QPoint &globalPos);

    int resizeRegion() const { return region; }
    QPoint mainDragOffset() const { return dragOffset; }

    // The current page; a retry replaces it.
    WebPage *webView() const { return page; }

    // Hands a key to the page; keys typed into the page itself never come here.
    void keyPressEvent(QKeyEvent *event) override;

    // Loads any address into the current page under the loading cover, with the same
    // time-out as the start page, and brings back a hidden main window.
    void loadUrl(const QString &address);

    // How long a page may take before the failure notice shows; 30 s unless a test
    // shortens it. Applies to load cycles started afterwards.
    static void setLoadTimeout(int ms);
    static int loadTimeout();
    QTimer *loadTimer() const { return refreshTimer; }

    // First call puts the icon in the tray; later calls pop its balloon to tell the user
    // where the program went.
    void showTrayIcon();
    Tray *tray() const { return trayPart; }

    // Shows the window; a visible one is hidden and shown again to bring it to the front.
    void showMainWindow();
    void openAdminPage();
    // Prints the page, through the print dialog, over the window brought back first.
    void printPage();

    // The user's exit: each page may object to being left, which asks the user, who may keep
    // the client running; otherwise the pages are let go (quitUnasked) and the program ends.
    void exitApp();
    // Ends the program without a person to ask (a logout, an update's installer): every page
    // runs its pagehide and unload, for at most about 2 s, then the icon leaves the tray, every
    // window closes and the event loop quits.
    void quitUnasked();

    // The floating button, whose place the window-state file keeps and which the tray shows;
    // the button makes itself known when it is made.
    void setFloatingButton(QWidget *button) { floatButton = button; }
    QWidget *floatingButton() const { return floatButton; }

    // While a forced update downloads (hold), a page still loading stops under its cover: the
    // user cannot use it before the update, and on a small machine its load slows the
    // download. Should the download end without its installer, the page loads again.
    void holdPageForUpdate(bool hold);

    // Rewrites the window-state file from the live main window and floating button. The write
    // itself happens on a thread of its own.
    void saveWindowState();
    // Returns once the last state saved is in the file.
    void flushWindowState() { stateWriter.flush(); }

signals:
    void webview_reload();

private slots:
    void on_WebDialog_destroyed();
    void on_closeButton_clicked();
    void on_refreshButton_clicked();
    void load_finished(bool status);
    void refresh_timeout();
    // The page's renderer ended or hung: the notice shows, whatever the load had reached.
    void page_crashed();
    // The window's title, and the tray's unread count, follow the page's title.
    void page_title_changed();
    void load_progress(int progress);
    void finishedSlot(QNetworkReply *reply);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Only while the page fills the screen: the page follows the window's size.
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts a new page at the given place under the overlay, wired to the load cycle, and
    // stops and frees the one it replaces.
    void setUpWebView(const QRect &geometry);
    // Moves the keyboard between the page and "重试" as the failure notice comes and goes.
    void keyboardToWhatShows();
    // The window's pixels in global coordinates, both corners inclusive.
    QRect globalFrame() const;
    // The last step of every exit: the tray icon goes, every window closes, the loop quits.
    void finishExit();
    // The page fills the screen (on), the title bar and borders hidden; off brings the window
    // back as it was, rectangle included. Always granted.
    bool setPageFullScreen(bool on);

    Ui::MainWin *ui;
    WebPage *page = nullptr;
    int region = RegionNone;
    QPoint dragOffset;

    QMovie *loadingMovie = nullptr;
    QTimer *refreshTimer = nullptr;
    Tray *trayPart = nullptr;
    QPointer<QWidget> floatButton;
    // How far the program has come towards its end.
    enum class Exit { Running, Asking, Unloading, Ended } exitState = Exit::Running;
    // A quit without asking came while the pages were being asked.
    bool unaskedWanted = false;
    // The page's load was stopped for a forced update and is to start again if it fails.
    bool pageHeld = false;
    // The page fills the screen; the window's rectangle before it did.
    bool pageFullScreen = false;
    QRect rectBeforeFullScreen;
    QShortcut *leaveFullScreen = nullptr;
    // Off the GUI thread: a release must not wait for the disk.
    WindowStateWriter stateWriter;
};
