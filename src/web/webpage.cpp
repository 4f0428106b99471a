#include "web/webpage.h"

#include "web/browsing.h"

#include <QChildEvent>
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
    watchInput(view);
}

void WebPage::watchInput(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool WebPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (Browsing *browsing = Browsing::current())
            browsing->noteGesture();
        break;
    case QEvent::ChildAdded:
        // The engine puts its input widgets into the view when it draws the first page.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watchInput(child);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WebPage::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void WebPage::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}
