#include "web/webpage.h"

#include "web/pageprinter.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{
int unresponsiveMs = 10000;
} // namespace

void WebPage::setUnresponsiveLimit(int ms)
{
    unresponsiveMs = ms;
}

int WebPage::unresponsiveLimit()
{
    return unresponsiveMs;
}

WebPage::WebPage(QWidget *parent) : QWidget(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // Ctrl+P in the page prints it, as in a browser; the engines' views leave the key unused.
    auto *print =
        new QShortcut(QKeySequence::Print, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(print, &QShortcut::activated, this, &WebPage::printRequested);
    // Queued: the print dialog runs modally, and the page is printed, from the event loop, not
    // from inside the engine's call that asked.
    connect(
        this, &WebPage::printRequested, this, [this] { PagePrinter::print(this); },
        Qt::QueuedConnection);
}

WebPage::~WebPage() = default;

void WebPage::setView(QWidget *view)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    setFocusProxy(view);
}

void WebPage::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void WebPage::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

void WebPage::setFullScreenHandler(const std::function<bool(bool)> &handler)
{
    fullScreenHandler = handler;
    allowFullScreen(bool(handler));
}

bool WebPage::fullScreenWanted(bool on)
{
    if (!fullScreenHandler)
        return !on;
    return fullScreenHandler(on) || !on;
}
