#include "backend.h"

#include "assets.h"
#include "installer.h"
#include "scenarios.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace
{
const std::size_t kChunkBytes = 64 * 1024;
// The size of the demo's downloadable report.
const std::size_t kReportBytes = 48 * 1024;
const auto kStallTime = std::chrono::seconds(10);
// Lets the client read the bytes before the reset, which would otherwise discard them.
const auto kPauseBeforeReset = std::chrono::milliseconds(200);
// Vue 3 as an ES module, from the npm package.
const char *const kVueFile = "vue.esm-browser.prod.js";

// How long a shared cache may keep the installer without asking again. Its name carries its
// version, so a new release never meets an old copy.
const char *const kInstallerCacheControl = "public, max-age=3600";

std::string httpDate(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// The first and last byte of a single range "bytes=FIRST-" or "bytes=FIRST-LAST"; false for
// anything else, which is then answered with the whole body.
bool parseByteRange(const std::string &header, std::uint64_t &first, std::uint64_t &last)
{
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string spec = header.substr(prefix.size());
    const std::size_t dash = spec.find('-');
    if (dash == std::string::npos || dash == 0 || spec.find(',') != std::string::npos)
        return false;
    const auto number = [](const std::string &text, std::uint64_t &out) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoull(text);
        return true;
    };
    if (!number(spec.substr(0, dash), first))
        return false;
    last = UINT64_MAX;
    const std::string rest = spec.substr(dash + 1);
    return rest.empty() || (number(rest, last) && last >= first);
}

// Counts the body bytes an answer hands to its connection and logs them when the answer is
// done with, whether it was sent whole, cut or dropped by the client.
class SentCounter
{
public:
    SentCounter(std::function<void(const std::string &)> log, std::string prefix)
        : log(std::move(log)), prefix(std::move(prefix))
    {
    }
    ~SentCounter() { log(prefix + " " + std::to_string(bytes)); }
    std::uint64_t bytes = 0;

private:
    std::function<void(const std::string &)> log;
    std::string prefix;
};

std::string endpointText(const Endpoint &e)
{
    return e.host + ":" + std::to_string(e.port);
}

std::string contentTypeOf(const std::string &file)
{
    const std::string ext = file.substr(file.rfind('.') + 1);
    if (ext == "html")
        return "text/html; charset=utf-8";
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "js")
        return "application/javascript; charset=utf-8";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "json")
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

// Why binding address:port fails, found by trying it with a plain socket.
std::string bindFailureReason(const Endpoint &e)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::strerror(errno);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(e.port));
    inet_pton(AF_INET, e.address.c_str(), &addr.sin_addr);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    const int error = errno;
    close(fd);
    if (rc == 0)
        return "the port could not be opened";
    if (error == EADDRINUSE)
        return "the port is already in use (is another demo backend or web server running?)";
    if (error == EACCES)
        return "permission denied (ports below 1024 need root: run it with sudo)";
    return std::strerror(error);
}

// Sends a TCP reset on the server side of the given connection: disconnecting a connected
// TCP socket with AF_UNSPEC aborts it on Linux. The descriptor stays open for its owner.
bool resetConnection(const std::string &peerAddress, int peerPort, int localPort)
{
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{}, local{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET)
            continue;
        length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        if (ntohs(peer.sin_port) == peerPort && ntohs(local.sin_port) == localPort &&
            peerAddress == text) {
            sockaddr unspecified{};
            unspecified.sa_family = AF_UNSPEC;
            return connect(fd, &unspecified, sizeof unspecified) == 0;
        }
    }
    return false;
}
} // namespace

Backend::Backend(const Options &options, std::string signedMembers)
    : options(options), signedMembers(std::move(signedMembers))
{
    // Uploaded a day ago, so that an upload during the run is always later.
    upload.modified = static_cast<std::int64_t>(std::time(nullptr)) - 24 * 3600;
    const int defaultPort = options.tls() ? 443 : 80;
    installerBaseUrl =
        scheme() + "://" + options.api.host +
        (options.api.port == defaultPort ? "" : ":" + std::to_string(options.api.port)) +
        "/download/";
    addWebApp();
    addPage(options.home, "home page", "home.html");
    addPage(options.admin, "back-end page", "admin.html");
    addVersionApi();
    addInstaller();
    addNotFound();
}

Backend::~Backend()
{
    stop();
}

std::string Backend::Listener::servicesText() const
{
    std::string text;
    for (const std::string &s : services)
        text += (text.empty() ? "" : ", ") + s;
    return text;
}

Backend::Listener &Backend::listenerFor(const Endpoint &endpoint, const std::string &service)
{
    for (auto &l : listeners) {
        if (l->endpoint.address == endpoint.address && l->endpoint.port == endpoint.port) {
            l->services.push_back(service);
            return *l;
        }
    }
    auto l = std::make_unique<Listener>();
    l->endpoint = endpoint;
    l->services.push_back(service);
    if (options.tls())
        l->server = std::make_unique<httplib::SSLServer>(options.tlsCertFile.c_str(),
                                                         options.tlsKeyFile.c_str());
    else
        l->server = std::make_unique<httplib::Server>();
    // The library's default adds SO_REUSEPORT, which would let a second backend share the
    // ports silently instead of failing to start.
    l->server->set_socket_options([](socket_t sock) {
        const int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // An idle kept-alive connection holds up stop() until it times out, so keep that short.
    l->server->set_keep_alive_timeout(1);
    // Requests held on purpose (hang, stall, throttle) each keep a worker busy.
    l->server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    listeners.push_back(std::move(l));
    return *listeners.back();
}

void Backend::addWebApp()
{
    Listener &l = listenerFor(options.webapp, "web application");
    l.servesRoot = true;
    const auto page = serveAsset("index.html");
    std::function<void(const httplib::Request &, httplib::Response &)> runaway;
    if (!options.runaway.empty())
        runaway = serveAsset("runaway-" + options.runaway + ".html");
    const auto delay = std::chrono::milliseconds(options.pageDelayMs);
    l.server->Get(
        "/", [this, page, runaway, delay](const httplib::Request &req, httplib::Response &res) {
            if (delay.count() > 0 && !sleepUntil(std::chrono::steady_clock::now() + delay)) {
                res.status = 503;
                return;
            }
            // Only the first answer runs away, so that a retry brings the real page back.
            if (runaway && !runawayServed.exchange(true)) {
                runaway(req, res);
                return;
            }
            page(req, res);
        });
    for (const char *file :
         {"login.css", "login.js", "logo.svg", "tools.html", "tools.js", "popup.html",
          "runaway-loop.html", "runaway-alloc.html", "board.html", "board.css", "board-check.js",
          "board.js", "baseline.css", "baseline.js", "baseline-tla.js", "draft.html",
          "habits.html", "habits.js"})
        l.server->Get(std::string("/") + file, serveAsset(file));
    // The team board's data, asked for with fetch.
    l.server->Get("/api/team", serveAsset("team.json"));
    // Vue is there only when it was installed before the build; otherwise the board, whose
    // import then fails, says that it is missing.
    if (findAsset(kVueFile))
        l.server->Get(std::string("/vendor/") + kVueFile, serveAsset(kVueFile));
    // The notes app that Vite and Tailwind build from demo/app; a build without them serves a
    // page that says so.
    if (findAsset("app.html")) {
        l.server->Get("/app/", serveAsset("app.html"));
        l.server->Get("/app/app.js", serveAsset("app.js"));
        l.server->Get("/app/app.css", serveAsset("app.css"));
    } else {
        l.server->Get("/app/", serveAsset("app-missing.html"));
    }
    addDownloads(l);
    // The page reports its own address here once loaded; the request log shows it.
    l.server->Get("/beacon", [this](const httplib::Request &req, httplib::Response &res) {
        res.status = 204;
        log(req, "204");
    });
}

void Backend::addDownloads(Listener &l)
{
    // A small document served as an attachment, as a web application's export would be.
    // With --throttle it comes as slowly as the installer, so a test can act while it runs.
    l.server->Get("/files/report.pdf", [this](const httplib::Request &req, httplib::Response &res) {
        auto body = std::make_shared<std::string>("%PDF-1.4\n% Tarnix demo report\n");
        while (body->size() < kReportBytes)
            *body += "% line " + std::to_string(body->size()) + " of the demo report\n";
        body->resize(kReportBytes);
        res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
        const std::uint64_t bytesPerSecond = options.throttleKiBps * 1024;
        if (bytesPerSecond == 0) {
            res.set_content(*body, "application/pdf");
        } else {
            const auto started = std::chrono::steady_clock::now();
            res.set_content_provider(body->size(), "application/pdf",
                                     [=](size_t offset, size_t length, httplib::DataSink &sink) {
                                         const std::uint64_t chunk =
                                             throttledChunk(length, bytesPerSecond);
                                         return sink.write(body->data() + offset, chunk) &&
                                                pace(started, offset + chunk, bytesPerSecond);
                                     });
        }
        log(req, std::to_string(res.status = 200));
    });
    // An attachment whose connection ends after half of the announced length.
    l.server->Get("/files/broken.pdf", [this](const httplib::Request &req, httplib::Response &res) {
        res.status = 200;
        res.set_header("Content-Disposition", "attachment; filename=\"broken.pdf\"");
        res.set_content_provider(kReportBytes, "application/pdf",
                                 [](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset >= kReportBytes / 2)
                                         return false;
                                     const std::string half(kReportBytes / 2, 'b');
                                     return sink.write(half.data(), half.size());
                                 });
        log(req, "200");
    });
}

void Backend::addPage(const Endpoint &endpoint, const std::string &service, const std::string &file)
{
    Listener &l = listenerFor(endpoint, service);
    if (l.servesRoot) {
        std::fprintf(stderr, "tarnix-demo-backend: %s shares %s with another page; not served\n",
                     service.c_str(), endpointText(endpoint).c_str());
        return;
    }
    l.servesRoot = true;
    l.server->Get("/", serveAsset(file));
}

std::function<void(const httplib::Request &, httplib::Response &)>
Backend::serveAsset(const std::string &file)
{
    const Asset *asset = findAsset(file);
    const std::string type = contentTypeOf(file);
    return [this, asset, type](const httplib::Request &req, httplib::Response &res) {
        // The pages are rebuilt into the program; a cached copy would hide a change.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(asset->data.data(), asset->data.size(), type);
        log(req, std::to_string(res.status = 200));
    };
}

void Backend::addVersionApi()
{
    Listener &l = listenerFor(options.api, "version API");
    const std::string path = "/services/enterprise/app_version";
    if (options.scenario == "hang") {
        l.server->Get(path, [this](const httplib::Request &req, httplib::Response &res) {
            log(req, "-");
            std::unique_lock<std::mutex> lock(stopMutex);
            stopSignal.wait(lock, [this] { return stopping; });
            // Even at shutdown the request gets no answer: the connection is reset instead.
            resetConnection(req.remote_addr, req.remote_port, req.local_port);
            res.status = 503;
        });
        return;
    }
    l.server->Get(path, [this](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("app_id") != "5") {
            res.status = 400;
            res.set_content("{\"status\":{\"code\":\"400\"},\"message\":\"unknown app_id\"}",
                            "application/json; charset=utf-8");
        } else {
            const ApiReply reply = versionReply(options.scenario, installerBaseUrl, signedMembers);
            // Lets a shared cache keep the answer for a minute, as a busy API might; a client
            // that asks with no-cache still reaches the API every time. A cache counts the
            // minute from the Date.
            res.set_header("Cache-Control", "public, max-age=60");
            res.set_header("Date", httpDate(std::time(nullptr)));
            res.status = reply.httpStatus;
            res.set_content(reply.body, "application/json; charset=utf-8");
        }
        log(req, std::to_string(res.status));
    });
}

void Backend::addInstaller()
{
    Listener &l = listenerFor(options.api, "installer");
    l.server->Get(
        R"(/download/tarnix-setup-(\d+(?:\.\d+)*)\.sh)",
        [this](const httplib::Request &req, httplib::Response &res) { serveInstaller(req, res); });
}

void Backend::serveInstaller(const httplib::Request &req, httplib::Response &res)
{
    if (options.installerFailure == InstallerFailure::NotFound) {
        res.status = 404;
        res.set_content("No installer here (demo backend, --installer-fail 404).\n", "text/plain");
        log(req, "404");
        return;
    }
    if (options.installerFailure == InstallerFailure::Stall &&
        !sleepUntil(std::chrono::steady_clock::now() + kStallTime)) {
        res.status = 503;
        return;
    }
    Upload current;
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        current = upload;
    }
    const std::string version = req.matches[1].str();
    auto body = std::make_shared<InstallerBody>(version, options.installerSize, current.rebuilt);
    if (!body->valid()) {
        res.status = 500;
        res.set_content("--installer-size is below the installer script's own size\n",
                        "text/plain");
        log(req, "500");
        return;
    }

    // Validators and freshness as a static file server gives them: a cache keeps the file and
    // a download that broke asks for the rest of the same file only.
    const std::string etag = "\"" + version + "-" + std::to_string(body->size()) + "-" +
                             std::to_string(current.generation) + "\"";
    const std::string modified = httpDate(current.modified);
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", modified);
    res.set_header("Cache-Control", kInstallerCacheControl);
    res.set_header("Accept-Ranges", "bytes");
    // Without a Date a cache takes the answer as stale at once, whatever its max-age.
    res.set_header("Date", httpDate(std::time(nullptr)));

    // A cache that asks whether its copy is still the current file is told so without a body.
    const std::string ifNoneMatch = req.get_header_value("If-None-Match");
    if (ifNoneMatch == etag ||
        (ifNoneMatch.empty() && req.get_header_value("If-Modified-Since") == modified)) {
        res.status = 304;
        log(req, "304");
        return;
    }

    // A range is served only of the file the client names in If-Range; of another file the
    // whole body comes, with status 200. The library would apply the range again on its own.
    std::uint64_t first = 0, last = body->size() - 1;
    bool partial = false;
    if (req.has_header("Range")) {
        const std::string ifRange = req.get_header_value("If-Range");
        std::uint64_t from = 0, to = 0;
        if ((ifRange.empty() || ifRange == etag || ifRange == modified) &&
            parseByteRange(req.get_header_value("Range"), from, to)) {
            if (from >= body->size()) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
                log(req, "416");
                return;
            }
            first = from;
            last = std::min(to, body->size() - 1);
            partial = true;
        }
    }
    const_cast<httplib::Request &>(req).ranges.clear();

    const bool cut = options.installerFailure == InstallerFailure::Reset ||
                     (options.installerFailure == InstallerFailure::Cut && !partial &&
                      !installerCut.exchange(true));
    const std::uint64_t cutAt = body->size() / 2;
    const bool replaceAtCut = cut && options.installerReplace != InstallerReplace::None;
    const std::uint64_t bytesPerSecond = options.throttleKiBps * 1024;
    const auto started = std::chrono::steady_clock::now();
    const std::string peer = req.remote_addr;
    const int peerPort = req.remote_port;
    const int localPort = req.local_port;

    res.status = partial ? 206 : 200;
    if (partial)
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" +
                                            std::to_string(body->size()));
    std::string host = req.get_header_value("Host");
    auto sent =
        std::make_shared<SentCounter>([this](const std::string &line) { logLine(line); },
                                      "SENT " + (host.empty() ? std::string("-") : host) + " " +
                                          req.target + " " + std::to_string(res.status));
    res.set_content_provider(last - first + 1, "application/x-sh",
                             [=](size_t offset, size_t length, httplib::DataSink &sink) {
                                 const std::uint64_t at = first + offset;
                                 if (cut && at >= cutAt) {
                                     sleepUntil(std::chrono::steady_clock::now() +
                                                kPauseBeforeReset);
                                     resetConnection(peer, peerPort, localPort);
                                     if (replaceAtCut)
                                         replaceInstaller();
                                     return false;
                                 }
                                 std::uint64_t chunk = throttledChunk(length, bytesPerSecond);
                                 if (cut)
                                     chunk = std::min<std::uint64_t>(chunk, cutAt - at);
                                 std::string buffer(chunk, '\0');
                                 body->copy(at, buffer.data(), buffer.size());
                                 if (!sink.write(buffer.data(), buffer.size()))
                                     return false;
                                 sent->bytes += chunk;
                                 return pace(started, offset + chunk, bytesPerSecond);
                             });
    log(req, std::to_string(res.status));
}

void Backend::replaceInstaller()
{
    std::lock_guard<std::mutex> lock(uploadMutex);
    ++upload.generation;
    upload.modified = static_cast<std::int64_t>(std::time(nullptr));
    upload.rebuilt = options.installerReplace == InstallerReplace::Other;
}

void Backend::addNotFound()
{
    for (auto &l : listeners) {
        l->server->Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
            res.status = 404;
            res.set_content("Not found (Tarnix demo backend).\n", "text/plain");
            log(req, "404");
        });
    }
}

void Backend::log(const httplib::Request &req, const std::string &status)
{
    std::string host = req.get_header_value("Host");
    if (host.empty())
        host = "-";
    logLine(req.method + " " + host + " " + req.target + " " + status);
}

void Backend::logLine(const std::string &line)
{
    std::lock_guard<std::mutex> lock(logMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::uint64_t Backend::throttledChunk(std::uint64_t length, std::uint64_t bytesPerSecond)
{
    const std::uint64_t chunk = std::min<std::uint64_t>(length, kChunkBytes);
    if (bytesPerSecond == 0)
        return chunk;
    return std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, bytesPerSecond / 10));
}

bool Backend::pace(std::chrono::steady_clock::time_point started, std::uint64_t sent,
                   std::uint64_t bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return true;
    const auto due = std::chrono::duration<double>(static_cast<double>(sent) /
                                                   static_cast<double>(bytesPerSecond));
    return sleepUntil(started + std::chrono::duration_cast<std::chrono::nanoseconds>(due));
}

bool Backend::sleepUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(stopMutex);
    return !stopSignal.wait_until(lock, deadline, [this] { return stopping; });
}

std::string Backend::scheme() const
{
    return options.tls() ? "https" : "http";
}

bool Backend::bind()
{
    for (auto &l : listeners) {
        if (!l->server->is_valid()) {
            std::fprintf(stderr,
                         "tarnix-demo-backend: cannot use the certificate %s with the key %s\n",
                         options.tlsCertFile.c_str(), options.tlsKeyFile.c_str());
            return false;
        }
        if (!l->server->bind_to_port(l->endpoint.address, l->endpoint.port)) {
            std::fprintf(stderr, "tarnix-demo-backend: cannot listen on %s:%d for the %s: %s\n",
                         l->endpoint.address.c_str(), l->endpoint.port, l->servicesText().c_str(),
                         bindFailureReason(l->endpoint).c_str());
            return false;
        }
    }
    return true;
}

void Backend::start()
{
    for (auto &l : listeners) {
        httplib::Server *server = l->server.get();
        l->thread = std::thread([server] { server->listen_after_bind(); });
        // A stop() before the server runs would be lost and leave its thread listening.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::fprintf(stderr, "tarnix-demo-backend: %s on %s://%s:%d/\n", l->servicesText().c_str(),
                     scheme().c_str(), l->endpoint.address.c_str(), l->endpoint.port);
    }
}

void Backend::stop()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        if (stopping)
            return;
        stopping = true;
    }
    stopSignal.notify_all();
    for (auto &l : listeners) {
        l->server->stop();
        if (l->thread.joinable())
            l->thread.join();
    }
}
