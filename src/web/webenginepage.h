#pragma once

#include "web/webpage.h"

#include <QPointer>

#include <memory>

class PopupWindow;
class QElapsedTimer;
class QWebEngineView;

// The page on Qt WebEngine: a QWebEngineView whose page runs in a renderer process of its own
// and keeps its storage in the client's persistent profile. Its links, new windows, downloads,
// dialogs and notifications behave as the client's browsing rules say.
class WebEnginePage : public WebPage
{
    Q_OBJECT

public:
    // With popup, the page of a window the web application opens: it waits in that hidden
    // window for its first address, which decides whether the window is shown.
    explicit WebEnginePage(QWidget *parent, PopupWindow *popup = nullptr);
    ~WebEnginePage() override;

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

    // Asks the renderer a question that takes it no time to answer, unless one is open; a
    // renderer that leaves it open for the unresponsive limit is ended.
    void askRenderer();
    void checkAnswer();

    QWebEngineView *view;
    const int limitMs;
    // Runs from the first question the renderer has not answered yet, and is invalid while it
    // owes none. Shared with the answers still on their way, which may come after the page is
    // gone.
    std::shared_ptr<QElapsedTimer> owing;
    QPointer<PopupWindow> pendingPopup;
    // A load is under way: started and not yet finished.
    bool loading = false;
    // stop() has reported the end of a load whose own end the engine reports later.
    bool stopReported = false;
    // Whether the page's beforeunload is asked for the client (and a question goes to the
    // user) or the page is being let go (and it goes unasked).
    enum class Leaving { No, Asking, Unloading } leaving = Leaving::No;
    // The answer to the question asked, once the engine gives it.
    std::function<void(bool)> leaveAnswer;
    void answerLeave(bool mayGo);
};
