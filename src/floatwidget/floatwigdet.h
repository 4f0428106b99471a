#pragma once

#include "dialogs/framelesschrome.h"

#include <QDialog>

#include <functional>

namespace Ui
{
class FloatWigdet;
}

class QAction;
class QMenu;

// The always-on-top floating button: a click brings up the main window, a drag with any
// button moves it, a right press held for more than five seconds opens the debug address
// dialog, and its context menu offers the main window, the back-end page, exit and the tray.
class FloatWigdet : public QDialog
{
    Q_OBJECT

public:
    explicit FloatWigdet(QWidget *parent = nullptr);
    ~FloatWigdet() override;

    // Milliseconds of a monotonic clock, read at every press and release; tests put in a
    // clock of their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    void toggleMainWindow();
    void hideToTray();

    // What a left click does: brings up the main window.
    void click();
    // The context menu at the button, for the keyboard and for assistive technology.
    void openMenuAtButton();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void createMenu();
    void retranslateMenu();
    void runMenu(const QPoint &at);

    // Moved by a drag with any button, as the dialogs are.
    FramelessChrome dragState;
    QMenu *contextMenu = nullptr;
    QAction *showHideAction = nullptr;
    QAction *adminAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *trayAction = nullptr;
    qint64 pressClock = 0;
    Clock clock;
    // Where the platform asks for the context menu on the right press (X11), the menu waits
    // for the release, so the release still reaches the button as it does on Windows.
    bool rightHeld = false;
    bool menuDeferred = false;
    // Drawn over the button's image while it has the keyboard focus.
    QWidget *focusRing = nullptr;
    Ui::FloatWigdet *ui;
};
