#pragma once

#include <cstdint>
#include <string>

// One service address: the host as given (used in the addresses the backend hands out), the
// numeric loopback address it resolves to (used to bind) and the port.
struct Endpoint {
    std::string host;
    std::string address;
    int port = 0;
};

enum class InstallerFailure { None, NotFound, Reset, Stall, Cut };

// What the installer becomes at a cut: left as it is, uploaded again unchanged (a new date and
// ETag), or replaced by a rebuild whose bytes differ.
enum class InstallerReplace { None, Same, Other };

struct Options {
    std::string scenario = "offer";
    Endpoint webapp;
    Endpoint api; // also serves the installer
    Endpoint home;
    Endpoint admin;
    std::uint64_t throttleKiBps = 0; // 0: as fast as the connection allows
    InstallerFailure installerFailure = InstallerFailure::None;
    InstallerReplace installerReplace = InstallerReplace::None;
    std::uint64_t installerSize = 0; // 0: the script's natural size
    std::uint64_t pageDelayMs = 0;   // how long the web application's login page is held back
    std::string runaway;             // "loop", "alloc", …: the first login page runs away
    std::string signKeyFile;         // a tarnix-sign secret key file; empty: replies unsigned
    bool badSignature = false;       // replies carry a signature that does not match
    std::string tlsCertFile;         // PEM certificate; with tlsKeyFile every service is HTTPS
    std::string tlsKeyFile;

    bool tls() const { return !tlsCertFile.empty(); }
};

// Parses the command line. On a usage error, prints the reason and the usage to stderr and
// returns false with exitCode set to 2; on --help, prints the usage and returns false with 0.
bool parseOptions(int argc, char **argv, Options &options, int &exitCode);
