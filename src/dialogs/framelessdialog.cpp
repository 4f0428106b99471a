/*
 * Routes a dialog's mouse presses and moves into a FramelessChrome drag, and remembers focus on
 * show to give it back after hide.
 */
#include "dialogs/framelessdialog.h"

FramelessDialog::FramelessDialog(QWidget *parent) : QDialog(parent) {}

void FramelessDialog::applyWindowSetup()
{
    FramelessChrome::applyDialogWindowSetup(this);
}

// Any button at any point starts a drag, since press does not look at which button it was.
void FramelessDialog::mousePressEvent(QMouseEvent *event)
{
    dragState.press(this, event);
}

void FramelessDialog::mouseMoveEvent(QMouseEvent *event)
{
    dragState.move(this, event);
}

void FramelessDialog::showEvent(QShowEvent *event)
{
    focusReturn.remember(this);
    QDialog::showEvent(event);
}

void FramelessDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    focusReturn.restore();
}

void FramelessDialog::paintEvent(QPaintEvent *)
{
    // The dialogs let a trace of the desktop show through their content.
    FramelessChrome::paintShadow(this, QColor(255, 255, 255, 249));
}
