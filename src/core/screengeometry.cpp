/*
 * Takes the first screen Qt lists, or an invalid -1 by -1 size when there is none.
 */
#include "core/screengeometry.h"

#include <QGuiApplication>
#include <QScreen>

QSize ScreenGeometry::screenSize()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QSize() : screens.first()->geometry().size();
}

QPoint ScreenGeometry::centred(const QSize &window)
{
    const QSize screen = screenSize();
    // E.g. 1920x1080 screen, 770x530 window: (575, 275).
    return QPoint((screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2);
}
