#pragma once

#include <QtGlobal>

#include <functional>

// What a page may do on its own, without the user: the client's pop-up blocker, as browsers
// have one. A page opens windows and launches other programs (the default browser, the mail
// program) only within a short time of a gesture of the user in a page, a click or a key:
// one launch per gesture, and never more than a few windows open at once. Downloads the page
// starts by itself are asked about once the page wants more than one. The rules only; the
// pages and Browsing apply them.
class PopupBlocker
{
public:
    // How long after a gesture a page still acts on the user's behalf.
    static constexpr qint64 GestureMs = 5000;
    // The most pop-up windows open at once, shown or not.
    static constexpr int MaxWindows = 20;
    // The least time between two notices of something blocked.
    static constexpr qint64 NoticeEveryMs = 60000;
    // How long a page must have been refused nothing before a gesture counts. An engine may
    // hand on a burst of requests the page made before the click only after it: those stay
    // refused, and so does the rest of the burst.
    static constexpr qint64 QuietMs = 1000;

    // The downloads of one page.
    struct PageDownloads {
        enum Answer { NotAsked, Allowed, Refused };
        bool tookOne = false; // the one download a page may start by itself was taken
        Answer answer = NotAsked;
    };
    enum DownloadVerdict { Allow, Ask, Refuse };

    // clock gives milliseconds of a monotonic clock; by default the system's.
    explicit PopupBlocker(std::function<qint64()> clock = {});

    // The user clicked or typed in a page.
    void noteGesture();

    // Whether a page may open a window now, with openWindows pop-ups open already.
    bool mayOpenWindow(int openWindows);
    // Whether a page may hand an address to another program now; a yes uses up the gesture's
    // one launch.
    bool mayLaunch();
    // Whether a download the page starts now goes ahead, is refused, or asks the user first;
    // Allow counts towards what the page took by itself.
    DownloadVerdict download(PageDownloads &page);
    // Whether the user is to be told now that something was blocked; a yes counts as told.
    bool noticeDue();

private:
    bool withinGesture() const;
    bool refuse();

    std::function<qint64()> now;
    qint64 gestureAt = 0;
    bool hadGesture = false;
    bool launched = false;
    qint64 refusedAt = 0;
    bool refusedOnce = false;
    qint64 noticeAt = 0;
    bool noticed = false;
};
