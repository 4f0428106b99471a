#include "options.h"

#include "scenarios.h"
#include "tarnix_config.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The web application keeps 9998 with or without TLS, while the API, home and back-end pages start
// on 80 and move to 443 under TLS unless given a port.
const int kWebAppPort = 9998;
const int kHttpPort = 80;
const int kHttpsPort = 443;

void printUsage(std::FILE *to)
{
    std::fprintf(to,
                 "Usage: tarnix-demo-backend [OPTION]...\n"
                 "Serves the Tarnix client's remote services on loopback addresses: the web\n"
                 "application, the version API, the installer download, the home page and the\n"
                 "management back-end page. Logs one line per request on stdout:\n"
                 "METHOD HOST TARGET STATUS (STATUS is - for a request never answered).\n"
                 "\n"
                 "  --scenario NAME          how the version API answers (default: offer)\n"
                 "  --throttle KIB_PER_S     send the installer and the tools page's report\n"
                 "                           at most this fast\n"
                 "  --installer-fail MODE    404: not found; reset: connection reset in the\n"
                 "                           middle of the body; stall: no byte for 10 s;\n"
                 "                           cut: the first answer's connection reset in the\n"
                 "                           middle of the body, later answers whole\n"
                 "  --installer-replace HOW  at the cut, upload the installer again: same\n"
                 "                           (same bytes) or other (a rebuild), with a new\n"
                 "                           Last-Modified and ETag\n"
                 "  --installer-size BYTES   pad the installer to this size after its exit\n"
                 "  --page-delay MS          answer the login page only after this delay\n"
                 "  --runaway MODE           answer the login page once with a page that\n"
                 "                           runs away: loop (loops for ever), alloc\n"
                 "                           (allocates until it dies), alert (alert() in a\n"
                 "                           loop), popups, popups-other (500 windows on its\n"
                 "                           own or another site, and 500 more per click),\n"
                 "                           downloads (1,000 from hidden frames)\n"
                 "  --sign-key FILE          sign the installer with this tarnix-sign secret key\n"
                 "                           and put the signature in the version replies\n"
                 "  --bad-signature          put a signature in the version replies that does\n"
                 "                           not match the installer\n"
                 "  --tls-cert FILE          serve every service over HTTPS with this PEM\n"
                 "                           certificate (needs --tls-key); the default port\n"
                 "                           of the API, home and back-end pages becomes 443\n"
                 "  --tls-key FILE           the certificate's PEM private key\n"
                 "  --webapp HOST:PORT       web application (default %s:%d)\n"
                 "  --api HOST:PORT          version API and installer (default %s:%d)\n"
                 "  --home HOST:PORT         company home page (default %s:%d)\n"
                 "  --admin HOST:PORT        management back-end page (default %s:%d)\n"
                 "  --help                   show this text\n"
                 "\n"
                 "Scenarios:\n",
                 TARNIX_WEBAPP_HOST, kWebAppPort, TARNIX_API_HOST, kHttpPort, TARNIX_HOME_HOST,
                 kHttpPort, TARNIX_ADMIN_HOST, kHttpPort);
    // The scenario list is printed from scenarios(), so a new entry there shows up in the help
    // without changes here.
    for (const Scenario &s : scenarios())
        std::fprintf(to, "  %-12s %s\n", s.name, s.summary);
}

// Returns false so that callers can write return fail(...), ending the parse with exit code 2.
bool fail(const std::string &message, int &exitCode)
{
    std::fprintf(stderr, "tarnix-demo-backend: %s\n\n", message.c_str());
    printUsage(stderr);
    exitCode = 2;
    return false;
}

bool parseCount(const std::string &text, std::uint64_t &value)
{
    // Only plain decimal digits pass, so "-1", "+5", " 7" and "" are refused before strtoull,
    // which would otherwise accept a sign or leading spaces.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    // errno catches overflow: "18446744073709551616" is all digits but exceeds the 64-bit range,
    // so strtoull sets ERANGE and the text is refused.
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

// Resolves host to an IPv4 address and accepts it only inside 127.0.0.0/8.
bool resolveLoopback(const std::string &host, std::string &address, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return false;
    }
    // Only the first IPv4 result is used; its dotted text is what gets stored as the endpoint's
    // address.
    const in_addr ip = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &ip, text, sizeof text);
    if ((ntohl(ip.s_addr) >> 24) != 127) {
        error = "refusing " + host + " (" + text + "): the demo backend serves loopback only";
        return false;
    }
    address = text;
    return true;
}

// The host and port are stored before resolving, so on failure the endpoint still holds them but
// no address.
bool makeEndpoint(const std::string &host, int port, Endpoint &endpoint, std::string &error)
{
    endpoint.host = host;
    endpoint.port = port;
    return resolveLoopback(host, endpoint.address, error);
}

bool parseEndpoint(const std::string &text, Endpoint &endpoint, std::string &error)
{
    // The last colon splits host from port: "localhost:8080" gives host localhost and port 8080,
    // while ":80" (no host), "localhost:" (no port), port 0 and ports above 65535 are all refused.
    const std::size_t colon = text.rfind(':');
    std::uint64_t port = 0;
    if (colon == std::string::npos || colon == 0 || !parseCount(text.substr(colon + 1), port) ||
        port == 0 || port > 65535) {
        error = "expected HOST:PORT, got \"" + text + "\"";
        return false;
    }
    return makeEndpoint(text.substr(0, colon), static_cast<int>(port), endpoint, error);
}
} // namespace

bool parseOptions(int argc, char **argv, Options &options, int &exitCode)
{
    std::string error;
    // The built-in hosts are resolved first, so a build whose configured hosts do not resolve to
    // loopback fails before any option is read.
    if (!makeEndpoint(TARNIX_WEBAPP_HOST, kWebAppPort, options.webapp, error) ||
        !makeEndpoint(TARNIX_API_HOST, kHttpPort, options.api, error) ||
        !makeEndpoint(TARNIX_HOME_HOST, kHttpPort, options.home, error) ||
        !makeEndpoint(TARNIX_ADMIN_HOST, kHttpPort, options.admin, error))
        return fail("built-in address: " + error, exitCode);

    // The services on the default HTTP port move to the HTTPS port with TLS unless placed.
    bool placed[3] = {false, false, false}; // api, home, admin
    // Each argument is taken either as --name=value or as --name followed by its value in the next
    // argument; that next argument is consumed even when it starts with --.
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const std::size_t equals = name.find('=');
        // --help and -h are looked at before anything else in the argument and return at once,
        // leaving later arguments unread.
        if (name == "--help" || name == "-h") {
            printUsage(stdout);
            exitCode = 0;
            return false;
        }
        if (name.rfind("--", 0) != 0)
            return fail("unexpected argument \"" + name + "\"", exitCode);
        // --bad-signature is the only flag without a value; written as --bad-signature=x it is
        // split below and reaches the branch that refuses a value.
        if (name == "--bad-signature") {
            options.badSignature = true;
            continue;
        }
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return fail(name + " needs a value", exitCode);
        }

        std::uint64_t number = 0;
        if (name == "--scenario") {
            if (!isScenario(value))
                return fail("unknown scenario \"" + value + "\"", exitCode);
            options.scenario = value;
        } else if (name == "--throttle") {
            // --throttle 0 is refused; the unthrottled default of 0 comes only from leaving the
            // option out.
            if (!parseCount(value, number) || number == 0)
                return fail("--throttle needs a positive number of KiB per second", exitCode);
            options.throttleKiBps = number;
        } else if (name == "--installer-fail") {
            if (value == "404")
                options.installerFailure = InstallerFailure::NotFound;
            else if (value == "reset")
                options.installerFailure = InstallerFailure::Reset;
            else if (value == "stall")
                options.installerFailure = InstallerFailure::Stall;
            else if (value == "cut")
                options.installerFailure = InstallerFailure::Cut;
            else
                return fail("--installer-fail takes 404, reset, stall or cut", exitCode);
        } else if (name == "--installer-replace") {
            if (value == "same")
                options.installerReplace = InstallerReplace::Same;
            else if (value == "other")
                options.installerReplace = InstallerReplace::Other;
            else
                return fail("--installer-replace takes same or other", exitCode);
        } else if (name == "--installer-size") {
            // The size must be positive here; whether it is at least the script's length is
            // checked only once the installer is built.
            if (!parseCount(value, number) || number == 0)
                return fail("--installer-size needs a positive number of bytes", exitCode);
            options.installerSize = number;
        } else if (name == "--page-delay") {
            if (!parseCount(value, number) || number == 0)
                return fail("--page-delay needs a positive number of milliseconds", exitCode);
            options.pageDelayMs = number;
        } else if (name == "--runaway") {
            // Only the six page kinds named in the usage are accepted; the value is stored as
            // given.
            if (value != "loop" && value != "alloc" && value != "alert" && value != "popups" &&
                value != "popups-other" && value != "downloads")
                return fail("--runaway takes loop, alloc, alert, popups, popups-other or downloads",
                            exitCode);
            options.runaway = value;
        } else if (name == "--bad-signature") {
            return fail("--bad-signature takes no value", exitCode);
        } else if (name == "--sign-key") {
            if (value.empty())
                return fail("--sign-key needs a key file", exitCode);
            options.signKeyFile = value;
        } else if (name == "--tls-cert" || name == "--tls-key") {
            if (value.empty())
                return fail(name + " needs a file", exitCode);
            (name == "--tls-cert" ? options.tlsCertFile : options.tlsKeyFile) = value;
        } else if (name == "--webapp" || name == "--api" || name == "--home" || name == "--admin") {
            // placed records an endpoint given on the command line, so the TLS step below leaves
            // its port as written; --webapp has no entry because its port never moves.
            placed[0] = placed[0] || name == "--api";
            placed[1] = placed[1] || name == "--home";
            placed[2] = placed[2] || name == "--admin";
            Endpoint &target = name == "--webapp" ? options.webapp
                               : name == "--api"  ? options.api
                               : name == "--home" ? options.home
                                                  : options.admin;
            if (!parseEndpoint(value, target, error))
                return fail(name + ": " + error, exitCode);
        } else {
            return fail("unknown option " + name, exitCode);
        }
    }
    // Certificate and key must be both given or both absent; tls() looks only at the certificate,
    // so this check is what ensures a key is there too.
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        return fail("--tls-cert and --tls-key go together", exitCode);
    // A replacement only happens at a cut, so --installer-replace with any other failure mode is a
    // usage error.
    if (options.installerReplace != InstallerReplace::None &&
        options.installerFailure != InstallerFailure::Cut)
        return fail("--installer-replace needs --installer-fail cut", exitCode);
    // For example, --tls-cert c --tls-key k --home localhost:8443 moves the API and back-end pages
    // to 443 and keeps home on 8443 and the web application on 9998.
    if (options.tls()) {
        Endpoint *moved[3] = {&options.api, &options.home, &options.admin};
        for (int i = 0; i < 3; ++i) {
            if (!placed[i])
                moved[i]->port = kHttpsPort;
        }
    }
    return true;
}
