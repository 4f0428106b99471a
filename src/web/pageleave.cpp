#include "web/pageleave.h"

#include "dialogs/pagedialog.h"
#include "web/popupwindow.h"
#include "web/webpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace
{
bool asking = false;

// The pages still to be asked, in order, and the time the engine has taken to answer.
struct Round {
    QList<QPointer<WebPage>> pages;
    std::function<void(bool)> done;
    QElapsedTimer waited;
    QTimer limit;
    int generation = 0;
    bool finished = false;
};

void askNext(const std::shared_ptr<Round> &round)
{
    while (!round->pages.isEmpty() && !round->pages.first())
        round->pages.removeFirst();
    if (round->pages.isEmpty()) {
        round->finished = true;
        round->limit.stop();
        round->done(true);
        return;
    }
    WebPage *page = round->pages.takeFirst();
    const int generation = ++round->generation;
    round->waited.start();
    round->limit.start();
    page->askToLeave([round, generation](bool mayGo) {
        if (round->finished || generation != round->generation)
            return; // answered late, after the time limit
        if (!mayGo) {
            round->finished = true;
            round->limit.stop();
            round->done(false);
            return;
        }
        // Not from inside the engine's call: the next page is asked from the event loop.
        QTimer::singleShot(0, [round] { askNext(round); });
    });
}
} // namespace

QList<WebPage *> PageLeave::pagesOf(WebPage *main)
{
    QList<WebPage *> pages;
    if (main)
        pages.append(main);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *popup = qobject_cast<PopupWindow *>(window)) {
            if (popup->page())
                pages.append(popup->page());
        }
    }
    return pages;
}

void PageLeave::ask(const QList<WebPage *> &pages, const std::function<void(bool)> &done)
{
    auto round = std::make_shared<Round>();
    for (WebPage *page : pages) {
        // A page the user cannot see holds nothing the user typed.
        if (page && page->window()->isVisible())
            round->pages.append(page);
    }
    round->done = done;
    round->limit.setInterval(EngineLimitMs);
    round->limit.setSingleShot(true);
    // The limit counts the engine's time only: while the question is open, the user decides.
    QObject::connect(&round->limit, &QTimer::timeout, [weak = std::weak_ptr<Round>(round)] {
        const auto round = weak.lock();
        if (!round || round->finished)
            return;
        if (asking) {
            round->limit.start();
            return;
        }
        ++round->generation;
        askNext(round);
    });
    askNext(round);
}

void PageLeave::unload(const QList<WebPage *> &pages, int limitMs,
                       const std::function<void()> &done)
{
    struct State {
        int left = 0;
        bool finished = false;
        std::function<void()> done;
        QTimer limit;
    };
    auto state = std::make_shared<State>();
    state->done = done;
    const auto finish = [state] {
        if (state->finished)
            return;
        state->finished = true;
        state->limit.stop();
        // The timer's connection holds the state that holds the timer: let go of it.
        state->limit.disconnect();
        // From the event loop, never from inside an engine's call.
        QTimer::singleShot(0, state->done);
    };
    QList<QPointer<WebPage>> going;
    for (WebPage *page : pages) {
        if (page)
            going.append(page);
    }
    state->left = going.size();
    state->limit.setSingleShot(true);
    QObject::connect(&state->limit, &QTimer::timeout, finish);
    state->limit.start(limitMs);
    if (going.isEmpty()) {
        finish();
        return;
    }
    for (const QPointer<WebPage> &page : going) {
        if (!page) {
            if (--state->left == 0)
                finish();
            continue;
        }
        page->unload([state, finish] {
            if (--state->left == 0)
                finish();
        });
    }
}

bool PageLeave::askUser(QWidget *window, const QString &pageText, const QUrl &site)
{
    if (window && (window->isHidden() || window->isMinimized())) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
    asking = true;
    const bool leave = PageDialog::ask(window, PageDialog::Leave, pageText, nullptr, site);
    asking = false;
    return leave;
}

bool PageLeave::questionOpen()
{
    return asking;
}
