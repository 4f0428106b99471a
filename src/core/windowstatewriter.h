#pragma once

#include "core/windowstate.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Writes the window-state file on a thread of its own. Every write replaces the file whole and
// syncs it to disk before the rename, which may take long on a slow disk; the GUI thread, which
// saves at every mouse release, only hands the state over and goes on. A state handed over
// while an earlier one still waits replaces it, so a burst of releases ends in one write of
// the last state.
class WindowStateWriter
{
public:
    // path is taken relative to the working directory at each save.
    explicit WindowStateWriter(const QString &path = defaultWindowStatePath());
    // Writes what is still waiting before it returns, so the last state is not lost at exit.
    ~WindowStateWriter();
    WindowStateWriter(const WindowStateWriter &) = delete;
    WindowStateWriter &operator=(const WindowStateWriter &) = delete;

    void save(const WindowState &state);
    // Waits until every state handed over so far is written (or has failed to be).
    void flush();

private:
    struct Job {
        WindowState state;
        QString path;
    };
    void run();

    const QString path;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<Job> pending;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};
