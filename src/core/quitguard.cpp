#include "core/quitguard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// Made once and never destroyed, so that a watch still waking up while the program ends never
// meets a destroyed mutex.
struct Watch {
    std::mutex mutex;
    std::condition_variable ended;
    std::function<void()> lastWords;
    int graceMs = 0;
    bool armed = false;
    bool loopReturned = false;
    bool watching = false;
};

Watch &watch()
{
    static Watch *const instance = new Watch;
    return *instance;
}

std::atomic<bool> quitRequested{false};

void runWatch(Watch *w)
{
    std::unique_lock<std::mutex> lock(w->mutex);
    if (w->ended.wait_for(lock, std::chrono::milliseconds(w->graceMs),
                          [w] { return w->loopReturned; }))
        return;
    // The event loop is held up, by a page's script that does not stop; returning to it is not
    // going to happen. The lock stays held, so the loop's end cannot race with this.
    if (w->lastWords)
        w->lastWords();
    std::fprintf(stderr, "tarnix-client: a page's script went on after quitting; ending the "
                         "process\n");
    std::fflush(stderr);
    std::_Exit(0);
}
} // namespace

QuitGuard::QuitGuard(std::function<void()> lastWords, int graceMs)
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.lastWords = std::move(lastWords);
    w.graceMs = graceMs;
    w.armed = true;
    w.loopReturned = false;
}

QuitGuard::~QuitGuard()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.armed = false;
    w.loopReturned = true;
    w.lastWords = nullptr;
    w.ended.notify_all();
}

void QuitGuard::begin()
{
    if (quitRequested.exchange(true))
        return;
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.armed || w.watching)
        return;
    w.watching = true;
    std::thread(runWatch, &w).detach();
}

bool QuitGuard::quitting()
{
    return quitRequested.load();
}

void QuitGuard::startOver()
{
    Watch &w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.armed)
        quitRequested = false;
}
