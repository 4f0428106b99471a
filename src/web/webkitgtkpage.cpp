#include "web/webkitgtkpage.h"

#include "core/platform.h"
#include "core/proxycredentials.h"
#include "dialogs/filechooser.h"
#include "dialogs/pagedialog.h"
#include "update/installername.h"
#include "web/browsing.h"
#include "web/downloadname.h"
#include "web/downloadsaver.h"
#include "web/findbar.h"
#include "web/gtkplugview.h"
#include "web/pageleave.h"
#include "web/permissions.h"
#include "web/popupwindow.h"
#include "web/processmemorybound.h"
#include "web/spelllanguages.h"

#include <QApplication>
#include <QAuthenticator>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QTimer>

// GLib names a member "signals", which Qt defines as a keyword; no Qt header comes after.
#undef signals
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// The most memory a web process may take: WebKit frees what it can as it comes near, and ends
// a process that goes beyond. Far above what a web application needs, far below what would
// slow the machine.
constexpr guint kWebProcessMemoryMiB = 768;
// WebKit measures a web process by reading its whole memory map, about 10 ms of processor time
// each time, and at most once a second whatever the interval: every 10 s costs an idle client
// little, and a page that allocates without end is stopped in between by the client's own look.
constexpr double kMemoryPollSeconds = 10;
// The client's look reads only the kernel's counters, a few microseconds: five times a second
// stops a page that grows by a gigabyte or two a second within a few hundred megabytes.
constexpr int kMemoryLookMs = 200;

// The client's one web context, with its storage in the client's data directory; made by
// setUpStorage. Pages made before it, as in some tests, share one that keeps nothing on disk.
WebKitWebContext *theContext = nullptr;

// The web processes' memory, looked at often and cheaply; the kernel keeps the first 15 bytes of
// a program's name.
ProcessMemoryBound &memoryBound()
{
    static auto *bound = [] {
        auto *made = new ProcessMemoryBound("WebKitWebProces", qint64(kWebProcessMemoryMiB) << 20,
                                            kMemoryLookMs, QCoreApplication::instance());
        QObject::connect(made, &ProcessMemoryBound::ended, [](qint64, qint64 bytes) {
            qWarning("tarnix-client: a page's web process held %lld MiB, more than the %u MiB "
                     "a page may take, and was ended",
                     static_cast<long long>(bytes >> 20), kWebProcessMemoryMiB);
        });
        return made;
    }();
    return *bound;
}

// The script world the client's own scripts for a page run in, out of the page's sight.
constexpr const char *kClientWorld = "tarnix-client";
// The engine tells a page afterprint as soon as printing ends, or never when nothing was
// printed; the page's own listeners only hear it from printFinished, once the client's printing
// is over either way.
constexpr const char *kHoldAfterPrint = R"(
(function () {
  if (window.tarnixPrintFinished) return;
  var held = true;
  window.addEventListener('afterprint', function (event) {
    if (held) event.stopImmediatePropagation();
  }, true);
  window.tarnixPrintFinished = function () {
    held = false;
    try { window.dispatchEvent(new Event('afterprint')); } finally { held = true; }
  };
})();)";

// How long after a loaded page shows its window is looked at: time enough for the engine to draw
// it on a busy machine, short enough for the user still to be looking at an empty window.
constexpr int kPaintCheckMs = 2000;

// The spots where a page and its window are compared: a coarse grid, each spot as fractions of
// the width and height.
constexpr int kSpotColumns = 8;
constexpr int kSpotRows = 6;
const QVector<QPointF> &paintSpots()
{
    static const QVector<QPointF> spots = [] {
        QVector<QPointF> made;
        for (int row = 0; row < kSpotRows; ++row) {
            for (int column = 0; column < kSpotColumns; ++column)
                made.append(QPointF((column + 0.5) / kSpotColumns, (row + 0.5) / kSpotRows));
        }
        return made;
    }();
    return spots;
}

// Whether a window that shows the colours shown at the paint spots has drawn the page whose own
// rendering is page: a window of one flat colour has not, unless the page is that colour.
bool showsPage(const QImage &page, const QVector<QRgb> &shown)
{
    const auto near = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 &&
               qAbs(qBlue(a) - qBlue(b)) <= 8;
    };
    const QVector<QPointF> &spots = paintSpots();
    const auto pageSpot = [&page](const QPointF &spot) {
        return page.pixel(qBound(0, int(spot.x() * page.width()), page.width() - 1),
                          qBound(0, int(spot.y() * page.height()), page.height() - 1));
    };
    const QRgb pageFirst = pageSpot(spots.first());
    const QRgb shownFirst = shown.first();
    bool pageFlat = true;
    for (int i = 0; i < spots.size(); ++i) {
        if (!near(shown.at(i), shownFirst))
            return true;
        pageFlat = pageFlat && near(pageSpot(spots.at(i)), pageFirst);
    }
    return pageFlat && near(pageFirst, shownFirst);
}

// A snapshot of a page's, asked for while that page showed.
struct PaintSnapshot {
    QPointer<WebKitGtkPage> page;
    quint64 load;
};

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Switches a process-wide engine setting on before the first web process starts.
void prepareEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Only if start-up did not already: a test's application object is made before any page.
    GtkPlugView::startToolkits(nullptr, nullptr);
}

// A page whose window cannot fill the screen is refused and told so, as a browser tells it. The
// engine would hide the whole interface instead, as if it did not know full screen at all.
constexpr const char *kRefuseFullScreen = R"(
(function () {
  function refuse() {
    var element = this;
    setTimeout(function () {
      element.dispatchEvent(new Event('fullscreenerror', { bubbles: true, composed: true }));
    }, 0);
    return Promise.reject(new TypeError('Full screen is not allowed here.'));
  }
  Element.prototype.requestFullscreen = refuse;
  Element.prototype.webkitRequestFullscreen = refuse;
  Element.prototype.webkitRequestFullScreen = refuse;
})();)";

// Each page's own settings: whether a page may fill the screen depends on its window.
WebKitSettings *makeSettings()
{
    WebKitSettings *settings = webkit_settings_new();
    // Windows the page opens are the client's pop-up blocker's to refuse, not the engine's. A
    // page that is left is unloaded, as on the other engines, not kept for going back to: its
    // unload handlers run, and it can save what it holds there.
    g_object_set(settings, "enable-javascript", TRUE, "enable-html5-local-storage", TRUE,
                 "enable-html5-database", TRUE, "javascript-can-open-windows-automatically", TRUE,
                 "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
                 "enable-fullscreen", FALSE, "enable-page-cache", FALSE, nullptr);
    return settings;
}

// The page a view belongs to, for what the engine reports without one (downloads).
constexpr const char *kPageKey = "tarnix-page";

// GTK's printer that writes a file, whatever its name in the user's language; empty without.
QByteArray filePrinterName()
{
    static QByteArray name;
    static bool looked = false;
    if (looked)
        return name;
    looked = true;
    gtk_enumerate_printers(
        [](GtkPrinter *printer, gpointer) -> gboolean {
            GtkPrintBackend *backend = gtk_printer_get_backend(printer);
            if (!backend || qstrcmp(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") != 0)
                return FALSE;
            name = gtk_printer_get_name(printer);
            return TRUE;
        },
        nullptr, nullptr, TRUE);
    return name;
}

// A print of a page, until the engine reports its end.
struct PrintJob {
    std::function<void(bool)> done;
    bool failed = false;
};

void printFailed(WebKitPrintOperation *, GError *, gpointer data)
{
    static_cast<PrintJob *>(data)->failed = true;
}

void printEnded(WebKitPrintOperation *operation, gpointer data)
{
    std::unique_ptr<PrintJob> job(static_cast<PrintJob *>(data));
    g_signal_handlers_disconnect_by_data(operation, data);
    g_object_unref(operation);
    if (job->done)
        job->done(!job->failed);
}

// The proxy the environment names, no_proxy included, as Qt's own requests use it.
void useEnvironmentProxy(WebKitWebsiteDataManager *manager)
{
    const QByteArray all = qgetenv("all_proxy");
    const QByteArray http = qgetenv("http_proxy");
    const QByteArray https = qgetenv("https_proxy");
    if (all.isEmpty() && http.isEmpty() && https.isEmpty())
        return; // the system's own settings, through GIO
    std::vector<QByteArray> ignored;
    for (const QByteArray &host : qgetenv("no_proxy").split(',')) {
        const QByteArray trimmed = host.trimmed();
        if (!trimmed.isEmpty())
            ignored.push_back(trimmed == "*" ? QByteArray("*") : trimmed);
    }
    std::vector<const char *> hosts;
    for (const QByteArray &host : ignored)
        hosts.push_back(host.constData());
    hosts.push_back(nullptr);
    WebKitNetworkProxySettings *settings =
        webkit_network_proxy_settings_new(all.isEmpty() ? nullptr : all.constData(), hosts.data());
    if (!http.isEmpty())
        webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", http.constData());
    if (!https.isEmpty())
        webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", https.constData());
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

void saveDownload(WebKitWebContext *, WebKitDownload *download, gpointer);

WebKitWebContext *makeContext(WebKitWebsiteDataManager *manager)
{
    WebKitMemoryPressureSettings *memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryMiB);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
    auto *context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    useEnvironmentProxy(manager);
    // WebKitGTK's sandbox, like Chromium's, cannot run as root; anyone else keeps it.
    if (Platform::runningAsRoot()) {
        std::fprintf(stderr, "tarnix-client: running as root, the web engine's sandbox is off\n");
        webkit_web_context_set_sandbox_enabled(context, FALSE);
    } else {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    }
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // Spelling through Enchant, which reads the same hunspell dictionaries as the other engines.
    const QStringList spelling = SpellLanguages::pick(
        QLocale::system().name(), SpellLanguages::installed(SpellLanguages::hunspellDirectory()));
    if (!spelling.isEmpty()) {
        std::vector<QByteArray> names;
        for (const QString &name : spelling)
            names.push_back(name.toUtf8());
        std::vector<const gchar *> list;
        for (const QByteArray &name : names)
            list.push_back(name.constData());
        list.push_back(nullptr);
        webkit_web_context_set_spell_checking_languages(context, list.data());
        webkit_web_context_set_spell_checking_enabled(context, TRUE);
    }
    g_signal_connect(context, "download-started", G_CALLBACK(saveDownload), nullptr);
    return context;
}

WebKitWebContext *context()
{
    prepareEngine();
    if (!theContext) {
        WebKitWebsiteDataManager *manager = webkit_website_data_manager_new_ephemeral();
        theContext = makeContext(manager);
        g_object_unref(manager);
    }
    return theContext;
}

// A download the engine writes into a path the client's download saver reserved for it.
struct Download {
    QPointer<DownloadSaver> saver;
    QString path;
    bool failed = false;
    // The user is still being asked whether the page may download; the engine's question
    // for a destination waits for the answer.
    bool asking = false;
    bool destinationWanted = false;
    bool ended = false;
    QString suggested;
};

void chooseDestination(WebKitDownload *download, Download *state)
{
    QString name = state->suggested;
    if (!InstallerName::isPlainFileName(name)) {
        WebKitURIRequest *request = webkit_download_get_request(download);
        name = DownloadName::fromResponse(QByteArray(),
                                          QUrl(fromUtf8(webkit_uri_request_get_uri(request))));
    }
    state->path = state->saver ? state->saver->reservePath(name) : QString();
    if (state->path.isEmpty()) {
        webkit_download_cancel(download);
        return;
    }
    gchar *uri = g_filename_to_uri(QFile::encodeName(state->path).constData(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
}

gboolean decideDestination(WebKitDownload *download, gchar *suggested, gpointer data)
{
    auto *state = static_cast<Download *>(data);
    state->suggested = fromUtf8(suggested);
    if (state->asking)
        state->destinationWanted = true; // decided once the user has answered
    else
        chooseDestination(download, state);
    return TRUE;
}

void downloadFailed(WebKitDownload *, GError *, gpointer data)
{
    static_cast<Download *>(data)->failed = true;
}

void downloadFinished(WebKitDownload *download, gpointer data)
{
    // Ended while the user is asked: the question's end finishes it.
    if (static_cast<Download *>(data)->asking) {
        static_cast<Download *>(data)->ended = true;
        return;
    }
    std::unique_ptr<Download> state(static_cast<Download *>(data));
    g_signal_handlers_disconnect_by_data(download, data);
    if (state->saver && !state->path.isEmpty())
        state->saver->finish(state->path, !state->failed);
    g_object_unref(download);
}

// Saves what the pages download through the client's download saver, never into the engine's
// own folder or under names of its own.
void saveDownload(WebKitWebContext *, WebKitDownload *download, gpointer)
{
    Browsing *browsing = Browsing::current();
    WebKitWebView *from = webkit_download_get_web_view(download);
    QPointer<QWidget> page =
        from ? static_cast<QWidget *>(g_object_get_data(G_OBJECT(from), kPageKey)) : nullptr;
    // A download that no page of the client's started, such as one a page that has gone left
    // behind, is nobody's to ask about.
    if (!browsing || !page) {
        webkit_download_cancel(download);
        return;
    }
    g_object_ref(download);
    auto *state = new Download;
    state->saver = browsing->downloads();
    state->asking = true;
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), state);
    g_signal_connect(download, "failed", G_CALLBACK(downloadFailed), state);
    g_signal_connect(download, "finished", G_CALLBACK(downloadFinished), state);
    // The user may be asked first, while the download goes on and may end.
    const QPointer<Browsing> rules(browsing);
    const bool allowed = browsing->mayDownload(page) && rules && page;
    state->asking = false;
    if (state->ended)
        downloadFinished(download, state);
    else if (!allowed)
        webkit_download_cancel(download);
    else if (state->destinationWanted)
        chooseDestination(download, state);
}

// The local files a drag carries; none when it carries anything else.
QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

// Gives the page, at a point of its window, a drag event as a browser makes it: over the page
// it says only that files are dragged; the drop carries them, and is given only where the page
// takes it (cancels the dragover there). A drop the page does not take leaves it as it was.
constexpr const char *kDispatchDrag = R"(
(function (type, x, y, files) {
  var target = document.elementFromPoint(x, y) || document.documentElement;
  function give(type, data) {
    var event = new DragEvent(type, { bubbles: true, cancelable: true, composed: true,
      clientX: x, clientY: y, dataTransfer: data });
    return !target.dispatchEvent(event);
  }
  function announced() {
    var data = new DataTransfer();
    Object.defineProperty(data, 'types', { value: Object.freeze(['Files']) });
    data.dropEffect = 'copy';
    return data;
  }
  if (type !== 'drop') return give(type, announced());
  if (!give('dragover', announced())) { give('dragleave', announced()); return false; }
  var data = new DataTransfer();
  files.forEach(function (file) {
    var bytes = Uint8Array.from(atob(file.data), function (c) { return c.charCodeAt(0); });
    data.items.add(new File([bytes], file.name, { type: file.type,
      lastModified: file.lastModified }));
  });
  data.dropEffect = 'copy';
  return give('drop', data);
}))";

QVariant toVariant(JSCValue *value)
{
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value))
        return QVariant();
    if (jsc_value_is_boolean(value))
        return bool(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value))
        return jsc_value_to_double(value);
    if (jsc_value_is_string(value)) {
        gchar *text = jsc_value_to_string(value);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    }
    gchar *json = jsc_value_to_json(value, 0);
    const QVariant result = json ? QJsonDocument::fromJson(json).toVariant() : QVariant();
    g_free(json);
    return result;
}

struct ScriptCall {
    QPointer<WebKitGtkPage> page;
    std::function<void(const QVariant &)> done;
};

void scriptDone(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall *>(data));
    GError *error = nullptr;
    JSCValue *value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    const QVariant answer = toVariant(value);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    if (call->page && call->done)
        call->done(answer);
}
} // namespace

// The engine's signals, answering for the client what a browser would ask its user or decide
// on its own.
struct WebKitGtkPage::Signals {
    static void loadChanged(WebKitWebView *, WebKitLoadEvent event, WebKitGtkPage *page)
    {
        page->loadChanged(event);
    }

    static gboolean loadFailed(WebKitWebView *, WebKitLoadEvent, gchar *, GError *error,
                               WebKitGtkPage *page)
    {
        // A load that a later one or a download took over did not fail as a page.
        const bool superseded =
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        page->loadFailed(superseded);
        // The page that was there stays behind the failure notice, no error page of WebKit's.
        return TRUE;
    }

    static void titleChanged(WebKitWebView *, GParamSpec *, WebKitGtkPage *page)
    {
        emit page->titleChanged(page->title());
    }

    static void urlChanged(WebKitWebView *, GParamSpec *, WebKitGtkPage *page)
    {
        // The engine takes the address a server redirects to before it asks whether the page
        // may go there; one that the page may never show itself as is not reported.
        const QUrl now = page->url();
        static const QStringList webSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                               QStringLiteral("about"), QStringLiteral("blob")};
        if (!webSchemes.contains(now.scheme()) &&
            !now.matches(page->ownShown, QUrl::StripTrailingSlash))
            return;
        emit page->urlChanged(now);
    }

    static void progressChanged(WebKitWebView *view, GParamSpec *, WebKitGtkPage *page)
    {
        emit page->loadProgress(int(webkit_web_view_get_estimated_load_progress(view) * 100));
    }

    static void processTerminated(WebKitWebView *, WebKitWebProcessTerminationReason reason,
                                  WebKitGtkPage *page)
    {
        page->processEnded(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    }

    static gboolean decidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                 WebKitPolicyDecisionType type, WebKitGtkPage *page)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto *response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // WebKit's own answer saves an attachment and shows what it can show; what it
            // cannot show it would drop, where a browser saves it.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
                webkit_response_policy_decision_is_mime_type_supported(response))
                return FALSE;
            webkit_policy_decision_download(decision);
            page->closeIfOnlyDownload();
            return TRUE;
        }
        Browsing *browsing = Browsing::current();
        if (!browsing)
            return FALSE;
        WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const QUrl url(
            fromUtf8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
        const bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        bool allowed = true;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            allowed = browsing->route(url, LinkPolicy::NewWindow) == LinkPolicy::OwnWindow;
        // What the client loads itself is the client's. Everything else the page does to its
        // address is decided here: links, scripts, forms and redirects alike. WebKitGTK asks
        // the same for the frames inside the page, and does not say which is which; only a
        // frame's own markup (srcdoc), which no page can be shown as, goes unasked.
        else if (url.toString() != QLatin1String("about:srcdoc") &&
                 (clicked || webkit_navigation_action_is_redirect(action) || !page->isOwnLoad(url)))
            allowed = browsing->route(url, clicked ? LinkPolicy::LinkClick : LinkPolicy::Other) ==
                      LinkPolicy::Stay;
        if (allowed)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget *create(WebKitWebView *view, WebKitNavigationAction *action,
                             WebKitGtkPage *page)
    {
        // A script's window.open asks here, without a policy decision before.
        Browsing *browsing = Browsing::current();
        const QUrl url(
            fromUtf8(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))));
        if (browsing &&
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER &&
            browsing->route(url, LinkPolicy::NewWindow) != LinkPolicy::OwnWindow)
            return nullptr;
        if (browsing && !browsing->mayOpenWindow())
            return nullptr;
        auto *popup = new PopupWindow(page);
        auto *opened = new WebKitGtkPage(popup, popup, view);
        popup->setPage(opened);
        return GTK_WIDGET(opened->view);
    }

    static void readyToShow(WebKitWebView *, WebKitGtkPage *page)
    {
        if (PopupWindow *popup = page->pendingPopup) {
            page->pendingPopup = nullptr;
            popup->present();
        }
    }

    // A close the client asked for only answers its question; the page's own window.close()
    // closes a pop-up, and the main page's does nothing.
    static void close(WebKitWebView *, WebKitGtkPage *page)
    {
        if (page->leaving == Leaving::Asking)
            page->answerLeave(true);
        else if (page->isPopup)
            emit page->closeRequested();
    }

    static gboolean enterFullScreen(WebKitWebView *, WebKitGtkPage *page)
    {
        // The client's window fills the screen for the page, never the engine's own window.
        if (!page->fullScreenWanted(true))
            QTimer::singleShot(0, page, &WebKitGtkPage::exitFullScreen);
        return TRUE;
    }

    static gboolean leaveFullScreen(WebKitWebView *, WebKitGtkPage *page)
    {
        page->fullScreenWanted(false);
        return TRUE;
    }

    // window.print(): the client's own printing asks the user, from the event loop.
    static gboolean print(WebKitWebView *, WebKitPrintOperation *, WebKitGtkPage *page)
    {
        emit page->printRequested();
        return TRUE;
    }

    static gboolean scriptDialog(WebKitWebView *, WebKitScriptDialog *dialog, WebKitGtkPage *page)
    {
        const QString message = fromUtf8(webkit_script_dialog_get_message(dialog));
        QWidget *window = page->window();
        const QUrl site = page->url();
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            PageDialog::ask(window, PageDialog::Alert, message, nullptr, site);
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(
                dialog, PageDialog::ask(window, PageDialog::Confirm, message, nullptr, site));
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            QString value = fromUtf8(webkit_script_dialog_prompt_get_default_text(dialog));
            if (PageDialog::ask(window, PageDialog::Prompt, message, &value, site))
                webkit_script_dialog_prompt_set_text(dialog, value.toUtf8().constData());
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
            // Only the client's question leaves a page that objects; otherwise the page goes.
            if (page->leaving != Leaving::Asking) {
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                break;
            }
            const bool leave = PageLeave::askUser(window, message, site);
            webkit_script_dialog_confirm_set_confirmed(dialog, leave);
            if (!leave)
                page->answerLeave(false);
            break;
        }
        }
        return TRUE;
    }

    // Camera, microphone, location and reading the clipboard go through the client's own
    // question, for the web application's origin only; notifications need none.
    static gboolean permissionRequest(WebKitWebView *view, WebKitPermissionRequest *request,
                                      WebKitGtkPage *page)
    {
        Browsing *browsing = Browsing::current();
        const QUrl origin = QUrl(fromUtf8(webkit_web_view_get_uri(view)))
                                .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                          QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        bool asked = true;
        Permissions::Feature feature = Permissions::Location;
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            auto *media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
            const bool camera = webkit_user_media_permission_is_for_video_device(media);
            const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
            feature = camera && microphone ? Permissions::CameraAndMicrophone
                      : camera             ? Permissions::Camera
                                           : Permissions::Microphone;
        } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
            feature = Permissions::ClipboardRead;
        } else if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
            asked = false;
        }
        if (asked && browsing) {
            std::shared_ptr<WebKitPermissionRequest> pending(
                WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), g_object_unref);
            browsing->permissions()->request(page->window(), origin, feature,
                                             [pending](bool allowed) {
                                                 if (allowed)
                                                     webkit_permission_request_allow(pending.get());
                                                 else
                                                     webkit_permission_request_deny(pending.get());
                                             });
            return TRUE;
        }
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && browsing &&
            browsing->allowsNotifications(origin))
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

    // Shows a page's notification as a tray balloon; the page's onclick runs when the user
    // clicks it.
    static gboolean showNotification(WebKitWebView *, WebKitNotification *notification,
                                     WebKitGtkPage *)
    {
        Browsing *browsing = Browsing::current();
        if (!browsing)
            return TRUE;
        std::shared_ptr<WebKitNotification> shown(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                                  g_object_unref);
        browsing->notify(fromUtf8(webkit_notification_get_title(notification)),
                         fromUtf8(webkit_notification_get_body(notification)),
                         [shown] { webkit_notification_clicked(shown.get()); });
        return TRUE;
    }

    static gboolean chooseFiles(WebKitWebView *, WebKitFileChooserRequest *request,
                                WebKitGtkPage *page)
    {
        const gchar *const *selected = webkit_file_chooser_request_get_selected_files(request);
        const QString suggested = selected && selected[0] ? fromUtf8(selected[0]) : QString();
        const QStringList files = FileChooser::choose(
            page,
            webkit_file_chooser_request_get_select_multiple(request) ? FileChooser::Files
                                                                     : FileChooser::OneFile,
            suggested);
        if (files.isEmpty()) {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }
        std::vector<QByteArray> paths;
        for (const QString &file : files)
            paths.push_back(QFile::encodeName(file));
        std::vector<const gchar *> list;
        for (const QByteArray &path : paths)
            list.push_back(path.constData());
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, list.data());
        return TRUE;
    }

    // A proxy that wants a password gets the answer the user gave for the client's own
    // requests, or asks once for all of them; a server's own question goes unanswered, as on
    // the other engines.
    static gboolean authenticate(WebKitWebView *, WebKitAuthenticationRequest *request,
                                 WebKitGtkPage *page)
    {
        if (!webkit_authentication_request_is_for_proxy(request)) {
            webkit_authentication_request_cancel(request);
            return TRUE;
        }
        if (!webkit_authentication_request_is_retry(request))
            ++page->proxyQuestions;
        QAuthenticator answer;
        const QString proxy = fromUtf8(webkit_authentication_request_get_host(request));
        if (!ProxyCredentials::instance().answer(proxy, &answer, page,
                                                 QString::number(page->proxyQuestions))) {
            webkit_authentication_request_cancel(request);
            return TRUE;
        }
        WebKitCredential *credential = webkit_credential_new(
            answer.user().toUtf8().constData(), answer.password().toUtf8().constData(),
            WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
        webkit_authentication_request_authenticate(request, credential);
        webkit_credential_free(credential);
        return TRUE;
    }

    static void foundText(WebKitFindController *, guint matches, WebKitGtkPage *page)
    {
        // The engine counts the matches but does not say which one it shows: the find bar
        // counts its steps, round the page as the search goes.
        const int total = int(matches);
        if (page->findAt < 1)
            page->findAt = total;
        else if (page->findAt > total)
            page->findAt = 1;
        page->foundText(true, page->findAt, total);
    }

    static void notFound(WebKitFindController *, WebKitGtkPage *page) { page->foundText(false); }

    // The client's own context menu, for what lies under the pointer, instead of the engine's.
    static gboolean contextMenu(WebKitWebView *, WebKitContextMenu *menu, GdkEvent *,
                                WebKitHitTestResult *hit, WebKitGtkPage *page)
    {
        // A page that shows a menu of its own (it prevented the contextmenu event) still
        // makes the engine ask, with nothing to offer.
        if (webkit_context_menu_get_n_items(menu) == 0)
            return TRUE;
        ContextMenu::Target target;
        target.editable = webkit_hit_test_result_context_is_editable(hit);
        target.hasSelection = webkit_hit_test_result_context_is_selection(hit);
        target.canPaste = !QApplication::clipboard()->text().isEmpty();
        if (webkit_hit_test_result_context_is_link(hit))
            target.link = QUrl(fromUtf8(webkit_hit_test_result_get_link_uri(hit)));
        if (webkit_hit_test_result_context_is_image(hit))
            target.image = QUrl(fromUtf8(webkit_hit_test_result_get_image_uri(hit)));
        page->imageShown = target.image;
        // Only the engine can copy the image it shows: its own menu's action does it.
        if (page->copyImage)
            g_object_unref(std::exchange(page->copyImage, nullptr));
        for (GList *item = webkit_context_menu_get_items(menu); item; item = item->next) {
            auto *entry = static_cast<WebKitContextMenuItem *>(item->data);
            if (webkit_context_menu_item_get_stock_action(entry) ==
                WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD) {
                page->copyImage =
                    G_OBJECT(g_object_ref(webkit_context_menu_item_get_gaction(entry)));
                break;
            }
        }
        page->showContextMenu(target, QCursor::pos());
        return TRUE;
    }
};

QString WebPage::engineName()
{
    return QStringLiteral("webkitgtk");
}

void WebPage::prepareProcess(int *argc, char ***argv)
{
    GtkPlugView::startToolkits(argc, argv);
}
void WebPage::setUpStorage(QObject *owner, const QString &directory)
{
    prepareEngine();
    if (theContext)
        return;
    // Web storage, databases and caches in the client's data directory, the one the other
    // engines use; cookies in a file there, kept across runs.
    const QByteArray dir = QFile::encodeName(directory);
    WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
        "base-data-directory", dir.constData(), "base-cache-directory", dir.constData(), nullptr);
    theContext = makeContext(manager);
    g_object_unref(manager);
    const QByteArray cookies = QFile::encodeName(directory + QStringLiteral("/cookies.sqlite"));
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(theContext),
                                                 cookies.constData(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(theContext),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    // WebKit keeps a web context until the process ends, whatever owns the pages.
    Q_UNUSED(owner);
}

WebPage *WebPage::create(QWidget *parent)
{
    return new WebKitGtkPage(parent);
}

WebKitGtkPage::WebKitGtkPage(QWidget *parent, PopupWindow *popup, WebKitWebView *opener)
    : WebPage(parent), pendingPopup(popup), isPopup(popup), limitMs(unresponsiveLimit())
{
    WebKitWebContext *engine = context();
    WebKitSettings *settings = makeSettings();
    // A pop-up shares the web process of the page that opened it, which keeps window.opener.
    view = opener ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                                 "settings", settings, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine,
                                                 "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(view);
    g_object_set_data(G_OBJECT(view), kPageKey, static_cast<QWidget *>(this));
    WebKitUserScript *holdAfterPrint = webkit_user_script_new_for_world(
        kHoldAfterPrint, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kClientWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                           holdAfterPrint);
    webkit_user_script_unref(holdAfterPrint);
    refuseFullScreen =
        webkit_user_script_new(kRefuseFullScreen, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    allowFullScreen(false);
    setAcceptDrops(true);
    plugView = new GtkPlugView(GTK_WIDGET(view), this);
    setView(plugView);
    plugView->keepUncovered(findBar());
    connect(plugView, &GtkPlugView::userInput, this, [this] { userGesture(); });

    g_signal_connect(view, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(Signals::titleChanged), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(Signals::urlChanged), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(Signals::progressChanged),
                     this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::processTerminated), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(Signals::scriptDialog), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(Signals::permissionRequest), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(Signals::showNotification), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(Signals::chooseFiles), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(Signals::authenticate), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(Signals::contextMenu), this);
    g_signal_connect(view, "close", G_CALLBACK(Signals::close), this);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(Signals::enterFullScreen), this);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(Signals::leaveFullScreen), this);
    g_signal_connect(view, "print", G_CALLBACK(Signals::print), this);
    WebKitFindController *finder = webkit_web_view_get_find_controller(view);
    g_signal_connect(finder, "found-text", G_CALLBACK(Signals::foundText), this);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(Signals::notFound), this);
    if (popup)
        g_signal_connect(view, "ready-to-show", G_CALLBACK(Signals::readyToShow), this);

    paintTimer = new QTimer(this);
    paintTimer->setSingleShot(true);
    paintTimer->setInterval(kPaintCheckMs);
    connect(paintTimer, &QTimer::timeout, this, &WebKitGtkPage::checkPaint);

    watchdog = new QTimer(this);
    connect(watchdog, &QTimer::timeout, this, &WebKitGtkPage::askProcess);
    watchdog->start(std::max(1, limitMs / 5));
}

WebKitGtkPage::~WebKitGtkPage()
{
    // The web process's end, as the page goes, is no crash of a page still shown.
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
    g_object_set_data(G_OBJECT(view), kPageKey, nullptr);
    if (copyImage)
        g_object_unref(copyImage);
    webkit_user_script_unref(refuseFullScreen);
    webkit_web_view_stop_loading(view);
    g_object_unref(view);
}

void WebKitGtkPage::loadChanged(int event)
{
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        loading = true;
        endReported = false;
        owing = 0;
        paintDue = paintRetried = false;
        ++paintLoad;
        paintTimer->stop();
        emit loadStarted();
        break;
    case WEBKIT_LOAD_COMMITTED:
        // A new document, perhaps in a new web process, owes no answer to the old one's
        // question.
        owing = 0;
        memoryBound().lookForProcesses();
        break;
    case WEBKIT_LOAD_FINISHED:
        if (!loading)
            break;
        loading = false;
        if (!std::exchange(endReported, false)) {
            paintDue = true;
            schedulePaintCheck();
            emit loadFinished(true);
        }
        break;
    default:
        break;
    }
}

void WebKitGtkPage::loadFailed(bool superseded)
{
    if (!loading || endReported)
        return;
    endReported = true;
    if (!superseded)
        emit loadFinished(false);
}

void WebKitGtkPage::closeIfOnlyDownload()
{
    // A pop-up opened only for a download has nothing to show.
    const QUrl shown = url();
    if (shown.isEmpty() || shown.toString() == QLatin1String("about:blank")) {
        if (auto *popup = qobject_cast<PopupWindow *>(window()))
            QTimer::singleShot(0, popup, &QWidget::close);
    }
}

void WebKitGtkPage::processEnded(bool byClient)
{
    owing = 0;
    // Ended through the API only when it stopped answering; otherwise it crashed or ran out
    // of memory.
    if (!byClient || std::exchange(endedHung, false))
        emit crashed();
}

void WebKitGtkPage::askProcess()
{
    if (owing) {
        if (Platform::monotonicMs() - askedAt < limitMs)
            return;
        // Its end comes back as web-process-terminated, and the page reports the crash.
        owing = 0;
        endedHung = true;
        webkit_web_view_terminate_web_process(view);
        return;
    }
    if (!webkit_web_view_get_uri(view))
        return; // no web process to ask yet
    static quint64 questions = 0;
    owing = ++questions;
    askedAt = Platform::monotonicMs();
    // Asked in a world of its own, so the page's scripts never see the question; the answer
    // only comes once the web process is free to run it.
    auto *call = new ScriptCall{this, [this, asked = owing](const QVariant &) {
                                    if (owing == asked)
                                        owing = 0;
                                }};
    webkit_web_view_evaluate_javascript(view, "0", -1, "tarnix-watch", nullptr, nullptr, scriptDone,
                                        call);
}

bool WebKitGtkPage::isOwnLoad(const QUrl &target)
{
    if (ownTarget.isEmpty() || !target.matches(ownTarget, QUrl::StripTrailingSlash))
        return false;
    ownTarget.clear();
    return true;
}

void WebKitGtkPage::load(const QUrl &url)
{
    ownTarget = ownShown = url;
    webkit_web_view_load_uri(view, url.toEncoded().constData());
}

void WebKitGtkPage::setHtml(const QString &html, const QUrl &baseUrl)
{
    ownTarget = ownShown = baseUrl.isEmpty() ? QUrl(QStringLiteral("about:blank")) : baseUrl;
    const QByteArray base = baseUrl.toEncoded();
    webkit_web_view_load_html(view, html.toUtf8().constData(),
                              base.isEmpty() ? nullptr : base.constData());
}

void WebKitGtkPage::stop()
{
    webkit_web_view_stop_loading(view);
    // The engine reports the end of a stopped load from the event loop, after whatever the
    // caller starts next; it is reported here instead, as QtWebKit does.
    if (loading && !endReported) {
        endReported = true;
        emit loadFinished(false);
    }
}

void WebKitGtkPage::reload()
{
    ownTarget = ownShown = url();
    webkit_web_view_reload(view);
}

QUrl WebKitGtkPage::url() const
{
    return QUrl(fromUtf8(webkit_web_view_get_uri(view)));
}

QString WebKitGtkPage::title() const
{
    return fromUtf8(webkit_web_view_get_title(view));
}

void WebKitGtkPage::runJavaScript(const QString &script,
                                  const std::function<void(const QVariant &)> &done)
{
    const QByteArray source = script.toUtf8();
    webkit_web_view_evaluate_javascript(view, source.constData(), source.size(), nullptr, nullptr,
                                        nullptr, scriptDone, new ScriptCall{this, done});
}

void WebKitGtkPage::sendKey(QKeyEvent *event)
{
    plugView->sendKey(event);
}

QWidget *WebKitGtkPage::inputWidget() const
{
    return plugView;
}

void WebKitGtkPage::setCovered(bool covered)
{
    this->covered = covered;
    plugView->setCovered(covered);
    schedulePaintCheck();
}

void WebKitGtkPage::showEvent(QShowEvent *event)
{
    WebPage::showEvent(event);
    schedulePaintCheck();
}

// WebKitGTK's accelerated paths paint nothing on some graphics stacks, and say nothing. The
// engine's own rendering of the page is compared with what the X server shows in its window.
void WebKitGtkPage::schedulePaintCheck()
{
    if (!paintDue || covered || !isVisible())
        paintTimer->stop();
    else if (!paintTimer->isActive())
        paintTimer->start();
}

void WebKitGtkPage::checkPaint()
{
    // A page hidden or covered meanwhile is looked at once it shows again.
    if (!paintDue || covered || !isVisible() || !plugView->isSeen())
        return;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<PaintSnapshot> asked(static_cast<PaintSnapshot *>(data));
            cairo_surface_t *surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!surface)
                return;
            QImage page;
            if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
                cairo_surface_flush(surface);
                page = QImage(cairo_image_surface_get_data(surface),
                              cairo_image_surface_get_width(surface),
                              cairo_image_surface_get_height(surface),
                              cairo_image_surface_get_stride(surface),
                              QImage::Format_ARGB32_Premultiplied)
                           .copy();
            }
            cairo_surface_destroy(surface);
            if (!page.isNull() && asked->page && asked->page->paintLoad == asked->load)
                asked->page->comparePaint(page);
        },
        new PaintSnapshot{this, paintLoad});
}

void WebKitGtkPage::comparePaint(const QImage &page)
{
    if (!paintDue || covered)
        return;
    const QVector<QRgb> shown = plugView->shownColours(paintSpots());
    if (shown.size() != paintSpots().size())
        return; // not shown after all: looked at when it shows again
    if (showsPage(page, shown)) {
        paintDue = false;
        emit paintChecked(true);
        return;
    }
    if (!std::exchange(paintRetried, true)) {
        plugView->redraw();
        paintTimer->start();
        return;
    }
    paintDue = false;
    static bool told = false;
    if (!std::exchange(told, true))
        qWarning("tarnix-client: the page has not been drawn on the screen; if the window stays "
                 "blank, start the client with WEBKIT_DISABLE_COMPOSITING_MODE=1");
    emit paintChecked(false);
}

void WebKitGtkPage::dragEnterEvent(QDragEnterEvent *event)
{
    dragged = localFiles(event->mimeData());
    if (dragged.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dispatchDrag("dragenter", event->pos());
    dispatchDrag("dragover", event->pos());
}

void WebKitGtkPage::dragMoveEvent(QDragMoveEvent *event)
{
    if (dragged.isEmpty()) {
        event->ignore();
        return;
    }
    const QStringList now = localFiles(event->mimeData());
    if (!now.isEmpty())
        dragged = now;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dispatchDrag("dragover", event->pos());
}

void WebKitGtkPage::dragLeaveEvent(QDragLeaveEvent *)
{
    if (!dragged.isEmpty())
        dispatchDrag("dragleave", mapFromGlobal(QCursor::pos()));
    dragged.clear();
}

void WebKitGtkPage::dropEvent(QDropEvent *event)
{
    if (dragged.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dispatchDrag("drop", event->pos());
    dragged.clear();
}

void WebKitGtkPage::dispatchDrag(const char *type, const QPoint &pos)
{
    QJsonArray files;
    if (qstrcmp(type, "drop") == 0) {
        const QMimeDatabase types;
        for (const QString &path : qAsConst(dragged)) {
            QFile file(path);
            // A folder, or a file that cannot be read, is left out, as a browser leaves it.
            if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
                continue;
            files.append(QJsonObject{
                {QStringLiteral("name"), QFileInfo(path).fileName()},
                {QStringLiteral("type"), types.mimeTypeForFile(path).name()},
                {QStringLiteral("lastModified"),
                 double(QFileInfo(path).lastModified().toMSecsSinceEpoch())},
                {QStringLiteral("data"), QString::fromLatin1(file.readAll().toBase64())}});
        }
    }
    // In the page's own pixels, which zoom makes larger than the window's.
    const QPointF at = QPointF(plugView->mapFrom(this, pos)) / (zoom() / 100.0);
    const QByteArray list = QJsonDocument(files).toJson(QJsonDocument::Compact);
    runJavaScript(
        QString::fromUtf8(kDispatchDrag) +
        QStringLiteral("('%1', %2, %3, ").arg(QLatin1String(type)).arg(at.x()).arg(at.y()) +
        QString::fromUtf8(list) + QStringLiteral(");"));
}

void WebKitGtkPage::applyZoomFactor(qreal factor)
{
    webkit_web_view_set_zoom_level(view, factor);
}

void WebKitGtkPage::findText(const QString &text, bool backward)
{
    WebKitFindController *finder = webkit_web_view_get_find_controller(view);
    if (text.isEmpty()) {
        webkit_find_controller_search_finish(finder);
        findShown.clear();
        return;
    }
    if (text.compare(findShown, Qt::CaseInsensitive) != 0)
        findAt = backward ? 0 : 1;
    else
        findAt += backward ? -1 : 1;
    findShown = text;
    guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backward)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    webkit_find_controller_search(finder, text.toUtf8().constData(), options, G_MAXUINT);
}

// The engine's own context menu is never shown; the items of the client's that act on the page
// reach it here.
void WebKitGtkPage::runContextAction(ContextMenu::Item item)
{
    switch (item) {
    case ContextMenu::Cut:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
        break;
    case ContextMenu::Copy:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
        break;
    case ContextMenu::Paste:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
        break;
    case ContextMenu::SelectAll:
        webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
    case ContextMenu::CopyImage:
        if (copyImage)
            g_action_activate(G_ACTION(copyImage), nullptr);
        break;
    case ContextMenu::SaveImage:
        // Comes back as a download of this page's, which the download saver takes.
        if (imageShown.isValid())
            g_object_unref(webkit_web_view_download_uri(view, imageShown.toEncoded().constData()));
        break;
    default:
        break;
    }
}

void WebKitGtkPage::askToLeave(const std::function<void(bool)> &done)
{
    // Without a document there is no page to ask.
    if (!webkit_web_view_get_uri(view)) {
        done(true);
        return;
    }
    leaving = Leaving::Asking;
    leaveAnswer = done;
    // The engine runs the beforeunload in the web process: a page that lets itself be closed
    // comes back as "close", one that objects as a question to the user.
    webkit_web_view_try_close(view);
}

void WebKitGtkPage::answerLeave(bool mayGo)
{
    leaving = Leaving::No;
    if (const auto done = std::exchange(leaveAnswer, nullptr))
        done(mayGo);
}

void WebKitGtkPage::unload(const std::function<void()> &done)
{
    leaving = Leaving::Unloading;
    const QUrl blank(QStringLiteral("about:blank"));
    auto *once = new QObject(this);
    connect(this, &WebPage::loadFinished, once, [this, once, done, blank] {
        // The end of a load that the empty page took over comes first.
        if (url() != blank)
            return;
        delete once;
        done();
    });
    load(blank);
}

void WebKitGtkPage::print(QPrinter *printer, const std::function<void(bool)> &done)
{
    GtkPrintSettings *settings = gtk_print_settings_new();
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        // GTK's printer into a file writes the PDF, with the page's text as text.
        const QByteArray name = filePrinterName();
        const QString file = printer->outputFileName();
        if (name.isEmpty() || file.isEmpty()) {
            g_object_unref(settings);
            done(false);
            return;
        }
        gchar *uri = g_filename_to_uri(QFile::encodeName(file).constData(), nullptr, nullptr);
        gtk_print_settings_set_printer(settings, name.constData());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        g_free(uri);
    } else {
        // The same system printers as Qt's dialog lists, by the same names.
        gtk_print_settings_set_printer(settings, printer->printerName().toUtf8().constData());
    }
    gtk_print_settings_set_n_copies(settings, printer->copyCount());

    const QPageLayout layout = printer->pageLayout();
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    GtkPageSetup *setup = gtk_page_setup_new();
    GtkPaperSize *size =
        gtk_paper_size_new_custom("tarnix", "tarnix", paper.width(), paper.height(), GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(setup, size);
    gtk_paper_size_free(size);
    gtk_page_setup_set_orientation(setup, layout.orientation() == QPageLayout::Landscape
                                              ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                              : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, margins.top(), GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, margins.bottom(), GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, margins.left(), GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, margins.right(), GTK_UNIT_MM);

    WebKitPrintOperation *operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(settings);
    g_object_unref(setup);
    auto *job = new PrintJob{done, false};
    g_signal_connect(operation, "failed", G_CALLBACK(printFailed), job);
    g_signal_connect(operation, "finished", G_CALLBACK(printEnded), job);
    webkit_print_operation_print(operation);
}

void WebKitGtkPage::printFinished()
{
    webkit_web_view_evaluate_javascript(
        view, "if (window.tarnixPrintFinished) window.tarnixPrintFinished();", -1, kClientWorld,
        nullptr, nullptr, nullptr, nullptr);
}

void WebKitGtkPage::allowFullScreen(bool allowed)
{
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view), allowed);
    // For the documents loaded from now on.
    WebKitUserContentManager *scripts = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_remove_script(scripts, refuseFullScreen);
    if (!allowed)
        webkit_user_content_manager_add_script(scripts, refuseFullScreen);
}

void WebKitGtkPage::exitFullScreen()
{
    runJavaScript(QStringLiteral(
        "(document.exitFullscreen || document.webkitExitFullscreen || function () {})"
        ".call(document);"));
}
