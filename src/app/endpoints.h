#pragma once

#include <QString>

// Addresses of the remote services. The hosts come from the build options; scheme, port,
// path and query are fixed. Tests point an address at a loopback server with setOverride.
class Endpoints
{
public:
    enum Service { StartPage, VersionApi, HomePage, AdminPage };

    static QString startPageUrl();
    static QString versionApiUrl();
    static QString homePageUrl();
    static QString adminPageUrl();

    static void setOverride(Service service, const QString &url);
    static void clearOverrides();
};
