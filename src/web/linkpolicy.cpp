#include "web/linkpolicy.h"

#include <QUrl>

namespace
{
bool isWeb(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isAppHost(const QUrl &url, const QString &appHost)
{
    return isWeb(url.scheme().toLower()) && url.host().compare(appHost, Qt::CaseInsensitive) == 0;
}
} // namespace

LinkPolicy::Decision LinkPolicy::decide(const QUrl &target, const QString &appHost, Navigation kind)
{
    const QString scheme = target.scheme().toLower();
    const bool blank = target.isEmpty() || target.toString() == QLatin1String("about:blank");
    const bool web = isWeb(scheme);
    if (kind == Other) {
        if (web || blank)
            return Stay;
        // A file the application made in the page ("blob:http://host/…") shows as its own.
        if (scheme == QLatin1String("blob"))
            return isAppHost(QUrl(target.path()), appHost) ? Stay : Refuse;
        return scheme == QLatin1String("mailto") ? Browser : Refuse;
    }
    // A window opened without an address belongs to the page that opened it, which then
    // writes into it: print previews do this.
    if (kind == NewWindow && blank)
        return OwnWindow;
    if (kind != BrowserAsked && isAppHost(target, appHost))
        return kind == NewWindow ? OwnWindow : Stay;
    if (web || scheme == QLatin1String("mailto"))
        return Browser;
    return Refuse;
}
