#include "web/linkpolicy.h"

#include <QUrl>

LinkPolicy::Decision LinkPolicy::decide(const QUrl &target, const QString &appHost, Navigation kind)
{
    if (kind == Other)
        return Stay;
    const QString scheme = target.scheme().toLower();
    // A window opened without an address belongs to the page that opened it, which then
    // writes into it: print previews do this.
    if (kind == NewWindow &&
        (target.isEmpty() || target.toString() == QLatin1String("about:blank")))
        return OwnWindow;
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (web && kind != BrowserAsked && target.host().compare(appHost, Qt::CaseInsensitive) == 0)
        return kind == NewWindow ? OwnWindow : Stay;
    if (web || scheme == QLatin1String("mailto"))
        return Browser;
    return Refuse;
}
