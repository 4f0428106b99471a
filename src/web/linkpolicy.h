#pragma once

#include <QString>

class QUrl;

// Where a navigation that the web application's page asks for ends up.
class LinkPolicy
{
public:
    enum Navigation {
        LinkClick,    // the user followed a link in the page
        NewWindow,    // target="_blank" or window.open
        Other,        // redirects, script navigation, forms, reloads, history
        BrowserAsked, // the user asked for the default browser (the page's context menu)
    };

    enum Decision {
        Stay,      // the page goes there itself
        Browser,   // the user's default browser opens it; the page stays where it was
        OwnWindow, // a pop-up window of the client's own
        Refuse,    // nothing happens
    };

    // The web application's own host keeps its links and gets its own pop-ups; links and new
    // windows to any other host go to the default browser when they are http, https or mailto
    // and are refused otherwise. Other navigations of the page stay in it when they are http or
    // https, so sign-in redirects through an identity provider keep working; mailto goes to the
    // browser. Whatever else a page would show itself as (data:, file:, qrc:, view-source:, the
    // engine's own pages) is refused, however the page gets there: only about:blank and blobs
    // that the application's own pages made are let through.
    // A link the user asks to open in the browser goes there whatever its host, under the same
    // rule of schemes.
    static Decision decide(const QUrl &target, const QString &appHost, Navigation kind);
};
