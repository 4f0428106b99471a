#include "mainwin/webenginepage.h"

#include "app/platform.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace
{
// The client's one persistent profile, made by setUpStorage; pages made before it, as in some
// tests, use the engine's default profile, which keeps nothing on disk.
QPointer<QWebEngineProfile> theProfile;

// Chromium's sandbox cannot run as root; anyone else keeps it.
void disableSandboxForRoot()
{
    static bool done = false;
    if (done || !Platform::runningAsRoot())
        return;
    done = true;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "tarnix-client: running as root, the web engine's sandbox is off\n");
}
} // namespace

QString WebPage::engineName()
{
    return QStringLiteral("webengine");
}

void WebPage::setUpStorage(QObject *owner, const QString &directory)
{
    disableSandboxForRoot();
    if (theProfile)
        return;
    // A named profile keeps its storage on disk; the directory is the one QtWebKit uses, so
    // both engines keep a user's data in the same place.
    theProfile = new QWebEngineProfile(QStringLiteral("tarnix"), owner);
    theProfile->setPersistentStoragePath(directory);
    theProfile->setCachePath(directory);
    QWebEngineSettings *settings = theProfile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
}

WebPage *WebPage::create(QWidget *parent)
{
    disableSandboxForRoot();
    return new WebEnginePage(parent);
}

WebEnginePage::WebEnginePage(QWidget *parent) : WebPage(parent), view(new QWebEngineView(this))
{
    view->setPage(new QWebEnginePage(
        theProfile ? theProfile.data() : QWebEngineProfile::defaultProfile(), view));
    setView(view);
    view->setContextMenuPolicy(Qt::NoContextMenu);

    // The page may not close the window it lives in: window.close() is made to do nothing
    // before any of the page's own scripts runs.
    QWebEngineScript keepOpen;
    keepOpen.setName(QStringLiteral("tarnix-keep-open"));
    keepOpen.setInjectionPoint(QWebEngineScript::DocumentCreation);
    keepOpen.setWorldId(QWebEngineScript::MainWorld);
    keepOpen.setRunsOnSubFrames(false);
    keepOpen.setSourceCode(
        QStringLiteral("Object.defineProperty(window, 'close', {value: function () {}, "
                       "writable: false, configurable: false});"));
    view->page()->scripts().insert(keepOpen);

    connect(view, &QWebEngineView::loadStarted, this, [this] {
        loading = true;
        stopReported = false;
        emit loadStarted();
    });
    connect(view, &QWebEngineView::loadProgress, this, &WebPage::loadProgress);
    connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        loading = false;
        if (stopReported) {
            stopReported = false;
            return;
        }
        emit loadFinished(ok);
    });
    connect(view, &QWebEngineView::titleChanged, this, &WebPage::titleChanged);
    connect(view, &QWebEngineView::urlChanged, this, &WebPage::urlChanged);
}

void WebEnginePage::load(const QUrl &url)
{
    view->load(url);
}

void WebEnginePage::setHtml(const QString &html, const QUrl &baseUrl)
{
    view->setHtml(html, baseUrl);
}

void WebEnginePage::stop()
{
    view->stop();
    // The engine reports the end of a stopped load from the event loop, after whatever the
    // caller starts next; it is reported here instead, as QtWebKit does.
    if (loading) {
        loading = false;
        stopReported = true;
        emit loadFinished(false);
    }
}

void WebEnginePage::reload()
{
    view->reload();
}

QUrl WebEnginePage::url() const
{
    return view->url();
}

QString WebEnginePage::title() const
{
    return view->title();
}

void WebEnginePage::runJavaScript(const QString &script,
                                  const std::function<void(const QVariant &)> &done)
{
    if (done)
        view->page()->runJavaScript(script, [done](const QVariant &result) { done(result); });
    else
        view->page()->runJavaScript(script);
}

void WebEnginePage::sendKey(QKeyEvent *event)
{
    // The view's input goes to a child widget that appears with the first rendered page; a
    // key that the page leaves comes back to this page's own handler, which keeps it.
    QWidget *target = view->focusProxy();
    QCoreApplication::sendEvent(target ? target : view, event);
}

QWidget *WebEnginePage::inputWidget() const
{
    QWidget *input = view->focusProxy();
    return input ? input : view;
}
