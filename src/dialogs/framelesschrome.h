#pragma once

#include <QColor>
#include <QPoint>

class QDialog;
class QMouseEvent;
class QWidget;

// What the frameless windows share: the content fill with its soft drop shadow in a
// 10-pixel transparent margin, the dialogs' drag-to-move and their window set-up.
class FramelessChrome
{
public:
    static constexpr int Margin = 10;

    // Fills the content rectangle and strokes the shadow rings, inner ring darkest.
    static void paintShadow(QWidget *window, const QColor &fill);

    // Translucent, frameless tool window without close or help hints.
    static void applyDialogWindowSetup(QDialog *dialog);

    // Drag-to-move: a press with any button remembers where the cursor sits in the window,
    // and moves keep that point under the cursor.
    void press(const QWidget *window, const QMouseEvent *event);
    void move(QWidget *window, const QMouseEvent *event) const;

    QPoint pressWindowPos;
    QPoint pressGlobalPos;
    QPoint dragOffset;
};
