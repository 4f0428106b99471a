/*
 * Each address is the built-in one unless an override has been set for its service. Overrides live
 * in one process-wide table until they are cleared.
 */
#include "app/endpoints.h"

#include "app/globals.h"
#include "tarnix_config.h"

#include <QHash>

namespace
{
QHash<int, QString> &overrides()
{
    static QHash<int, QString> map;
    return map;
}

QString pick(Endpoints::Service service, const QString &builtIn)
{
    // QHash::value returns builtIn when the service has no entry; the enum value is the key.
    return overrides().value(service, builtIn);
}
} // namespace

QString Endpoints::startPageUrl()
{
    // The client version is appended after the fragment's login path.
    return pick(StartPage, QStringLiteral("http://" TARNIX_WEBAPP_HOST ":9998/#/login/") +
                               QString("%1").arg(CLIENT_VERSION));
}

QString Endpoints::versionApiUrl()
{
    return pick(VersionApi, QStringLiteral("http://" TARNIX_API_HOST
                                           "/services/enterprise/app_version?app_id=5"));
}

QString Endpoints::homePageUrl()
{
    return pick(HomePage, QStringLiteral("http://" TARNIX_HOME_HOST));
}

QString Endpoints::adminPageUrl()
{
    return pick(AdminPage, QStringLiteral("http://" TARNIX_ADMIN_HOST));
}

void Endpoints::setOverride(Service service, const QString &url)
{
    overrides().insert(service, url);
}

void Endpoints::clearOverrides()
{
    overrides().clear();
}
