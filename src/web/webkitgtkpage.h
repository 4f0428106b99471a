#pragma once

#include "web/webpage.h"

#include <QPointer>
#include <QStringList>

class GtkPlugView;
class PopupWindow;
class QTimer;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _GObject GObject;

// The page on WebKitGTK: a WebKitWebView, embedded from GTK (gtkplugview.cpp), whose page runs
// in a web process of its own and keeps its storage and cookies in the client's data
// directory. Its links, new windows, downloads, dialogs and notifications behave as the
// client's browsing rules say.
class WebKitGtkPage : public WebPage
{
    Q_OBJECT

public:
    // With popup, the page of a window the web application opens: it waits in that hidden
    // window until the engine says it is ready to show, and opener is the view that opened it.
    WebKitGtkPage(QWidget *parent, PopupWindow *popup = nullptr, WebKitWebView *opener = nullptr);
    ~WebKitGtkPage() override;

    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl = QUrl()) override;
    void stop() override;
    QUrl url() const override;
    QString title() const override;
    void runJavaScript(const QString &script,
                       const std::function<void(const QVariant &)> &done = {}) override;
    void sendKey(QKeyEvent *event) override;
    QWidget *inputWidget() const override;
    void setCovered(bool covered) override;
    void askToLeave(const std::function<void(bool)> &done) override;
    void unload(const std::function<void()> &done) override;
    void print(QPrinter *printer, const std::function<void(bool)> &done) override;
    void printFinished() override;
    void exitFullScreen() override;

protected:
    void allowFullScreen(bool allowed) override;
    void applyZoomFactor(qreal factor) override;
    void findText(const QString &text, bool backward) override;
    void runContextAction(ContextMenu::Item item) override;

public slots:
    void reload() override;

signals:
    // A loaded page was looked for on the screen: drawn, or still not there after one more try.
    void paintChecked(bool drawn);

protected:
    void showEvent(QShowEvent *event) override;
    // Files dragged onto the page from any program reach Qt's window, never the engine's own
    // drop target inside the plug: the page gets the drag events a browser gives it from here.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Gives the page a drag event of type at the point pos of this widget; a drop carries the
    // dragged files, and reaches the page only where it takes them, as in a browser.
    void dispatchDrag(const char *type, const QPoint &pos);
    struct Signals;
    friend struct Signals;

    void loadChanged(int event);
    void loadFailed(bool cancelled);
    void processEnded(bool byClient);
    // A pop-up opened only for a download closes.
    void closeIfOnlyDownload();
    // Asks the web process a question that takes it no time to answer, unless one is open; a
    // process that leaves it open for the unresponsive limit is ended.
    void askProcess();
    // Whether a navigation the engine asks about is the one the client itself started (load,
    // reload, setHtml, unload), which no rule of the page's applies to; it counts only once.
    bool isOwnLoad(const QUrl &target);
    void answerLeave(bool mayGo);
    // The local files of the drag over the page, kept from its start: another program's data
    // may be gone by the time of the drop.
    QStringList dragged;
    // Looks, once a loaded page shows uncovered, whether the screen shows it.
    void schedulePaintCheck();
    void checkPaint();
    void comparePaint(const QImage &page);

    WebKitWebView *view;
    // The image under the pointer when the context menu opened, and the engine's action that
    // copies it.
    QUrl imageShown;
    GObject *copyImage = nullptr;
    // What tells a page that may not fill the screen so.
    WebKitUserScript *refuseFullScreen;
    GtkPlugView *plugView;
    QPointer<PopupWindow> pendingPopup;
    // The page of a pop-up, which may close its window.
    const bool isPopup;
    QTimer *watchdog;
    // Waits from the moment a loaded page shows until its window is looked at.
    QTimer *paintTimer;
    // The page loaded last is still to be looked for on the screen.
    bool paintDue = false;
    // The window was drawn anew once already for the page loaded last.
    bool paintRetried = false;
    // Counts the loads, so that a look at an earlier page's snapshot is dropped.
    quint64 paintLoad = 0;
    bool covered = false;
    const int limitMs;
    // The question put to the web process that it has not answered yet; 0 while it owes none.
    quint64 owing = 0;
    qint64 askedAt = 0;
    // A load is under way: started and not yet reported finished.
    bool loading = false;
    // The end of the load under way was reported already (a failure, or stop()).
    bool endReported = false;
    // The client ended the web process because it stopped answering.
    bool endedHung = false;
    // The text the find bar looks for, and which of its matches shows (from 1).
    QString findShown;
    int findAt = 0;
    // Proxy questions of this page, so that a repeated one reads as a turned-down answer.
    int proxyQuestions = 0;
    // The address of the load the client started last, until the engine asks about it.
    QUrl ownTarget;
    // The address of the load the client started last, which the page may show whatever it is.
    QUrl ownShown;
    // Whether the page's beforeunload is asked for the client (and a question goes to the
    // user) or the page is being let go (and it goes unasked).
    enum class Leaving { No, Asking, Unloading } leaving = Leaving::No;
    // The answer to the question asked, once the engine gives it.
    std::function<void(bool)> leaveAnswer;
};
