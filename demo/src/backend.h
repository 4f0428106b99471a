#pragma once

#include "options.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

// The demo services on their loopback addresses: one HTTP or HTTPS server per distinct address
// and port, each on its own thread.
class Backend
{
public:
    // signedMembers go into the version replies' result as they are (see signRelease); empty:
    // the replies carry no signature and no release statement.
    Backend(const Options &options, std::string signedMembers);
    ~Backend();

    // Binds every address. On failure, prints why to stderr and returns false.
    bool bind();
    void start();
    // Stops the servers, wakes the handlers that wait on purpose and joins the threads.
    void stop();

private:
    struct Listener {
        Endpoint endpoint;
        std::vector<std::string> services;
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
        bool servesRoot = false;

        std::string servicesText() const;
    };

    Listener &listenerFor(const Endpoint &endpoint, const std::string &service);
    void addWebApp();
    // Attachments the web application's tools page downloads, one whole and one cut short.
    void addDownloads(Listener &l);
    void addPage(const Endpoint &endpoint, const std::string &service, const std::string &file);
    std::function<void(const httplib::Request &, httplib::Response &)>
    serveAsset(const std::string &file);
    void addVersionApi();
    void addInstaller();
    void serveInstaller(const httplib::Request &req, httplib::Response &res);
    // Uploads the installer again, as --installer-replace asks, once its first answer is cut.
    void replaceInstaller();
    void addNotFound();

    std::string scheme() const;
    void log(const httplib::Request &req, const std::string &status);
    void logLine(const std::string &line);
    // Sleeps until the deadline; returns false at once when the backend stops meanwhile.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    // How much of a body to send next, with a throttle of bytesPerSecond (0: none).
    static std::uint64_t throttledChunk(std::uint64_t length, std::uint64_t bytesPerSecond);
    // Waits until the bytes sent since started are due under the throttle; false if the
    // backend stops meanwhile.
    bool pace(std::chrono::steady_clock::time_point started, std::uint64_t sent,
              std::uint64_t bytesPerSecond);

    Options options;
    std::string signedMembers;
    std::string installerBaseUrl;
    std::vector<std::unique_ptr<Listener>> listeners;

    std::mutex logMutex;
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    std::atomic<bool> runawayServed{false};

    // The installer as uploaded now; a cut may upload it again. Its date and generation give
    // the Last-Modified and ETag headers that caches and resumed downloads go by.
    struct Upload {
        int generation = 0;
        std::int64_t modified = 0; // seconds since the epoch
        bool rebuilt = false;
    };
    std::mutex uploadMutex;
    Upload upload;
    std::atomic<bool> installerCut{false};
};
