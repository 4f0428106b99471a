/*
 * Starts the demo backend. It parses the options, builds the installer body and, when asked, its
 * signatures, then binds and starts the services and waits on the main thread for a stop signal.
 * Signals are blocked before the Backend is made, so that its threads inherit the mask and only
 * sigwait sees them.
 */
#include "backend.h"
#include "installer.h"
#include "options.h"
#include "scenarios.h"
#include "signing.h"

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    Options options;
    int exitCode = 0;
    if (!parseOptions(argc, argv, options, exitCode))
        return exitCode;

    // An installerSize of 0 gives the script's natural size; a positive size smaller than the
    // script makes valid() false and ends with exit code 2.
    const InstallerBody installer(announcedVersion(options.scenario), options.installerSize);
    if (!installer.valid()) {
        std::fprintf(stderr, "tarnix-demo-backend: --installer-size must be at least %zu\n",
                     installer.scriptSize());
        return 2;
    }

    std::string signedMembers;
    // Signed members are made only with a key file or --bad-signature; otherwise they stay empty
    // and the version replies carry no signature.
    if (!options.signKeyFile.empty() || options.badSignature) {
        std::string error;
        if (!signRelease(installer, options.signKeyFile, options.badSignature,
                         announcedVersion(options.scenario), installerName(options.scenario),
                         forcedUpdate(options.scenario), signedMembers, error)) {
            std::fprintf(stderr, "tarnix-demo-backend: %s\n", error.c_str());
            return 2;
        }
    }

    // The signals are taken by sigwait below; every thread started from here inherits the
    // mask, so none of them is interrupted. A client that goes away mid-reply must not end
    // the program.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Backend backend(options, signedMembers);
    if (!backend.bind())
        return 1;
    backend.start();
    std::fprintf(stderr, "tarnix-demo-backend: scenario %s; ready (Ctrl-C stops)\n",
                 options.scenario.c_str());

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "tarnix-demo-backend: stopping\n");
    backend.stop();
    return 0;
}
