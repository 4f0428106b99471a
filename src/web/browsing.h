#pragma once

#include "web/linkpolicy.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class DownloadSaver;
class Permissions;
class SiteMemory;

// What the client's pages do beyond showing pages, the way a browser does it, for either
// engine: where links and new windows go, downloads, notifications, permissions, and what is
// remembered per site (zoom, the answers to permission questions). The page of each engine
// asks it; start-up connects its signals to the tray, the message dialog and the main window.
// One exists per run, made by start-up; pages made without it (as in some tests) keep every
// navigation and save nothing.
class Browsing : public QObject
{
    Q_OBJECT

public:
    // appUrl is the web application's start page: its host keeps its links, and its origin
    // alone may show notifications.
    // The site memory lives in sitesPath, the client's own file unless a test gives another.
    explicit Browsing(const QUrl &appUrl, QObject *parent = nullptr,
                      const QString &sitesPath = QString());
    ~Browsing() override;

    static Browsing *current();

    // Decides where a navigation goes and, for the default browser, opens it there.
    LinkPolicy::Decision route(const QUrl &target, LinkPolicy::Navigation kind);

    // Whether a page of this origin may show notifications: the web application's own only.
    bool allowsNotifications(const QUrl &origin) const;

    // Shows a page's notification as a tray balloon; clicked runs when the user clicks it,
    // after the main window is brought back. False, and nothing shown, without a tray.
    bool notify(const QString &title, const QString &body, const std::function<void()> &clicked);

    DownloadSaver *downloads() const { return saver; }
    SiteMemory *sites() const { return memory; }
    Permissions *permissions() const { return asked; }

signals:
    // A balloon from the tray icon; clicked runs if the user clicks it.
    void balloonRequested(const QString &title, const QString &text,
                          const std::function<void()> &clicked);
    // A download that left no file; name is the one it would have had.
    void downloadFailed(const QString &name);
    // The user clicked a notification of the page.
    void mainWindowWanted();

private:
    QUrl app;
    DownloadSaver *saver;
    SiteMemory *memory;
    Permissions *asked;
};
