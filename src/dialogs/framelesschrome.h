#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QMouseEvent;
class QWidget;

// Border region under the cursor at a left press on a resizable frameless window; decides
// whether a drag moves or resizes it.
enum ResizeRegion {
    RegionTop = 0,
    RegionBottom = 1,
    RegionLeft = 2,
    RegionRight = 3,
    RegionTopLeft = 4,
    RegionBottomLeft = 5,
    RegionBottomRight = 6,
    RegionTopRight = 7,
    RegionNone = 8,
};

// What the frameless windows share: the content fill with its soft drop shadow in a
// 10-pixel transparent margin, the main window's border resizing, the drag-to-move of the
// dialogs and the floating button, and the dialogs' window set-up.
class FramelessChrome
{
public:
    static constexpr int Margin = 10;

    // Fills the content rectangle and strokes the shadow rings, inner ring darkest.
    static void paintShadow(QWidget *window, const QColor &fill);

    // Translucent, frameless tool window without close or help hints.
    static void applyDialogWindowSetup(QDialog *dialog);

    // The resize arithmetic of a window whose pixels span frame (global coordinates, both
    // corners inclusive). A press this many pixels or fewer from an edge, the edge pixel
    // counted as 0, is a border press.
    static constexpr int BorderBand = 10;

    // The border region of a cursor position; corners win over sides, left over right and
    // top over bottom.
    static ResizeRegion borderRegionAt(const QRect &frame, const QPoint &pos);

    // The cursor a border region shows.
    static Qt::CursorShape cursorFor(int region);

    // The window rectangle after the cursor has dragged a border region to pos. The top and
    // left edges stop on their own where the window would not stay larger than the minimum;
    // any other change that would make the window smaller than the minimum is refused as a
    // whole, so the window keeps frame.
    static QRect resizedFrame(const QRect &frame, int region, const QPoint &pos,
                              const QSize &minimum);

    // Drag-to-move: a press with any button remembers where the cursor sits in the window,
    // and moves keep that point under the cursor.
    void press(const QWidget *window, const QMouseEvent *event);
    void move(QWidget *window, const QMouseEvent *event) const;

    QPoint pressWindowPos;
    QPoint pressGlobalPos;
    QPoint dragOffset;
};
