#include "floatwidget/floatwigdet.h"
#include "ui_floatwigdet.h"

#include "core/globals.h"
#include "core/platform.h"
#include "core/screengeometry.h"
#include "dialogs/urlinputdialog.h"
#include "mainwin/mainwin.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtGlobal>

namespace
{
// To a screen reader the floating button is a button, named by its title, that can be pressed
// and can show its menu.
class FloatButtonAccessible : public QAccessibleWidget
{
public:
    explicit FloatButtonAccessible(FloatWigdet *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }

    void doAction(const QString &name) override
    {
        // Queued: the menu runs its own event loop, which must not block the caller's request.
        auto *button = static_cast<FloatWigdet *>(widget());
        if (name == pressAction())
            QMetaObject::invokeMethod(
                button, [button] { button->click(); }, Qt::QueuedConnection);
        else if (name == showMenuAction())
            QMetaObject::invokeMethod(
                button, [button] { button->openMenuAtButton(); }, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        if (name == showMenuAction())
            return {QStringLiteral("Menu"), QStringLiteral("Shift+F10")};
        return {};
    }
};

QAccessibleInterface *floatButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("FloatWigdet") && object && object->isWidgetType())
        return new FloatButtonAccessible(static_cast<FloatWigdet *>(object));
    return nullptr;
}

// A ring of a dark and a light line, so it shows against any desktop behind the button.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(QColor(0x06, 0x16, 0x1C), 3));
        painter.drawEllipse(outer);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(outer.adjusted(2.5, 2.5, -2.5, -2.5));
    }
};

// A release this close to the press, on both axes, is a click rather than a drag.
constexpr int ClickSlop = 20;
// A right press held longer than this opens the debug address dialog.
constexpr qint64 LongPressMs = 5000;
} // namespace

FloatWigdet::FloatWigdet(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), clock(&Platform::monotonicMs),
      ui(new Ui::FloatWigdet)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Showing the button must not take the keyboard from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(floatButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Alt+Tab and a click can give it the keyboard: it shows the focus and takes Return,
    // Space and the menu keys.
    setFocusPolicy(Qt::StrongFocus);
    focusRing = new FocusRing(this);
    focusRing->setGeometry(rect());
    focusRing->hide();
    // Made active by the window manager (Alt+Tab), the button takes the keyboard itself: with
    // no focusable child, Qt would otherwise leave the focus with no widget at all.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window && window == windowHandle() && !hasFocus())
            setFocus(Qt::ActiveWindowFocusReason);
    });

    theMainWin = qobject_cast<MainWin *>(parent);
    if (theMainWin)
        theMainWin->setFloatingButton(this);
}

FloatWigdet::~FloatWigdet()
{
    delete ui;
    delete contextMenu;
}

void FloatWigdet::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

void FloatWigdet::toggleMainWindow()
{
    if (!theMainWin)
        return;
    if (theMainWin->isHidden())
        theMainWin->showMainWindow();
    else
        theMainWin->hide();
}

void FloatWigdet::hideToTray()
{
    hide();
    if (theMainWin)
        theMainWin->showTrayIcon();
}

void FloatWigdet::click()
{
    if (theMainWin)
        theMainWin->showMainWindow();
}

void FloatWigdet::openMenuAtButton()
{
    // Below the button, where a menu opened from the keyboard belongs; the menu moves itself
    // onto the screen when there is no room.
    runMenu(mapToGlobal(QPoint(0, height())));
}

void FloatWigdet::focusInEvent(QFocusEvent *event)
{
    QDialog::focusInEvent(event);
    // A dialog sends itself a focus event when it is shown, whether or not it got the focus.
    if (!hasFocus())
        return;
    focusRing->setGeometry(rect());
    focusRing->raise();
    focusRing->show();
}

void FloatWigdet::focusOutEvent(QFocusEvent *event)
{
    QDialog::focusOutEvent(event);
    focusRing->hide();
}

void FloatWigdet::mousePressEvent(QMouseEvent *event)
{
    dragState.press(this, event);
    pressClock = clock();
    if (event->button() == Qt::RightButton)
        rightHeld = true;
}

void FloatWigdet::mouseMoveEvent(QMouseEvent *event)
{
    dragState.move(this, event);
}

void FloatWigdet::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint g = event->globalPos();
    const QPoint pressed = dragState.pressGlobalPos;
    const bool still =
        qAbs(g.x() - pressed.x()) < ClickSlop && qAbs(g.y() - pressed.y()) < ClickSlop;
    if (still && event->button() == Qt::LeftButton)
        click();

    const qint64 held = clock() - pressClock;
    if (held > LongPressMs && event->button() == Qt::RightButton && theUrlInputDialog) {
        const QSize size = theUrlInputDialog->size();
        theUrlInputDialog->setGeometry(QRect(ScreenGeometry::centred(size), size));
        theUrlInputDialog->show();
    }

    if (theMainWin)
        theMainWin->saveWindowState();

    if (event->button() == Qt::RightButton) {
        rightHeld = false;
        if (menuDeferred) {
            menuDeferred = false;
            runMenu(QCursor::pos());
        }
    }
}

void FloatWigdet::keyPressEvent(QKeyEvent *event)
{
    // The button's own keys: Return and Space press it, Shift+F10 opens its menu (the Menu key
    // arrives as a context-menu request). Everything else goes on to the page.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_F10) {
        openMenuAtButton();
        return;
    }
    // Escape would close the dialog; the button has to stay on the desktop.
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
    if (theMainWin)
        theMainWin->keyPressEvent(event);
}

void FloatWigdet::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        openMenuAtButton();
        return;
    }
    if (rightHeld) {
        menuDeferred = true;
        return;
    }
    runMenu(QCursor::pos());
}

void FloatWigdet::runMenu(const QPoint &at)
{
    createMenu();
    retranslateMenu();
    contextMenu->clear();
    contextMenu->addAction(showHideAction);
    contextMenu->addAction(adminAction);
    contextMenu->addAction(quitAction);
    // Without a tray to come back from, hiding the button would leave nothing on screen but
    // a main window the user may close too.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        contextMenu->addAction(trayAction);
    contextMenu->exec(at);
}

void FloatWigdet::createMenu()
{
    // Built at the first request and reused afterwards.
    if (contextMenu)
        return;
    contextMenu = new QMenu();
    contextMenu->setTitle(windowTitle());
    contextMenu->setAccessibleName(tr("悬浮按钮菜单"));
    showHideAction = new QAction(this);
    adminAction = new QAction(this);
    quitAction = new QAction(this);
    trayAction = new QAction(this);

    connect(showHideAction, &QAction::triggered, this, &FloatWigdet::toggleMainWindow);
    if (theMainWin) {
        connect(adminAction, &QAction::triggered, theMainWin, &MainWin::openAdminPage);
        connect(quitAction, &QAction::triggered, theMainWin, &MainWin::exitApp);
    }
    connect(trayAction, &QAction::triggered, this, &FloatWigdet::hideToTray);
}

void FloatWigdet::retranslateMenu()
{
    showHideAction->setText(tr("显示/隐藏"));
    adminAction->setText(tr("管理后台"));
    quitAction->setText(tr("退出系统"));
    trayAction->setText(tr("隐藏到托盘"));
}
