#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Where the main window and the floating button were when a mouse button was last released
// on either of them. All zero when nothing is known.
struct WindowState {
    int mainX = 0;
    int mainY = 0;
    int mainWidth = 0;
    int mainHeight = 0;
    int floatX = 0;
    int floatY = 0;
};

// The state file: six decimal integers, one a line, in the order of the fields above.
QString defaultWindowStatePath();

// Reads the state file; values it does not supply stay 0.
WindowState loadWindowState(const QString &path = defaultWindowStatePath());

// Replaces the state file as a whole, so a failed write leaves the previous file untouched.
// Returns false, after logging "Open failed.", when the file cannot be written.
bool writeWindowState(const WindowState &state, const QString &path = defaultWindowStatePath());

// The main window rectangle for a saved state on a screen of sw x sh, with missing, too small,
// too large or off-screen values replaced. A window whose title bar would show less than 40
// pixels either way goes where a window without a saved state goes.
QRect restoredMainRect(const WindowState &state, int sw, int sh, const QSize &minimum);

// The floating button's top-left corner for a saved state; a button that would show less than
// 20 pixels either way goes to its default place at the bottom right.
QPoint restoredFloatPos(const WindowState &state, int sw, int sh, const QSize &floatSize);
