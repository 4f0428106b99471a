/*
 * Builds the service addresses from build-time scheme and host macros. A process-wide override
 * table, an https-only switch and an installer host list can all be changed by tests and reset by
 * clearOverrides. allowsInstallerUrl combines the scheme switch and the host list to vet installer
 * addresses and redirects.
 */
#include "core/endpoints.h"

#include "core/globals.h"
#include "tarnix_config.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace
{
// A function-local static is built on first use, whatever the order of static initialisation.
QHash<int, QString> &overrides()
{
    static QHash<int, QString> map;
    return map;
}

// Empty means the build's list is used.
QStringList installerHostsNow;

const bool BuildHttpsOnly = QLatin1String(TARNIX_URL_SCHEME) == QLatin1String("https");
bool httpsOnlyNow = BuildHttpsOnly;

QString pick(Endpoints::Service service, const QString &builtIn)
{
    // The override for the service wins when one is set, else the built-in address.
    return overrides().value(service, builtIn);
}
} // namespace

QString Endpoints::startPageUrl()
{
    // The client version is appended through "%1".arg of a double, e.g. 2.5 gives "2.5".
    return pick(StartPage,
                QStringLiteral(TARNIX_URL_SCHEME "://" TARNIX_WEBAPP_HOST ":9998/#/login/") +
                    QString("%1").arg(CLIENT_VERSION));
}

QString Endpoints::versionApiUrl()
{
    return pick(VersionApi,
                QStringLiteral(TARNIX_URL_SCHEME "://" TARNIX_API_HOST
                                                 "/services/enterprise/app_version?app_id=5"));
}

QString Endpoints::homePageUrl()
{
    return pick(HomePage, QStringLiteral(TARNIX_URL_SCHEME "://" TARNIX_HOME_HOST));
}

QString Endpoints::adminPageUrl()
{
    return pick(AdminPage, QStringLiteral(TARNIX_URL_SCHEME "://" TARNIX_ADMIN_HOST));
}

void Endpoints::setOverride(Service service, const QString &url)
{
    overrides().insert(service, url);
}

void Endpoints::clearOverrides()
{
    overrides().clear();
    httpsOnlyNow = BuildHttpsOnly;
    installerHostsNow.clear();
}

bool Endpoints::httpsOnly()
{
    return httpsOnlyNow;
}

void Endpoints::setHttpsOnly(bool only)
{
    httpsOnlyNow = only;
}

QStringList Endpoints::installerHosts()
{
    if (!installerHostsNow.isEmpty())
        return installerHostsNow;
    QStringList hosts;
    // Entries are split on commas, trimmed and lower-cased, so " Dl.A , ,b" gives "dl.a" and "b".
    for (const QString &host :
         QString::fromUtf8(TARNIX_INSTALLER_HOSTS).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!host.trimmed().isEmpty())
            hosts.append(host.trimmed().toLower());
    }
    // With no hosts built in, the version API's host is used, an override of that address
    // included.
    if (hosts.isEmpty())
        hosts.append(QUrl(versionApiUrl(), QUrl::TolerantMode).host().toLower());
    return hosts;
}

void Endpoints::setInstallerHosts(const QStringList &hosts)
{
    installerHostsNow = hosts;
}

bool Endpoints::allowsInstallerUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    const bool schemeAllowed =
        scheme == QLatin1String("https") || (scheme == QLatin1String("http") && !httpsOnlyNow);
    // The host must match a list entry exactly after lower-casing; a subdomain of a listed host
    // does not match, and the port is not checked.
    return schemeAllowed && installerHosts().contains(url.host().toLower());
}
