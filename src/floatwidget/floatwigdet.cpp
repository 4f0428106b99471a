#include "floatwidget/floatwigdet.h"
#include "ui_floatwigdet.h"

#include "core/globals.h"
#include "core/platform.h"
#include "core/screengeometry.h"
#include "dialogs/urlinputdialog.h"
#include "mainwin/mainwin.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QtGlobal>

namespace
{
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
    if (still && event->button() == Qt::LeftButton && theMainWin)
        theMainWin->showMainWindow();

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
            runMenu();
        }
    }
}

void FloatWigdet::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the dialog; the button has to stay on the desktop.
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
    if (theMainWin)
        theMainWin->keyPressEvent(event);
}

void FloatWigdet::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse && rightHeld) {
        menuDeferred = true;
        return;
    }
    runMenu();
}

void FloatWigdet::runMenu()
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
    contextMenu->exec(QCursor::pos());
}

void FloatWigdet::createMenu()
{
    // Built at the first request and reused afterwards.
    if (contextMenu)
        return;
    contextMenu = new QMenu();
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
