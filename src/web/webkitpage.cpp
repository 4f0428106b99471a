#include "web/webkitpage.h"

#include "core/proxycredentials.h"
#include "dialogs/filechooser.h"
#include "dialogs/pagedialog.h"
#include "web/browsing.h"
#include "web/clipboardaccess.h"
#include "web/downloadsaver.h"
#include "web/pageleave.h"
#include "web/permissions.h"
#include "web/popupwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWebFrame>
#include <QWebFullScreenRequest>
#include <QWebHitTestResult>
#include <QWebPage>
#include <QWebSecurityOrigin>
#include <QWebSettings>
#include <QWebView>
#include <QtPlugin>

#include <memory>
#include <utility>

// Shows the pages' notifications as tray balloons (webkitnotifications.cpp).
Q_IMPORT_PLUGIN(WebKitNotifications)

namespace
{
// One network access manager for every page of the run, so that a pop-up shares the cookies
// of the page that opened it, and a retried page those of the one before.
QPointer<QNetworkAccessManager> sharedNetwork;

QUrl originOf(const QWebFrame *frame)
{
    const QWebSecurityOrigin origin = frame->securityOrigin();
    QUrl url;
    url.setScheme(origin.scheme());
    url.setHost(origin.host());
    if (origin.port() > 0)
        url.setPort(origin.port());
    return url;
}
} // namespace

// The engine's page, answering for the client what a browser would ask its user or decide
// on its own.
class WebKitPage::Page : public QWebPage
{
public:
    explicit Page(WebKitPage *owner) : QWebPage(owner), owner(owner)
    {
        // A proxy that wants a password gets the answer the user gave for the client's own
        // requests, or asks once for all of them.
        if (sharedNetwork)
            setNetworkAccessManager(sharedNetwork);
        else
            ProxyCredentials::instance().watch(networkAccessManager());
        setForwardUnsupportedContent(true);
        connect(this, &QWebPage::unsupportedContent, owner,
                [owner](QNetworkReply *reply) { owner->saveDownload(reply, true); });
        connect(this, &QWebPage::downloadRequested, owner, [this](const QNetworkRequest &request) {
            this->owner->saveDownload(networkAccessManager()->get(request), false);
        });
        connect(this, &QWebPage::featurePermissionRequested, owner,
                [this](QWebFrame *frame, Feature feature) {
                    Browsing *browsing = Browsing::current();
                    if (feature == Geolocation && browsing) {
                        // Asked from the event loop; the frame may be gone by the answer.
                        QPointer<QWebFrame> asking(frame);
                        browsing->permissions()->request(
                            this->owner->window(), originOf(frame), Permissions::Location,
                            [this, asking](bool allowed) {
                                if (asking)
                                    setFeaturePermission(asking, Geolocation,
                                                         allowed ? PermissionGrantedByUser
                                                                 : PermissionDeniedByUser);
                            });
                        return;
                    }
                    const bool allowed = feature == Notifications && browsing &&
                                         browsing->allowsNotifications(originOf(frame));
                    setFeaturePermission(
                        frame, feature, allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override
    {
        const QUrl url = request.url();
        if (owner->pendingPopup)
            return owner->decidePopup(url);
        Browsing *browsing = Browsing::current();
        if (!browsing)
            return QWebPage::acceptNavigationRequest(frame, request, type);
        // No frame: a link or form whose target names a new window.
        if (!frame)
            return browsing->route(url, LinkPolicy::NewWindow) == LinkPolicy::OwnWindow;
        // The frames inside a page are the page's business; what the client loads itself is
        // the client's. Everything else the page does to its own address is decided here: links,
        // scripts, forms and redirects alike.
        if (frame != mainFrame() || owner->ownLoad)
            return true;
        const LinkPolicy::Navigation kind =
            type == NavigationTypeLinkClicked ? LinkPolicy::LinkClick : LinkPolicy::Other;
        return browsing->route(url, kind) == LinkPolicy::Stay;
    }

    QWebPage *createWindow(WebWindowType) override
    {
        Browsing *browsing = Browsing::current();
        if (browsing && !browsing->mayOpenWindow())
            return nullptr;
        auto *popup = new PopupWindow(owner);
        auto *page = new WebKitPage(popup, popup);
        popup->setPage(page);
        return page->view->page();
    }

    void javaScriptAlert(QWebFrame *frame, const QString &message) override
    {
        PageDialog::ask(owner->window(), PageDialog::Alert, message, nullptr,
                        frame ? frame->url() : QUrl());
    }

    bool javaScriptConfirm(QWebFrame *frame, const QString &message) override
    {
        // A page that objects to being left asks through here, with its own text.
        if (owner->leaving == Leaving::Asking)
            return PageLeave::askUser(owner->window(), message, frame ? frame->url() : QUrl());
        if (owner->leaving == Leaving::Unloading)
            return true;
        return PageDialog::ask(owner->window(), PageDialog::Confirm, message, nullptr,
                               frame ? frame->url() : QUrl());
    }

    bool javaScriptPrompt(QWebFrame *frame, const QString &message, const QString &proposed,
                          QString *answer) override
    {
        if (ClipboardAccess::isReadRequest(message))
            return ClipboardAccess::read(owner->window(), originOf(frame), answer);
        QString value = proposed;
        if (!PageDialog::ask(owner->window(), PageDialog::Prompt, message, &value,
                             frame ? frame->url() : QUrl()))
            return false;
        if (answer)
            *answer = value;
        return true;
    }

    // A file input asks here for one file; with "multiple", through the extension below.
    QString chooseFile(QWebFrame *, const QString &suggested) override
    {
        return FileChooser::choose(owner, FileChooser::OneFile, suggested).value(0);
    }

    bool supportsExtension(Extension extension) const override
    {
        return extension == ErrorPageExtension || extension == ChooseMultipleFilesExtension ||
               QWebPage::supportsExtension(extension);
    }

    bool extension(Extension extension, const ExtensionOption *option,
                   ExtensionReturn *output) override
    {
        if (extension == ChooseMultipleFilesExtension) {
            const auto *request = static_cast<const ChooseMultipleFilesExtensionOption *>(option);
            static_cast<ChooseMultipleFilesExtensionReturn *>(output)->fileNames =
                FileChooser::choose(owner, FileChooser::Files,
                                    request->suggestedFileNames.value(0));
            return true;
        }
        if (extension != ErrorPageExtension)
            return QWebPage::extension(extension, option, output);
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        // A response turned into a download interrupts its frame's load; the page that was
        // there stays instead of an error page.
        if (error->domain == WebKit && error->error == FrameLoadInterruptedByPolicyChange)
            return false;
        auto *page = static_cast<ErrorPageExtensionReturn *>(output);
        const QString address = error->url.toString().toHtmlEscaped();
        page->content =
            QStringLiteral("<h1>%1</h1><hr><p>Failed to load URL <a href=\"%2\">%2</a>.</p>")
                .arg(error->errorString.toHtmlEscaped(), address)
                .toUtf8();
        page->contentType = QStringLiteral("text/html");
        page->encoding = QStringLiteral("utf-8");
        return true;
    }

private:
    static constexpr int FrameLoadInterruptedByPolicyChange = 102;
    WebKitPage *owner;
};

// The engine's view. The data of a drag from another program is fetched from that program when
// asked for, and by the time of the drop it no longer comes: QtWebKit, which reads a drop's files
// only then, would hand the page none. So the data is copied as the drag enters the view, and the
// view sees the copy throughout, as Qt WebEngine does on its own.
class DropCopyingView : public QWebView
{
public:
    explicit DropCopyingView(WebKitPage *owner) : QWebView(owner), owner(owner) {}

protected:
    // The client's own menu, unless the page handles the contextmenu event itself.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QWebPage *engine = page();
        if (engine->swallowContextMenuEvent(event))
            return;
        engine->updatePositionDependentActions(event->pos());
        const QWebHitTestResult hit = engine->mainFrame()->hitTestContent(event->pos());
        ContextMenu::Target target;
        target.editable = hit.isContentEditable();
        target.hasSelection = !engine->selectedText().isEmpty();
        target.canPaste = !QApplication::clipboard()->text().isEmpty();
        target.link = hit.linkUrl();
        target.image = hit.imageUrl();
        owner->showContextMenu(target, event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        carried.reset(new QMimeData);
        const QMimeData *source = event->mimeData();
        for (const QString &format : source->formats())
            carried->setData(format, source->data(format));
        QDragEnterEvent local(event->pos(), event->possibleActions(), carried.get(),
                              event->mouseButtons(), event->keyboardModifiers());
        QWebView::dragEnterEvent(&local);
        answer(event, local);
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        QDragMoveEvent local(event->pos(), event->possibleActions(), dataOf(event),
                             event->mouseButtons(), event->keyboardModifiers());
        QWebView::dragMoveEvent(&local);
        answer(event, local);
    }

    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        QWebView::dragLeaveEvent(event);
        carried.reset();
    }

    void dropEvent(QDropEvent *event) override
    {
        QDropEvent local(event->posF(), event->possibleActions(), dataOf(event),
                         event->mouseButtons(), event->keyboardModifiers());
        QWebView::dropEvent(&local);
        answer(event, local);
        carried.reset();
    }

private:
    const QMimeData *dataOf(const QDropEvent *event) const
    {
        return carried ? carried.get() : event->mimeData();
    }

    static void answer(QDropEvent *event, const QDropEvent &local)
    {
        event->setDropAction(local.dropAction());
        event->setAccepted(local.isAccepted());
    }

    std::unique_ptr<QMimeData> carried;
    WebKitPage *owner;
};

QString WebPage::engineName()
{
    return QStringLiteral("webkit");
}

void WebPage::prepareProcess(int *, char ***) {}
void WebPage::setUpStorage(QObject *owner, const QString &directory)
{
    // WebKit fixes a page's local storage path when the page is made; storage enabled any
    // later would stay in memory and be lost at exit.
    QWebSettings::enablePersistentStorage(directory);
    QWebSettings *settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    // Pop-ups of the web application open and close as in a browser; the main page keeps a
    // window.close() of its own that does nothing.
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebSettings::JavascriptCanCloseWindows, true);
    settings->setAttribute(QWebSettings::NotificationsEnabled, true);
    // A page may fill the screen only where its window can (allowFullScreen): QtWebKit tells a
    // page it is full screen before it asks, and a refusal would leave the page believing it.
    settings->setAttribute(QWebSettings::FullScreenSupportEnabled, false);
    // Copy buttons (execCommand('copy'), and navigator.clipboard.writeText built on it).
    settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, true);
    if (!sharedNetwork) {
        sharedNetwork = new QNetworkAccessManager(owner);
        ProxyCredentials::instance().watch(sharedNetwork);
    }
}

WebPage *WebPage::create(QWidget *parent)
{
    return new WebKitPage(parent);
}

namespace
{
// On paper, text fields are drawn by their CSS border, not by the widget style. QtWebKit draws
// them with the style of the window it lives in, and when printing there is no widget to give
// that style: a window style sheet (the client's) then ends the process on the first text
// field. A user sheet wins over the page's own !important rules, and applies to print only.
QUrl printStyleSheet()
{
    static const QByteArray css = QByteArrayLiteral(
        "@media print {"
        " textarea, input:not([type=checkbox]):not([type=radio]):not([type=range])"
        ":not([type=color]):not([type=file]):not([type=button]):not([type=submit])"
        ":not([type=reset]):not([type=image]):not([type=hidden]) {"
        " -webkit-appearance: none !important; border: 1px solid #767676 !important; }"
        " input::-webkit-inner-spin-button, input::-webkit-search-cancel-button {"
        " -webkit-appearance: none !important; }"
        "}");
    return QUrl(QStringLiteral("data:text/css;charset=utf-8;base64,") +
                QString::fromLatin1(css.toBase64()));
}
} // namespace

WebKitPage::WebKitPage(QWidget *parent, PopupWindow *popup)
    : WebPage(parent), view(new DropCopyingView(this)), pendingPopup(popup)
{
    view->setPage(new Page(this));
    setView(view);
    view->settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    view->settings()->setUserStyleSheetUrl(printStyleSheet());
    QWebFrame *frame = view->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [frame] { frame->evaluateJavaScript(ClipboardAccess::pageScript()); });
    // A close the client asked for only answers its question; the page's own window.close()
    // closes a pop-up.
    const bool isPopup = popup;
    connect(view->page(), &QWebPage::windowCloseRequested, this, [this, isPopup] {
        if (leaving == Leaving::Asking)
            closeGranted = true;
        else if (isPopup)
            emit closeRequested();
    });
    if (popup) {
        // A window opened without an address has none to decide on: it shows once the script
        // that opened it has run, which may write into it.
        QTimer::singleShot(0, this, [this] { decidePopup(QUrl()); });
    } else {
        // The page may not close the window it lives in. QtWebKit stops a load that calls
        // window.close(), which looks like a failed load, and then closes the view; so the
        // page gets a window.close() that does nothing, before any of its own scripts runs.
        // The script ends in undefined: QtWebKit converts a script's value to a QVariant, and
        // the value of defineProperty, the window object, would be walked whole into a map
        // first: about 240 million instructions on every page load, 40 % of the client's start.
        connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [frame] {
            frame->evaluateJavaScript(QStringLiteral(
                "Object.defineProperty(window, 'close', {value: function () {}, writable: false, "
                "configurable: false}); undefined;"));
        });
        disconnect(view->page(), &QWebPage::windowCloseRequested, view, nullptr);
    }

    connect(view, &QWebView::loadStarted, this, [this] {
        loadBecameDownload = false;
        emit loadStarted();
    });
    connect(view, &QWebView::loadProgress, this, &WebPage::loadProgress);
    connect(view, &QWebView::loadFinished, this, [this](bool ok) {
        if (!ok && std::exchange(loadBecameDownload, false))
            return;
        emit loadFinished(ok);
    });
    connect(view, &QWebView::titleChanged, this, &WebPage::titleChanged);
    connect(view, &QWebView::urlChanged, this, &WebPage::urlChanged);
    connect(view->page(), &QWebPage::printRequested, this, &WebPage::printRequested);
    connect(view->page(), &QWebPage::fullScreenRequested, this,
            [this](QWebFullScreenRequest request) {
                if (fullScreenWanted(request.toggleOn()))
                    request.accept();
                else
                    request.reject();
            });
}

bool WebKitPage::decidePopup(const QUrl &url)
{
    PopupWindow *popup = pendingPopup;
    pendingPopup = nullptr;
    if (!popup)
        return true;
    Browsing *browsing = Browsing::current();
    if (!browsing || browsing->route(url, LinkPolicy::NewWindow) == LinkPolicy::OwnWindow) {
        popup->present();
        return true;
    }
    // Kept, hidden, for as long as the page that opened it: QtWebKit goes on using a page it
    // asked for, and one deleted under it takes the opener's later window.open() with it.
    popup->keepHidden();
    return false;
}

void WebKitPage::saveDownload(QNetworkReply *reply, bool interruptsLoad)
{
    Browsing *browsing = Browsing::current();
    if (!browsing) {
        reply->abort();
        reply->deleteLater();
        return;
    }
    loadBecameDownload = loadBecameDownload || interruptsLoad;
    // The user may be asked first; page and browsing may go while the question is open.
    const QPointer<WebKitPage> self(this);
    const QPointer<Browsing> rules(browsing);
    if (!browsing->mayDownload(this) || !rules) {
        reply->abort();
        reply->deleteLater();
    } else {
        rules->downloads()->save(reply);
    }
    // A pop-up opened only for a download has nothing to show.
    if (self && interruptsLoad && view->url().isEmpty()) {
        if (auto *popup = qobject_cast<PopupWindow *>(window()))
            popup->close();
    }
}

void WebKitPage::load(const QUrl &url)
{
    const QScopedValueRollback<bool> own(ownLoad, true);
    view->load(url);
}

void WebKitPage::setHtml(const QString &html, const QUrl &baseUrl)
{
    const QScopedValueRollback<bool> own(ownLoad, true);
    view->setHtml(html, baseUrl);
}

void WebKitPage::stop()
{
    view->stop();
}

void WebKitPage::reload()
{
    const QScopedValueRollback<bool> own(ownLoad, true);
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

void WebKitPage::askToLeave(const std::function<void(bool)> &done)
{
    // QtWebKit runs the beforeunload, and any question it raises, before the action returns.
    leaving = Leaving::Asking;
    closeGranted = false;
    view->triggerPageAction(QWebPage::RequestClose);
    leaving = Leaving::No;
    done(closeGranted);
}

void WebKitPage::print(QPrinter *printer, const std::function<void(bool)> &done)
{
    view->page()->mainFrame()->print(printer);
    done(true);
}

void WebKitPage::printFinished()
{
    // QtWebKit tells a page nothing about its printing.
    view->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("window.dispatchEvent(new Event('afterprint'));"));
}

void WebKitPage::allowFullScreen(bool allowed)
{
    view->settings()->setAttribute(QWebSettings::FullScreenSupportEnabled, allowed);
}

void WebKitPage::exitFullScreen()
{
    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
        "(document.exitFullscreen || document.webkitExitFullscreen || function () {})"
        ".call(document);"));
}

void WebKitPage::unload(const std::function<void()> &done)
{
    leaving = Leaving::Unloading;
    const QScopedValueRollback<bool> own(ownLoad, true);
    auto *once = new QObject(this);
    connect(view, &QWebView::loadFinished, once, [once, done] {
        delete once;
        done();
    });
    view->load(QUrl(QStringLiteral("about:blank")));
}

void WebKitPage::applyZoomFactor(qreal factor)
{
    view->setZoomFactor(factor);
}

void WebKitPage::findText(const QString &text, bool backward)
{
    QWebPage *engine = view->page();
    // The marks of the last search go first; an empty text leaves none.
    engine->findText(QString(), QWebPage::HighlightAllOccurrences);
    if (text.isEmpty()) {
        foundText(false);
        return;
    }
    engine->findText(text, QWebPage::HighlightAllOccurrences);
    QWebPage::FindFlags flags = QWebPage::FindWrapsAroundDocument;
    if (backward)
        flags |= QWebPage::FindBackward;
    // QtWebKit finds, but does not count.
    foundText(engine->findText(text, flags));
}

void WebKitPage::runContextAction(ContextMenu::Item item)
{
    QWebPage *engine = view->page();
    switch (item) {
    case ContextMenu::Cut:
        engine->triggerAction(QWebPage::Cut);
        break;
    case ContextMenu::Copy:
        engine->triggerAction(QWebPage::Copy);
        break;
    case ContextMenu::Paste:
        engine->triggerAction(QWebPage::Paste);
        break;
    case ContextMenu::SelectAll:
        engine->triggerAction(QWebPage::SelectAll);
        break;
    case ContextMenu::CopyImage:
        engine->triggerAction(QWebPage::CopyImageToClipboard);
        break;
    case ContextMenu::SaveImage:
        // Comes back as a download request, which the download saver takes.
        engine->triggerAction(QWebPage::DownloadImageToDisk);
        break;
    case ContextMenu::Inspect:
        engine->settings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
        engine->triggerAction(QWebPage::InspectElement);
        break;
    default:
        break;
    }
}
