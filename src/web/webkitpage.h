#pragma once

#include "web/webpage.h"

#include <QPointer>

class PopupWindow;
class QNetworkReply;
class QWebView;

// The page on QtWebKit: a QWebView, run on the GUI thread. Its links, new windows, downloads,
// dialogs and notifications behave as the client's browsing rules say.
class WebKitPage : public WebPage
{
    Q_OBJECT

public:
    // With popup, the page of a window the web application opens: it waits in that hidden
    // window for its first address, which decides whether the window is shown.
    explicit WebKitPage(QWidget *parent, PopupWindow *popup = nullptr);

    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl = QUrl()) override;
    void stop() override;
    QUrl url() const override;
    QString title() const override;
    void runJavaScript(const QString &script,
                       const std::function<void(const QVariant &)> &done = {}) override;
    void sendKey(QKeyEvent *event) override;
    QWidget *inputWidget() const override;
    void askToLeave(const std::function<void(bool)> &done) override;
    void unload(const std::function<void()> &done) override;
    void print(QPrinter *printer, const std::function<void(bool)> &done) override;
    void printFinished() override;
    void exitFullScreen() override;

public slots:
    void reload() override;

protected:
    void allowFullScreen(bool allowed) override;
    void applyZoomFactor(qreal factor) override;
    void findText(const QString &text, bool backward) override;
    void runContextAction(ContextMenu::Item item) override;
    bool hasInspector() const override { return true; }

private:
    class Page;

    // Decides a pending pop-up on its first address; true when the page may go there.
    bool decidePopup(const QUrl &url);
    void saveDownload(QNetworkReply *reply, bool interruptsLoad);

    QWebView *view;
    QPointer<PopupWindow> pendingPopup;
    // A download ends the frame load it came from as failed; that is not a failed page.
    bool loadBecameDownload = false;
    // Whether the page's beforeunload is asked for the client (and a question goes to the
    // user) or the page is being let go (and it goes unasked).
    enum class Leaving { No, Asking, Unloading } leaving = Leaving::No;
    bool closeGranted = false;
    // The client itself is starting a load of the page, which the engine decides on at once.
    bool ownLoad = false;
};
