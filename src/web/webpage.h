#pragma once

#include "web/contextmenu.h"

#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

class FindBar;
class QKeyEvent;
class QPrinter;

// The page: the web view of the main window, whatever web engine the build links. It is the
// only way the rest of the client reaches the engine; each engine has one implementation
// (webkitpage.cpp, webenginepage.cpp, webkitgtkpage.cpp) and the build compiles only the one it
// links, so nothing outside those files includes an engine header.
//
// The page is a plain widget that holds the engine's own view and fills it. It keeps to itself
// every key the engine's view leaves unused, so a key typed into the page never travels on to
// the main window, which would hand it to the page a second time.
//
// To add a capability: declare it here (a virtual function, or a signal the engine emits) and
// implement it in every engine file. Whatever differs between the engines stays in those files.
class WebPage : public QWidget
{
    Q_OBJECT

public:
    // The build's engine: "webkit", "webengine" or "webkitgtk".
    static QString engineName();

    // Once per process, before the application object: what the engine needs of the process
    // before Qt starts. WebKitGTK starts its own toolkit, GTK, there; the others need nothing.
    // A page made without it starts what it can itself.
    static void prepareProcess(int *argc, char ***argv);

    // Once per run, before the first page is made: switches scripts on and keeps web storage
    // (local storage, databases) across runs in the directory given. Engine state that must
    // outlive every page is given owner as its parent, so it goes after the pages of a main
    // window that is deleted: make owner the window the pages live in.
    static void setUpStorage(QObject *owner, const QString &directory);

    // A new page of the build's engine, empty, as a child of parent.
    static WebPage *create(QWidget *parent);

    // How long a page may go without answering before it counts as hung and is ended, which
    // crashed() reports: 10 s unless a test shortens it. Applies to pages made afterwards.
    // Only an engine that runs the page in a process of its own can end it: QtWebKit runs the
    // page's scripts on the GUI thread, and a script that never ends stops the client too.
    static void setUnresponsiveLimit(int ms);
    static int unresponsiveLimit();

    ~WebPage() override;

    // Starts loading an address; loadFinished reports the end.
    virtual void load(const QUrl &url) = 0;
    // Shows the given markup as if loaded from baseUrl; loadFinished reports the end.
    virtual void setHtml(const QString &html, const QUrl &baseUrl = QUrl()) = 0;
    // Stops loading and any further network activity of the page. A load under way reports
    // its end, loadFinished(false), before stop returns.
    virtual void stop() = 0;

    // The address of the page shown, and its title.
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;

    // Runs a script in the page's main frame and hands its result to done, right away with
    // QtWebKit, later from the event loop with Qt WebEngine.
    virtual void runJavaScript(const QString &script,
                               const std::function<void(const QVariant &)> &done = {}) = 0;

    // Delivers a key typed somewhere else in the client (the main window, the floating button)
    // to the page, exactly once.
    virtual void sendKey(QKeyEvent *event) = 0;

    // The widget that takes the keyboard focus and the input of the page.
    virtual QWidget *inputWidget() const = 0;

    // A widget beside the page covers it whole (the loading cover, the failure notice), or no
    // longer does. An engine that paints the page in a native window of its own, which would
    // show above any such widget, takes that window away meanwhile; the others need nothing.
    virtual void setCovered(bool covered);
    // Asks the page whether it may be left, as a browser does before it closes a tab: the page
    // runs its beforeunload, and when it objects the user is asked (PageLeave::askUser). done
    // gets true when the page may go, once, perhaps before this returns; an engine that never
    // answers is left to the caller's time limit. The page itself stays as it is.
    virtual void askToLeave(const std::function<void(bool)> &done) = 0;
    // Lets the page go without asking anyone: it leaves for an empty page, and its pagehide and
    // unload run as it goes. done runs once the empty page is there.
    virtual void unload(const std::function<void()> &done) = 0;

    // Prints the page on printer, which lives until done runs with whether it printed.
    virtual void print(QPrinter *printer, const std::function<void(bool)> &done) = 0;
    // Tells the page that its printing is over, printed or not: its afterprint runs now, and
    // never earlier.
    virtual void printFinished() = 0;

    // Decides whether the page may fill the screen (on) and when it stops: the window the page
    // lives in fills the screen for it and answers true once it does. Without one, as in a
    // pop-up, a page's request is refused and the page is told so.
    void setFullScreenHandler(const std::function<bool(bool on)> &handler);
    // Ends the page's full screen, as the page's own exitFullscreen() does.
    virtual void exitFullScreen() = 0;

    // Zoom in percent, one of the browser steps. Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl with
    // the wheel change it; each host's level is kept in the client's site memory and comes
    // back with the host. It multiplies the screen's scale, whatever that is.
    int zoom() const { return zoomLevel; }
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();

    // Ctrl+F opens it; F3 and Shift+F3 go to the next and previous match.
    FindBar *findBar() const { return finder; }

    // Opens the context menu for what the engine found under the pointer, at globalPos, and
    // does what the user chooses; nothing opens where there is nothing to offer. Called by
    // the engine files when the page has not handled the contextmenu event itself.
    void showContextMenu(const ContextMenu::Target &target, const QPoint &globalPos);

public slots:
    virtual void reload() = 0;

signals:
    void loadStarted();
    void loadProgress(int progress);
    // The load of the page ended, well or not; a stopped load may report either.
    void loadFinished(bool ok);
    void titleChanged(const QString &title);
    void urlChanged(const QUrl &url);
    // The page asked to close its window (window.close()); only a pop-up's page asks.
    void closeRequested();
    // The page is to be printed: its script called window.print(), or Ctrl+P was typed in it.
    // The page's own printing (PagePrinter) answers it.
    void printRequested();
    // The page is gone for good: its renderer process crashed, ran out of memory or was
    // killed, or it stopped answering for the unresponsive limit and was ended for that.
    void crashed();

protected:
    explicit WebPage(QWidget *parent);

    // The engine's part of zoom: the factor over the page's natural size (1.0 is 100 %).
    virtual void applyZoomFactor(qreal factor) = 0;
    // The engine's part of finding: marks every match of text and shows the one after (or
    // before) the match shown, then reports it with foundText; an empty text clears the marks.
    virtual void findText(const QString &text, bool backward) = 0;
    // What findText found: current and total are -1 where the engine does not count.
    void foundText(bool found, int current = -1, int total = -1);
    // The engine's part of the context menu: the items that act on the page itself.
    virtual void runContextAction(ContextMenu::Item item) = 0;
    // Whether the engine has an inspector to open.
    virtual bool hasInspector() const { return false; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Keys the engine's view did not take end here, whether it had the focus or sendKey gave
    // them; only the page gets keys, so there is nobody else to hand them to.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

    // Makes view the page's content, filling it. The user's clicks and keys in it, and in
    // whatever widgets the engine puts inside it, count as gestures of the user.
    void setView(QWidget *view);
    // A click or key of the user's in the page that Qt never saw, as in a page drawn by another
    // toolkit: it counts as a gesture all the same.
    void userGesture();

    // The engine asks for the page: to fill the screen (on) or to stop. True when granted;
    // stopping is always granted.
    bool fullScreenWanted(bool on);
    // Whether the engine lets the page ask to fill the screen at all: only while a handler
    // can grant it. Refused by the engine, the page is told at once that it is not full screen.
    virtual void allowFullScreen(bool allowed) = 0;

private:
    std::function<bool(bool)> fullScreenHandler;

    void watchInput(QWidget *widget);
    // The level kept for the host shown now.
    void restoreZoom();
    void placeFindBar();

    int zoomLevel = 100;
    FindBar *finder = nullptr;
};
