#pragma once

#include <QPoint>
#include <QSize>

// Size of screen 0, and where a window of a given size sits centred on it. The screen's own
// position is not added, so the result is relative to the desktop origin.
class ScreenGeometry
{
public:
    static QSize screenSize();
    static QPoint centred(const QSize &window);
};
