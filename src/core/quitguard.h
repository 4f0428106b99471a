#pragma once

#include <functional>

// Once the client has decided to quit, nothing a page does may keep it running.
//
// A page's dialogs answer "cancel" at once from then on, so that no new one opens. That is not
// enough on an engine that runs the page's scripts on the GUI thread: a script that loops on
// alert() then loops without ever giving the event loop back, and the process would stay,
// spinning and holding the single-instance guard. So while a guard object lives (the real
// program makes one around its event loop), quitting also starts a watch on a thread of its
// own: if the event loop has not returned within the grace time, the watch writes the last
// state and ends the process right there, with status 0.
class QuitGuard
{
public:
    // Arms the watch for as long as the object lives; lastWords runs on the watch's thread just
    // before it ends the process, so it must be safe to run from any thread.
    explicit QuitGuard(std::function<void()> lastWords, int graceMs = 2000);
    // The event loop returned: the program ends the normal way from here.
    ~QuitGuard();
    QuitGuard(const QuitGuard &) = delete;
    QuitGuard &operator=(const QuitGuard &) = delete;

    // The client quits: called once the decision is final, just before the event loop is told
    // to end. Later calls change nothing.
    static void begin();
    // Whether the client is quitting; a page's dialog then answers "cancel" without opening.
    static bool quitting();
    // The client is made anew in the same process, as a test makes it for each case: its pages
    // may ask again. Only where no guard object lives, since a running watch would still end it.
    static void startOver();
};
