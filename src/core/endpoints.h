#pragma once

#include <QString>

class QUrl;

// Addresses of the remote services. Scheme and hosts come from the build options; port, path
// and query are fixed. Tests point an address at a loopback server with setOverride.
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

    // Whether installers may come only over https: true in an https build. Tests may turn it
    // either way; clearOverrides restores the build's choice.
    static bool httpsOnly();
    static void setHttpsOnly(bool only);

    // The hosts installers may come from: the build's list, else the version API's host.
    // Tests may set another list; clearOverrides restores the build's.
    static QStringList installerHosts();
    static void setInstallerHosts(const QStringList &hosts);

    // Whether an installer address, or a redirect on the way to the installer, may be
    // followed: http or https, and only https where httpsOnly is set, on one of the
    // installer hosts.
    static bool allowsInstallerUrl(const QUrl &url);
};
