#pragma once

#include "web/linkpolicy.h"
#include "web/popupblocker.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class DownloadSaver;
class QWidget;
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

    // Decides where a navigation goes and, for the default browser, opens it there. Only one
    // address per gesture of the user goes to the browser; one without is refused.
    LinkPolicy::Decision route(const QUrl &target, LinkPolicy::Navigation kind);

    // The user clicked or typed in a page: for a short while, the pages act on their behalf.
    void noteGesture();
    // Whether a page may open a window now (window.open, target="_blank"): shortly after a
    // gesture only, and while fewer than twenty pop-ups are open. A refusal is told, at most
    // once a minute, in a balloon.
    bool mayOpenWindow();
    // Whether a download that page starts now may go ahead. Downloads shortly after a gesture
    // do, and so does the first one the page starts by itself; for a second one the user is
    // asked, over the page's window and once for the page, whether it may download more.
    bool mayDownload(QWidget *page);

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
    // A page was not let go where it wanted to; the debug log tells of it.
    void navigationRefused(const QUrl &target);

private:
    void tellBlocked();

    QUrl app;
    DownloadSaver *saver;
    PopupBlocker blocker;
    QHash<const QObject *, PopupBlocker::PageDownloads> pageDownloads;
    SiteMemory *memory;
    Permissions *asked;
};
