/*
 * One worker thread, started by the first save, takes the pending job under the mutex and writes
 * it with the lock released, so save does not wait for the disk; flush waits until nothing is
 * pending or being written.
 */
#include "core/windowstatewriter.h"

#include <QFileInfo>

WindowStateWriter::WindowStateWriter(const QString &path) : path(path) {}

WindowStateWriter::~WindowStateWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (worker.joinable())
        worker.join();
}

void WindowStateWriter::save(const WindowState &state)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Resolved now: the working directory may change before the thread gets to it.
    pending = Job{state, QFileInfo(path).absoluteFilePath()};
    if (!worker.joinable())
        worker = std::thread(&WindowStateWriter::run, this);
    wake.notify_one();
}

void WindowStateWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !pending && !writing; });
}

void WindowStateWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return pending || stopping; });
        // Stopping only ends the loop once no job waits, so a save just before destruction is
        // still written.
        if (!pending)
            return;
        const Job job = *pending;
        pending.reset();
        writing = true;
        lock.unlock();
        writeWindowState(job.state, job.path);
        lock.lock();
        writing = false;
        idle.notify_all();
    }
}
