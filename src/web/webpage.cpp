#include "web/webpage.h"

#include "web/browsing.h"
#include "web/findbar.h"
#include "web/pageprinter.h"
#include "web/sitememory.h"
#include "web/zoomlevels.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace
{
int unresponsiveMs = 10000;

// Ctrl with these keys, as in browsers. On most keyboards plus is the shifted equals sign, which
// comes as plus with Shift held; on a keypad it comes without.
const char *const ZoomInKeys[] = {"Ctrl++", "Ctrl+Shift++", "Ctrl+="};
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

    // The user's gestures and Ctrl with the wheel: the engine's view, and whatever it puts
    // inside itself to take the input, hand their events here first.
    watchInput(view);

    finder = new FindBar(this);
    connect(finder, &FindBar::findRequested, this, &WebPage::findText);
    connect(finder, &FindBar::closed, this, [this] { inputWidget()->setFocus(); });
    placeFindBar();

    // Shortcuts of the page and whatever inside it has the focus; the engines take only their
    // editing keys before shortcuts.
    const auto shortcut = [this](const QKeySequence &keys, auto slot) {
        auto *key = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, [this] { finder->open(); });
    const auto findAgain = [this](bool backward) {
        if (finder->text().isEmpty())
            finder->open();
        else
            findText(finder->text(), backward);
    };
    shortcut(QKeySequence(Qt::Key_F3), [findAgain] { findAgain(false); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [findAgain] { findAgain(true); });
    for (const char *keys : ZoomInKeys)
        shortcut(QKeySequence(QString::fromLatin1(keys)), [this] { zoomIn(); });
    shortcut(QKeySequence(QStringLiteral("Ctrl+-")), [this] { zoomOut(); });
    shortcut(QKeySequence(QStringLiteral("Ctrl+0")), [this] { setZoom(ZoomLevels::Normal); });

    connect(this, &WebPage::urlChanged, this, &WebPage::restoreZoom);
    connect(this, &WebPage::loadFinished, this, &WebPage::restoreZoom);
}

void WebPage::userGesture()
{
    if (Browsing *browsing = Browsing::current())
        browsing->noteGesture();
}

void WebPage::watchInput(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void WebPage::placeFindBar()
{
    if (finder)
        finder->move(width() - finder->width() - 16, 8);
}

void WebPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFindBar();
}

bool WebPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        userGesture();
        break;
    case QEvent::ChildAdded:
        // The engine puts its input widgets into the view when it draws the first page.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watchInput(child);
        break;
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta > 0)
                zoomIn();
            else if (delta < 0)
                zoomOut();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WebPage::setZoom(int percent)
{
    zoomLevel = ZoomLevels::bounded(percent);
    applyZoomFactor(zoomLevel / 100.0);
    Browsing *browsing = Browsing::current();
    const QString host = url().host();
    if (browsing && !host.isEmpty())
        browsing->sites()->setZoom(host, zoomLevel);
}

void WebPage::zoomIn()
{
    setZoom(ZoomLevels::larger(zoomLevel));
}

void WebPage::zoomOut()
{
    setZoom(ZoomLevels::smaller(zoomLevel));
}

void WebPage::restoreZoom()
{
    // A page without a host (markup of its own, about:blank) keeps the level it has.
    const QString host = url().host();
    Browsing *browsing = Browsing::current();
    if (host.isEmpty() || !browsing)
        return;
    // The engine may reset its factor with a new document: it is set again after each load.
    zoomLevel = browsing->sites()->zoom(host);
    applyZoomFactor(zoomLevel / 100.0);
}

void WebPage::foundText(bool found, int current, int total)
{
    finder->showResult(found, current, total);
}

void WebPage::showContextMenu(const ContextMenu::Target &target, const QPoint &globalPos)
{
    const QVector<ContextMenu::Item> items =
        ContextMenu::itemsFor(target, ContextMenu::inspectorOffered() && hasInspector());
    if (items.isEmpty())
        return;
    // A child of the page, so the client's style sheet dresses it as the rest of the window.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pageMenu"));
    menu->setAccessibleName(tr("网页菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ContextMenu::Item item : items) {
        if (item == ContextMenu::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(ContextMenu::textOf(item));
        action->setEnabled(ContextMenu::isEnabled(item, target));
        connect(action, &QAction::triggered, this, [this, item, target] {
            if (item == ContextMenu::CopyLink) {
                QApplication::clipboard()->setText(target.link.toString(QUrl::FullyEncoded));
            } else if (item == ContextMenu::OpenLink) {
                if (Browsing *browsing = Browsing::current())
                    browsing->route(target.link, LinkPolicy::BrowserAsked);
            } else {
                runContextAction(item);
            }
        });
    }
    menu->popup(globalPos);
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
