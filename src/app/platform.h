#pragma once

#include <QString>
#include <QtGlobal>

// The few things that differ between the desktop platforms the client is built for.
class Platform
{
public:
    // Milliseconds from a monotonic wall clock: idle time counts, processor time does not.
    static qint64 monotonicMs();

    // Starts a downloaded installer as a program of its own, without arguments and without
    // waiting for it. Where files need an execute permission it is given to the owner first.
    static bool startInstaller(const QString &path);

    // Sends the client's own requests through the proxies of the system configuration. On
    // Linux that is http_proxy, https_proxy and no_proxy, which are also read in upper case
    // when the lower-case name is not set.
    static void useSystemProxy();
};
