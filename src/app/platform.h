#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;

// The few things that differ between the desktop platforms the client is built for.
class Platform
{
public:
    // Milliseconds from a monotonic wall clock: idle time counts, processor time does not.
    static qint64 monotonicMs();

    // Starts a downloaded installer as a program of its own, without arguments and without
    // waiting for it. Where files need an execute permission it is given to the owner first.
    static bool startInstaller(const QString &path);

    // True when the process runs with the administrator's rights.
    static bool runningAsRoot();

    // Runs quit on the GUI thread, from the event loop, when the process is asked to end
    // (SIGTERM, SIGINT, SIGHUP: a logout, Ctrl-C, a closed terminal), for as long as context
    // lives. Without it those signals would kill the process before the web engine could write
    // its storage out.
    static void onTerminationRequest(QObject *context, const std::function<void()> &quit);

    // Sends the client's own requests through the proxies of the system configuration. On
    // Linux that is http_proxy, https_proxy and no_proxy, which are also read in upper case
    // when the lower-case name is not set.
    static void useSystemProxy();

    // Gives the file at from the name to in one step, replacing whatever entry holds that name
    // (a read-only file, or a symbolic link, which is replaced and not followed) but not a
    // directory.
    static bool replaceFile(const QString &from, const QString &to);

    // Ends a process of the client's own at once, giving it no chance to run anything more:
    // for a helper process that has stopped answering. False when there was none to end.
    static bool killProcess(qint64 pid);
};
