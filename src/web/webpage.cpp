#include "web/webpage.h"

#include <QKeyEvent>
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

void WebPage::setCovered(bool) {}

void WebPage::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void WebPage::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
