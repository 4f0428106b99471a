#include "web/webpage.h"

#include "web/browsing.h"
#include "web/findbar.h"
#include "web/sitememory.h"
#include "web/zoomlevels.h"

#include <QAction>
#include <QApplication>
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
}

WebPage::~WebPage() = default;

void WebPage::setView(QWidget *view)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    setFocusProxy(view);

    // Ctrl with the wheel zooms: the engine's view, and whatever it puts inside itself to
    // take the input, hand their wheel events here first.
    view->installEventFilter(this);
    for (QWidget *child : view->findChildren<QWidget *>())
        child->installEventFilter(this);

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
    if (event->type() == QEvent::ChildAdded) {
        // The engine's input widget may come only with the first page drawn.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta > 0)
                zoomIn();
            else if (delta < 0)
                zoomOut();
            return true;
        }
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
