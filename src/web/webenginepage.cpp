#include "web/webenginepage.h"

#include "core/platform.h"
#include "core/proxycredentials.h"
#include "core/screenreader.h"
#include "dialogs/filechooser.h"
#include "dialogs/pagedialog.h"
#include "update/installername.h"
#include "web/browsing.h"
#include "web/clipboardaccess.h"
#include "web/downloadname.h"
#include "web/downloadsaver.h"
#include "web/pageleave.h"
#include "web/permissions.h"
#include "web/popupwindow.h"
#include "web/spelllanguages.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineContextMenuData>
#include <QWebEngineDownloadItem>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineNotification>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <utility>

#include <dlfcn.h>

namespace QtWebEngineCore
{
// Qt WebEngine's own set-up of the OpenGL context it shares with the application, exported by
// its core library; Qt runs it when the application object is made after the engine's library
// is loaded, which is not the case for the client's module.
void initialize();
} // namespace QtWebEngineCore

namespace
{
// How long a new window's first address may take before the window shows without one.
constexpr int NoAddressWaitMs = 500;

// The client's one persistent profile, made by setUpStorage; pages made before it, as in some
// tests, use the engine's default profile, which keeps nothing on disk.
QPointer<QWebEngineProfile> theProfile;

// The most a page's scripts may keep on their heap. Far above what a web application needs,
// far below what would slow the machine.
const int kScriptHeapMiB = 512;

// Chromium checks spelling with dictionaries converted from hunspell's at build time, which lie
// beside the client module, or in the build tree.
QString dictionaryDirectory()
{
    Dl_info info;
    QStringList candidates;
    if (dladdr(reinterpret_cast<void *>(&dictionaryDirectory), &info) && info.dli_fname)
        candidates.append(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() +
                          QStringLiteral("/qtwebengine_dictionaries"));
    candidates.append(QStringLiteral(TARNIX_BUILD_DICTIONARIES));
    for (const QString &candidate : candidates) {
        if (!QDir(candidate).entryList({QStringLiteral("*.bdic")}, QDir::Files).isEmpty())
            return candidate;
    }
    return QString();
}

// Chromium reads its settings from the environment once, when the first profile or page is
// made.
void prepareEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The launcher makes no OpenGL context, so that a second start never loads an OpenGL
    // driver; the view composites in a context shared with the application's, made here once.
    if (!QOpenGLContext::globalShareContext())
        QtWebEngineCore::initialize();
    // A page that allocates without end runs its renderer out of memory and onto the failure
    // notice, instead of taking the machine's memory. Flags of the user's own come after this
    // one and win.
    const QByteArray own = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--js-flags=--max-old-space-size=" + QByteArray::number(kScriptHeapMiB) +
                (own.isEmpty() ? QByteArray() : ' ' + own));
    const QString dictionaries = dictionaryDirectory();
    if (!dictionaries.isEmpty() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(dictionaries));
    // Chromium's sandbox cannot run as root; anyone else keeps it.
    if (Platform::runningAsRoot()) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "tarnix-client: running as root, the web engine's sandbox is off\n");
    }
    // Chromium keeps the page out of the accessibility tree unless asked, and building that
    // tree costs the renderer time on every change of the page: it is asked for whenever a
    // screen reader is running, which is also when Qt exposes the client's own widgets.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") &&
        ScreenReader::running())
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

// Saves what the profile's pages download through the client's download saver: the engine
// writes the file under a temporary name, which the saver turns into the real one when done.
void saveDownload(QWebEngineDownloadItem *item)
{
    Browsing *browsing = Browsing::current();
    // Asked about for the page that started it; one that has gone can be asked nothing.
    QWidget *page = item->page() ? qobject_cast<QWidget *>(item->page()->parent()) : nullptr;
    // The user may be asked first, and the download may end while the question is open.
    const QPointer<QWebEngineDownloadItem> asked(item);
    if (!browsing || !page || !browsing->mayDownload(page) || !asked) {
        if (asked)
            item->cancel();
        return;
    }
    QString name = InstallerName::clean(item->downloadFileName());
    if (!InstallerName::isPlainFileName(name))
        name = DownloadName::fromResponse(QByteArray(), item->url());
    DownloadSaver *saver = browsing->downloads();
    const QString path = saver->reservePath(name);
    if (path.isEmpty()) {
        item->cancel();
        return;
    }
    const QFileInfo file(path);
    item->setDownloadDirectory(file.absolutePath());
    item->setDownloadFileName(file.fileName());
    QObject::connect(item, &QWebEngineDownloadItem::finished, saver, [saver, item, path] {
        saver->finish(path, item->state() == QWebEngineDownloadItem::DownloadCompleted);
    });
    // Chromium resumes a transfer cut short on its own, at once, and tells of the break only
    // with the resumed transfer; one it cannot resume it leaves waiting for a user to resume it,
    // never finished. The client has nobody to ask, and a server may send other bytes the
    // second time: the first break ends the download.
    const auto endIfBroken = [saver, item, path] {
        if (item->isFinished() || (item->state() != QWebEngineDownloadItem::DownloadInterrupted &&
                                   item->interruptReason() == QWebEngineDownloadItem::NoReason))
            return;
        item->cancel();
        saver->finish(path, false);
    };
    QObject::connect(item, &QWebEngineDownloadItem::stateChanged, saver, endIfBroken);
    QObject::connect(item, &QWebEngineDownloadItem::downloadProgress, saver, endIfBroken);
    item->accept();
}

// Shows a page's notification as a tray balloon; the page's onshow runs once it shows and its
// onclick when the user clicks it.
void presentNotification(std::unique_ptr<QWebEngineNotification> notification)
{
    Browsing *browsing = Browsing::current();
    if (!browsing)
        return;
    // Shared with the balloon's click, which may come after the page dropped it.
    QSharedPointer<QWebEngineNotification> shown(notification.release());
    if (browsing->notify(shown->title(), shown->message(), [shown] { shown->click(); }))
        shown->show();
}
} // namespace

// The engine's page, answering for the client what a browser would ask its user or decide
// on its own.
class WebEnginePage::Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, WebEnginePage *owner)
        : QWebEnginePage(profile, owner), owner(owner)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, owner,
                [this](const QUrl &origin, Feature feature) {
                    Browsing *browsing = Browsing::current();
                    const auto asked = askedFeature(feature);
                    if (browsing && asked.first) {
                        QPointer<QWebEnginePage> page(this);
                        browsing->permissions()->request(
                            this->owner->window(), origin, asked.second,
                            [page, origin, feature](bool allowed) {
                                if (page)
                                    page->setFeaturePermission(origin, feature,
                                                               allowed ? PermissionGrantedByUser
                                                                       : PermissionDeniedByUser);
                            });
                        return;
                    }
                    const bool allowed = feature == Notifications && browsing &&
                                         browsing->allowsNotifications(origin);
                    setFeaturePermission(origin, feature,
                                         allowed ? PermissionGrantedByUser
                                                 : PermissionDeniedByUser);
                });
        // A proxy that wants a password gets the answer the user gave for the client's own
        // requests, or asks once for all of them. The engine keeps an answer for the whole
        // profile and asks about a request again only when the proxy turned it down.
        connect(
            this, &QWebEnginePage::proxyAuthenticationRequired, owner,
            [profile](const QUrl &request, QAuthenticator *authenticator, const QString &proxy) {
                if (!ProxyCredentials::instance().answer(proxy, authenticator, profile,
                                                         request.toString()))
                    *authenticator = QAuthenticator(); // the engine's way to cancel
            });
    }

protected:
    // The features the user is asked about, as the client names them.
    static std::pair<bool, Permissions::Feature> askedFeature(Feature feature)
    {
        switch (feature) {
        case MediaVideoCapture:
            return {true, Permissions::Camera};
        case MediaAudioCapture:
            return {true, Permissions::Microphone};
        case MediaAudioVideoCapture:
            return {true, Permissions::CameraAndMicrophone};
        case Geolocation:
            return {true, Permissions::Location};
        default:
            return {false, Permissions::Location};
        }
    }

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (owner->pendingPopup && isMainFrame)
            return owner->decidePopup(url);
        // The frames inside a page are the page's business; what the client loads itself
        // (typed) is the client's. Everything else the page does to its own address is decided
        // here: links, scripts, forms and redirects alike.
        Browsing *browsing = Browsing::current();
        if (!browsing || !isMainFrame || type == NavigationTypeTyped)
            return true;
        const LinkPolicy::Navigation kind =
            type == NavigationTypeLinkClicked ? LinkPolicy::LinkClick : LinkPolicy::Other;
        return browsing->route(url, kind) == LinkPolicy::Stay;
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        Browsing *browsing = Browsing::current();
        if (browsing && !browsing->mayOpenWindow())
            return nullptr;
        auto *popup = new PopupWindow(owner);
        auto *page = new WebEnginePage(popup, popup);
        popup->setPage(page);
        return page->view->page();
    }

    void javaScriptAlert(const QUrl &origin, const QString &message) override
    {
        PageDialog::ask(owner->window(), PageDialog::Alert, message, nullptr, origin);
    }

    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        // A page that objects to being left asks through here; the engine keeps the page's own
        // text to itself and gives a sentence of its own, which the client's question replaces.
        if (owner->leaving == Leaving::Asking) {
            const bool leave = PageLeave::askUser(owner->window(), QString(), origin);
            if (!leave)
                owner->answerLeave(false);
            return leave;
        }
        if (owner->leaving == Leaving::Unloading)
            return true;
        return PageDialog::ask(owner->window(), PageDialog::Confirm, message, nullptr, origin);
    }

    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &proposed,
                          QString *answer) override
    {
        if (ClipboardAccess::isReadRequest(message))
            return ClipboardAccess::read(owner->window(), origin, answer);
        QString value = proposed;
        if (!PageDialog::ask(owner->window(), PageDialog::Prompt, message, &value, origin))
            return false;
        if (answer)
            *answer = value;
        return true;
    }

    // A file input's dialog; the types it accepts are not offered as a filter, as QtWebKit
    // does not tell them. The engine also asks for a folder (an input with webkitdirectory)
    // and for a name to save under, in modes the public enumeration leaves unnamed.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &) override
    {
        constexpr int UploadFolder = 2;
        constexpr int Save = 3;
        FileChooser::Mode kind = FileChooser::OneFile;
        if (mode == FileSelectOpenMultiple)
            kind = FileChooser::Files;
        else if (mode == UploadFolder)
            kind = FileChooser::Folder;
        else if (mode == Save)
            kind = FileChooser::SaveAs;
        return FileChooser::choose(owner, kind, oldFiles.value(0));
    }

private:
    WebEnginePage *owner;
};

// The engine's view. The engine asks it for a context menu, through contextMenuEvent, only
// when the page has not handled the contextmenu event itself; the context menu events of Qt's
// own, which the page never saw, are dropped.
class MenuView : public QWebEngineView
{
public:
    explicit MenuView(WebEnginePage *owner) : QWebEngineView(owner), owner(owner) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu) {
            event->accept();
            return true;
        }
        return QWebEngineView::event(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const QWebEngineContextMenuData &data = page()->contextMenuData();
        if (!data.isValid())
            return;
        ContextMenu::Target target;
        target.editable = data.isContentEditable();
        target.hasSelection = !data.selectedText().isEmpty();
        target.canPaste = data.editFlags() & QWebEngineContextMenuData::CanPaste;
        target.link = data.linkUrl();
        if (data.mediaType() == QWebEngineContextMenuData::MediaTypeImage)
            target.image = data.mediaUrl();
        owner->showContextMenu(target, event->globalPos());
    }

private:
    WebEnginePage *owner;
};

QString WebPage::engineName()
{
    return QStringLiteral("webengine");
}

void WebPage::prepareProcess(int *, char ***) {}
void WebPage::setUpStorage(QObject *owner, const QString &directory)
{
    prepareEngine();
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
    // Copy buttons: execCommand('copy') and navigator.clipboard.writeText. Reading stays
    // Chromium's no, and goes through the client's question instead (ClipboardAccess).
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    QObject::connect(theProfile, &QWebEngineProfile::downloadRequested, theProfile, saveDownload);
    // The system language's dictionary and English, named as Chromium names them ("en-US").
    QStringList available;
    const QString dictionaries = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_DICTIONARIES_PATH"));
    for (const QFileInfo &file :
         QDir(dictionaries).entryInfoList({QStringLiteral("*.bdic")}, QDir::Files))
        available.append(file.completeBaseName());
    const QStringList languages = SpellLanguages::pick(QLocale::system().name(), available);
    if (!languages.isEmpty()) {
        theProfile->setSpellCheckLanguages(languages);
        theProfile->setSpellCheckEnabled(true);
    }
    theProfile->setNotificationPresenter(presentNotification);
}

WebPage *WebPage::create(QWidget *parent)
{
    prepareEngine();
    return new WebEnginePage(parent);
}

WebEnginePage::WebEnginePage(QWidget *parent, PopupWindow *popup)
    : WebPage(parent), view(new MenuView(this)), limitMs(unresponsiveLimit()),
      owing(std::make_shared<QElapsedTimer>()), pendingPopup(popup)
{
    view->setPage(
        new Page(theProfile ? theProfile.data() : QWebEngineProfile::defaultProfile(), this));
    setView(view);
    QWebEngineScript clipboard;
    clipboard.setName(QStringLiteral("tarnix-clipboard"));
    clipboard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    clipboard.setWorldId(QWebEngineScript::MainWorld);
    clipboard.setRunsOnSubFrames(false);
    clipboard.setSourceCode(ClipboardAccess::pageScript());
    view->page()->scripts().insert(clipboard);
    connect(view->page(), &QWebEnginePage::findTextFinished, this,
            [this](const QWebEngineFindTextResult &result) {
                foundText(result.numberOfMatches() > 0, result.activeMatch(),
                          result.numberOfMatches());
            });
    // A close the client asked for only answers its question; the page's own window.close()
    // closes a pop-up.
    const bool isPopup = popup;
    connect(view->page(), &QWebEnginePage::windowCloseRequested, this, [this, isPopup] {
        if (leaving == Leaving::Asking)
            answerLeave(true);
        else if (isPopup)
            emit closeRequested();
    });
    if (popup) {
        // The first address decides. The engine asks for a new window before it knows the
        // address, and starts that navigation a little later; a window opened without an
        // address, which its opener may write into, shows when none has come by then.
        connect(view, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
            if (pendingPopup && !url.isEmpty())
                decidePopup(url);
        });
        QTimer::singleShot(NoAddressWaitMs, this, [this] {
            if (pendingPopup)
                decidePopup(QUrl());
        });
    } else {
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
    }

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
    connect(view->page(), &QWebEnginePage::printRequested, this, &WebPage::printRequested);
    connect(view->page(), &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                if (fullScreenWanted(request.toggleOn()))
                    request.accept();
                else
                    request.reject();
            });
    // The engine tells the page afterprint as soon as its script has asked to print, long
    // before anything is printed: the page's own listeners only hear it from printFinished.
    // Kept in a world of its own, out of the page's sight.
    QWebEngineScript holdAfterPrint;
    holdAfterPrint.setName(QStringLiteral("tarnix-hold-afterprint"));
    holdAfterPrint.setInjectionPoint(QWebEngineScript::DocumentCreation);
    holdAfterPrint.setWorldId(QWebEngineScript::ApplicationWorld);
    holdAfterPrint.setRunsOnSubFrames(false);
    holdAfterPrint.setSourceCode(QStringLiteral(
        "(function () {"
        "  var held = true;"
        "  window.addEventListener('afterprint', function (event) {"
        "    if (held) event.stopImmediatePropagation();"
        "  }, true);"
        "  window.tarnixPrintFinished = function () {"
        "    held = false;"
        "    try { window.dispatchEvent(new Event('afterprint')); } finally { held = true; }"
        "  };"
        "})();"));
    view->page()->scripts().insert(holdAfterPrint);

    // A page that runs away takes down its renderer, never the client. A renderer that ended
    // on its own was asked to (the client is quitting).
    QWebEnginePage *engine = view->page();
    connect(engine, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    emit crashed();
            });
    // A new renderer owes nothing, and a navigation may drop the question put to the document
    // it replaces: either way the next question starts the count again.
    connect(engine, &QWebEnginePage::renderProcessPidChanged, this,
            [this] { owing->invalidate(); });
    connect(engine, &QWebEnginePage::loadStarted, this, [this] { owing->invalidate(); });
    auto *watchdog = new QTimer(this);
    connect(watchdog, &QTimer::timeout, this, &WebEnginePage::askRenderer);
    watchdog->start(std::max(1, limitMs / 5));
}

WebEnginePage::~WebEnginePage()
{
    // The renderer's end, as the page goes, is no crash of a page still shown.
    view->page()->disconnect(this);
}

void WebEnginePage::askRenderer()
{
    QWebEnginePage *engine = view->page();
    if (owing->isValid() || engine->renderProcessPid() <= 0)
        return; // a question is open already, or there is no renderer to ask
    // Asked in a world of its own, so the page's scripts never see the question; the answer
    // only comes once the renderer is free to run it.
    owing->start();
    const std::weak_ptr<QElapsedTimer> answered = owing;
    engine->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [answered](const QVariant &) {
                              if (const auto timer = answered.lock())
                                  timer->invalidate();
                          });
    // A coarse timer may fire a little early, and find the question not yet overdue.
    QTimer::singleShot(limitMs, Qt::PreciseTimer, this, &WebEnginePage::checkAnswer);
}

void WebEnginePage::checkAnswer()
{
    if (!owing->isValid() || owing->elapsed() < limitMs)
        return; // answered, or a later question is still within its time
    owing->invalidate();
    // Its end comes back as renderProcessTerminated, and the page reports the crash.
    Platform::killProcess(view->page()->renderProcessPid());
}

bool WebEnginePage::decidePopup(const QUrl &url)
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
    // Kept, hidden, for as long as the page that opened it, which may still hold it.
    view->stop();
    popup->keepHidden();
    return false;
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
    // The engine names a page without a title by its address; the client shows it as none.
    const QString title = view->title();
    const QString address = view->url().toString();
    const int afterScheme = address.indexOf(QLatin1String("://"));
    if (title == address || (afterScheme > 0 && title == address.mid(afterScheme + 3)))
        return QString();
    return title;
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

void WebEnginePage::askToLeave(const std::function<void(bool)> &done)
{
    // Without a renderer there is no page to ask.
    if (view->page()->renderProcessPid() <= 0) {
        done(true);
        return;
    }
    leaving = Leaving::Asking;
    leaveAnswer = done;
    // The engine runs the beforeunload in the renderer; a page that lets itself be closed
    // comes back as windowCloseRequested, one that objects as a question to the user.
    view->page()->triggerAction(QWebEnginePage::RequestClose);
}

void WebEnginePage::answerLeave(bool mayGo)
{
    leaving = Leaving::No;
    if (const auto done = std::exchange(leaveAnswer, nullptr))
        done(mayGo);
}

void WebEnginePage::print(QPrinter *printer, const std::function<void(bool)> &done)
{
    // Printed through a printer, the engine draws each page as an image; a PDF file comes from
    // the engine itself instead, with its text as text.
    const QString file = printer->outputFileName();
    if (printer->outputFormat() == QPrinter::PdfFormat && !file.isEmpty()) {
        auto *once = new QObject(this);
        connect(view->page(), &QWebEnginePage::pdfPrintingFinished, once,
                [once, done, file](const QString &path, bool ok) {
                    if (path != file)
                        return;
                    delete once;
                    done(ok);
                });
        view->page()->printToPdf(file, printer->pageLayout());
        return;
    }
    view->page()->print(printer, [done](bool ok) { done(ok); });
}

void WebEnginePage::printFinished()
{
    view->page()->runJavaScript(
        QStringLiteral("if (window.tarnixPrintFinished) window.tarnixPrintFinished();"),
        QWebEngineScript::ApplicationWorld);
}

void WebEnginePage::allowFullScreen(bool allowed)
{
    view->page()->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, allowed);
}

void WebEnginePage::exitFullScreen()
{
    view->page()->triggerAction(QWebEnginePage::ExitFullScreen);
}

void WebEnginePage::unload(const std::function<void()> &done)
{
    leaving = Leaving::Unloading;
    auto *once = new QObject(this);
    connect(view, &QWebEngineView::loadFinished, once, [once, done] {
        delete once;
        done();
    });
    view->load(QUrl(QStringLiteral("about:blank")));
}

QWidget *WebEnginePage::inputWidget() const
{
    QWidget *input = view->focusProxy();
    return input ? input : view;
}

void WebEnginePage::applyZoomFactor(qreal factor)
{
    view->setZoomFactor(factor);
}

void WebEnginePage::findText(const QString &text, bool backward)
{
    // The count comes with findTextFinished; an empty text clears the marks.
    view->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
    if (text.isEmpty())
        foundText(false);
}

void WebEnginePage::runContextAction(ContextMenu::Item item)
{
    QWebEnginePage *engine = view->page();
    switch (item) {
    case ContextMenu::Cut:
        engine->triggerAction(QWebEnginePage::Cut);
        break;
    case ContextMenu::Copy:
        engine->triggerAction(QWebEnginePage::Copy);
        break;
    case ContextMenu::Paste:
        engine->triggerAction(QWebEnginePage::Paste);
        break;
    case ContextMenu::SelectAll:
        engine->triggerAction(QWebEnginePage::SelectAll);
        break;
    case ContextMenu::CopyImage:
        engine->triggerAction(QWebEnginePage::CopyImageToClipboard);
        break;
    case ContextMenu::SaveImage:
        // Comes back as the profile's download, which the download saver takes.
        engine->triggerAction(QWebEnginePage::DownloadImageToDisk);
        break;
    case ContextMenu::Inspect: {
        // The developer tools in a window of their own, made the first time.
        if (!engine->devToolsPage()) {
            auto *tools = new QWebEngineView;
            tools->setAttribute(Qt::WA_DeleteOnClose);
            tools->setWindowTitle(tr("检查元素"));
            tools->resize(900, 600);
            engine->setDevToolsPage(tools->page());
            connect(this, &QObject::destroyed, tools, &QWidget::close);
            tools->show();
        }
        engine->triggerAction(QWebEnginePage::InspectElement);
        break;
    }
    default:
        break;
    }
}
