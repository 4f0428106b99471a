/*
 * Tracks the user's last gesture on a millisecond clock, either the one passed in or one counted
 * from its first use. Pop-ups, launches and downloads pass only within GestureMs of that gesture.
 * Each refusal records its time and starts a quiet period.
 */
#include "web/popupblocker.h"

#include <QElapsedTimer>

#include <utility>

PopupBlocker::PopupBlocker(std::function<qint64()> clock) : now(std::move(clock))
{
    if (!now) {
        now = [] {
            static QElapsedTimer started = [] {
                QElapsedTimer timer;
                timer.start();
                return timer;
            }();
            return started.elapsed();
        };
    }
}

void PopupBlocker::noteGesture()
{
    gestureAt = now();
    hadGesture = true;
    launched = false;
}

bool PopupBlocker::withinGesture() const
{
    // After a refusal, a gesture counts only if it came at least QuietMs later.
    return hadGesture && now() - gestureAt <= GestureMs &&
           (!refusedOnce || gestureAt - refusedAt >= QuietMs);
}

bool PopupBlocker::refuse()
{
    refusedAt = now();
    refusedOnce = true;
    return false;
}

bool PopupBlocker::mayOpenWindow(int openWindows)
{
    // A refusal for too many windows also records its time, like a missing gesture.
    return withinGesture() && openWindows < MaxWindows ? true : refuse();
}

bool PopupBlocker::mayLaunch()
{
    if (!withinGesture() || launched)
        return refuse();
    // One launch per gesture; noteGesture clears the flag.
    launched = true;
    return true;
}

PopupBlocker::DownloadVerdict PopupBlocker::download(PageDownloads &page)
{
    if (withinGesture() || page.answer == PageDownloads::Allowed)
        return Allow;
    if (page.answer == PageDownloads::Refused)
        return Refuse;
    // One download a page starts by itself is ordinary: a report that was being prepared.
    if (!page.tookOne) {
        page.tookOne = true;
        return Allow;
    }
    return Ask;
}

bool PopupBlocker::noticeDue()
{
    const qint64 t = now();
    // The first call is always due; later ones only once NoticeEveryMs has passed since the last
    // due one.
    if (noticed && t - noticeAt < NoticeEveryMs)
        return false;
    noticed = true;
    noticeAt = t;
    return true;
}
