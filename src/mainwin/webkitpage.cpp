#include "mainwin/webkitpage.h"

#include <QKeyEvent>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

QString WebPage::engineName()
{
    return QStringLiteral("webkit");
}

void WebPage::setUpStorage(QObject *, const QString &directory)
{
    // WebKit fixes a page's local storage path when the page is made; storage enabled any
    // later would stay in memory and be lost at exit.
    QWebSettings::enablePersistentStorage(directory);
    QWebSettings::globalSettings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
}

WebPage *WebPage::create(QWidget *parent)
{
    return new WebKitPage(parent);
}

WebKitPage::WebKitPage(QWidget *parent) : WebPage(parent), view(new QWebView(this))
{
    setView(view);
    view->settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The page may not close the window it lives in. QtWebKit stops a load that calls
    // window.close(), which looks like a failed load, and then closes the view; so the page
    // gets a window.close() that does nothing, before any of its own scripts runs.
    QWebFrame *frame = view->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [frame] {
        frame->evaluateJavaScript(QStringLiteral(
            "Object.defineProperty(window, 'close', {value: function () {}, writable: false, "
            "configurable: false});"));
    });
    disconnect(view->page(), &QWebPage::windowCloseRequested, view, nullptr);

    connect(view, &QWebView::loadStarted, this, &WebPage::loadStarted);
    connect(view, &QWebView::loadProgress, this, &WebPage::loadProgress);
    connect(view, &QWebView::loadFinished, this, &WebPage::loadFinished);
    connect(view, &QWebView::titleChanged, this, &WebPage::titleChanged);
    connect(view, &QWebView::urlChanged, this, &WebPage::urlChanged);
}

void WebKitPage::load(const QUrl &url)
{
    view->load(url);
}

void WebKitPage::setHtml(const QString &html, const QUrl &baseUrl)
{
    view->setHtml(html, baseUrl);
}

void WebKitPage::stop()
{
    view->stop();
}

void WebKitPage::reload()
{
    view->reload();
}

QUrl WebKitPage::url() const
{
    return view->url();
}

QString WebKitPage::title() const
{
    return view->title();
}

void WebKitPage::runJavaScript(const QString &script,
                               const std::function<void(const QVariant &)> &done)
{
    const QVariant result = view->page()->mainFrame()->evaluateJavaScript(script);
    if (done)
        done(result);
}

void WebKitPage::sendKey(QKeyEvent *event)
{
    // Straight to the view's handler: sent through the application, a key the page leaves
    // would travel up to the window that is handing it over.
    static_cast<QObject *>(view)->event(event);
}

QWidget *WebKitPage::inputWidget() const
{
    return view;
}
