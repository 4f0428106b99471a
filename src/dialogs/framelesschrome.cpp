/*
 * Static helpers paint the shadowed frame, set up dialog windows and do the border-resize
 * arithmetic, while an object holds only drag state. borderRegionAt picks a region from a
 * position, cursorFor maps it to a cursor, and resizedFrame turns a later cursor position into the
 * new frame; move reuses the offset the last press stored, so press must come first.
 */
#include "dialogs/framelesschrome.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

void FramelessChrome::paintShadow(QWidget *window, const QColor &fill)
{
    const int w = window->width();
    const int h = window->height();

    QPainterPath content;
    content.setFillRule(Qt::WindingFill);
    content.addRect(QRectF(Margin, Margin, w - 2 * Margin, h - 2 * Margin));

    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(content, QBrush(fill, Qt::SolidPattern));

    QColor color(0, 0, 0);
    // Ring i sits at inset Margin - i, from 10 out to 1, with alpha 150 - 50 * sqrt(i): 150, 100
    // and on down to 0 at i = 9, so the shadow fades outward.
    for (int i = 0; i < Margin; ++i) {
        const int k = Margin - i;
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        ring.addRect(QRectF(k, k, w - 2 * k, h - 2 * k));
        color.setAlpha(static_cast<int>(150 - 50 * qSqrt(i)));
        painter.setPen(color);
        painter.drawPath(ring);
    }
}

void FramelessChrome::applyDialogWindowSetup(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_TranslucentBackground, true);
    // The second call clears the help and close hints from the flags the first one set.
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    dialog->setWindowFlags(dialog->windowFlags() &
                           ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
}

void FramelessChrome::press(const QWidget *window, const QMouseEvent *event)
{
    pressWindowPos = window->pos();
    pressGlobalPos = event->globalPos();
    // E.g. window at (100, 100), press at (130, 110): offset (30, 10), and a move to (500, 300)
    // places the window at (470, 290).
    dragOffset = pressGlobalPos - pressWindowPos;
}

void FramelessChrome::move(QWidget *window, const QMouseEvent *event) const
{
    window->move(event->globalPos() - dragOffset);
}

ResizeRegion FramelessChrome::borderRegionAt(const QRect &frame, const QPoint &pos)
{
    const QPoint tl = frame.topLeft();
    const QPoint br = frame.bottomRight();
    const int x = pos.x();
    const int y = pos.y();
    // Each band holds BorderBand + 1 pixels: with the frame's left at 0, x from 0 to 10 is left.
    const bool left = tl.x() <= x && x <= tl.x() + BorderBand;
    const bool right = br.x() - BorderBand <= x && x <= br.x();
    const bool top = tl.y() <= y && y <= tl.y() + BorderBand;
    const bool bottom = br.y() - BorderBand <= y && y <= br.y();

    if (left && top)
        return RegionTopLeft;
    if (left && bottom)
        return RegionBottomLeft;
    if (left)
        return RegionLeft;
    if (right && bottom)
        return RegionBottomRight;
    if (right && top)
        return RegionTopRight;
    if (right)
        return RegionRight;
    if (top)
        return RegionTop;
    if (bottom)
        return RegionBottom;
    return RegionNone;
}

Qt::CursorShape FramelessChrome::cursorFor(int region)
{
    switch (region) {
    case RegionTop:
    case RegionBottom:
        return Qt::SizeVerCursor;
    case RegionLeft:
    case RegionRight:
        return Qt::SizeHorCursor;
    case RegionTopLeft:
    case RegionBottomRight:
        return Qt::SizeFDiagCursor;
    case RegionBottomLeft:
    case RegionTopRight:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect FramelessChrome::resizedFrame(const QRect &frame, int region, const QPoint &pos,
                                    const QSize &minimum)
{
    const QPoint br = frame.bottomRight();
    int left = frame.left();
    int top = frame.top();
    int right = br.x();
    int bottom = br.y();
    const int x = pos.x();
    const int y = pos.y();
    // E.g. bottom 599, minimum height 200: top follows y up to 398 and stops there, as 599 - 399
    // is not above 200.
    const bool topAllowed = br.y() - y > minimum.height();
    const bool leftAllowed = br.x() - x > minimum.width();

    // The right and bottom edges follow the pixel before the cursor, the top and left edges
    // the cursor's own pixel.
    switch (region) {
    case RegionTop:
        if (topAllowed)
            top = y;
        break;
    case RegionBottom:
        // E.g. a cursor at y 400 puts the bottom at 399; with top 0 the height is 400.
        bottom = y - 1;
        break;
    case RegionLeft:
        if (leftAllowed)
            left = x;
        break;
    case RegionRight:
        right = x - 1;
        break;
    case RegionTopLeft:
        if (leftAllowed)
            left = x;
        if (topAllowed)
            top = y;
        break;
    case RegionBottomLeft:
        left = x;
        bottom = y - 1;
        break;
    case RegionBottomRight:
        right = x - 1;
        bottom = y - 1;
        break;
    case RegionTopRight:
        right = x - 1;
        top = y;
        break;
    default:
        break;
    }
    const QRect next(QPoint(left, top), QPoint(right, bottom));
    // Refused as a whole: the old frame comes back, including any edge that could have moved.
    if (next.width() < minimum.width() || next.height() < minimum.height())
        return frame;
    return next;
}
