#pragma once

#include "web/webpage.h"

#include <QPointer>

class GtkPlugView;
class PopupWindow;
class QTimer;
typedef struct _WebKitWebView WebKitWebView;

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

protected:
    void applyZoomFactor(qreal factor) override;
    void findText(const QString &text, bool backward) override;
    void runContextAction(ContextMenu::Item item) override;

public slots:
    void reload() override;

private:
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

    WebKitWebView *view;
    GtkPlugView *plugView;
    QPointer<PopupWindow> pendingPopup;
    QTimer *watchdog;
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
    // Proxy questions of this page, so that a repeated one reads as a turned-down answer.
    int proxyQuestions = 0;
};
