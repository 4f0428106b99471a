#include "web/popupwindow.h"

#include "web/webpage.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace
{
const QSize PopupSize(800, 600);
int windowsOpen = 0;
} // namespace

PopupWindow::PopupWindow(QWidget *over) : QWidget(nullptr, Qt::Window), opener(over)
{
    // The client's other windows are tool windows, which Qt does not count: closing this one
    // would otherwise look like closing the last window and end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("PopupWindow"));
    resize(PopupSize);
    ++windowsOpen;
}

PopupWindow::~PopupWindow()
{
    --windowsOpen;
}

int PopupWindow::openCount()
{
    return windowsOpen;
}

void PopupWindow::setPage(WebPage *page)
{
    content = page;
    content->setParent(this);
    content->setGeometry(rect());
    connect(content, &WebPage::titleChanged, this, &QWidget::setWindowTitle);
    connect(content, &WebPage::closeRequested, this, &QWidget::close);
}

void PopupWindow::present()
{
    if (presented)
        return;
    presented = true;
    QRect frame(QPoint(), PopupSize);
    const QWidget *anchor = opener ? opener->window() : nullptr;
    if (anchor && anchor->isVisible()) {
        frame.moveCenter(anchor->frameGeometry().center());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    // Kept on the screen it opens on, so its title bar can always be reached.
    if (QScreen *screen = QGuiApplication::screenAt(frame.center())) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(
            qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width())));
        frame.moveTop(
            qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() - frame.height())));
    }
    setGeometry(frame);
    if (windowTitle().isEmpty() && content)
        setWindowTitle(content->title());
    show();
    raise();
    activateWindow();
}

void PopupWindow::keepHidden()
{
    presented = true;
    if (opener)
        setParent(opener->window(), Qt::Window);
    // Its page then closes itself, as a window a script opened may, once the script that opened
    // it has run: the engine lets go of it the way it expects to, and the window goes with it
    // instead of counting among the open pop-ups for as long as its opener lives.
    QTimer::singleShot(0, this, [this] {
        if (content)
            content->runJavaScript(QStringLiteral("window.close();"));
    });
}

void PopupWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    goWhenFree();
}

void PopupWindow::goWhenFree()
{
    // A dialog of the page (alert, confirm, prompt, file dialog) runs its own event loop inside
    // the engine's call into the client, and a page deleted there would pull the page out from
    // under that call: the dialog is closed, and the window goes once the dialog's call is over.
    const auto dialogs = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs) {
        if (dialog->isVisible()) {
            connect(dialog, &QObject::destroyed, this, &PopupWindow::goWhenFree,
                    Qt::UniqueConnection);
            dialog->reject();
            return;
        }
    }
    deleteLater();
}

void PopupWindow::resizeEvent(QResizeEvent *event)
{
    if (content)
        content->setGeometry(rect());
    QWidget::resizeEvent(event);
}
