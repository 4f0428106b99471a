#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;
class WebPage;

// What the pages get when the client quits, whatever the engine: asked by the user's own exit,
// each page may object to being left, which puts the client's question to the user; quitting
// without a person to ask (a logout, an update's installer) lets every page run its pagehide
// and unload for a bounded time, so that it can save what it holds.
class PageLeave
{
public:
    // How long a page's engine may take to answer or to let the page go: a page that runs away
    // never holds up the end of the client for longer.
    static constexpr int EngineLimitMs = 2000;

    // The page of the main window and those of every pop-up it opened, shown or not.
    static QList<WebPage *> pagesOf(WebPage *main);

    // Asks each shown page in turn whether it may be left; done(true) once all may go,
    // done(false) as soon as the user keeps one (then the later ones are not asked). A page
    // whose engine does not answer within EngineLimitMs, outside the question, may go.
    static void ask(const QList<WebPage *> &pages, const std::function<void(bool)> &done);

    // Lets every page go, all at once, unasked; done once they all have, or after limitMs.
    static void unload(const QList<WebPage *> &pages, int limitMs,
                       const std::function<void()> &done);

    // The question a page that objects to being left puts to the user in the client's look:
    // "离开此页面？", the page's text where its engine gives one, "离开" and "取消". It comes up
    // over the page's window, which is brought back first if it was hidden. True for "离开".
    // site is the address of the page that asks.
    static bool askUser(QWidget *window, const QString &pageText, const QUrl &site);
    // Whether that question is open now.
    static bool questionOpen();
};
