/*
 * Saves and restores the main window's rectangle and the floating widget's position as six decimal
 * integers, one per line. Restoring clamps the values against the screen size. A missing or short
 * file leaves the absent values at 0, which the restore functions treat as never saved and answer
 * with defaults.
 */
#include "app/windowstate.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

QString defaultWindowStatePath()
{
    return QStringLiteral("./config.dat");
}

WindowState loadWindowState(const QString &path)
{
    int values[6] = {0, 0, 0, 0, 0, 0};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Open failed.");
    } else {
        QTextStream in(&file);
        // Lines after the sixth are ignored; a line that is not a number gives 0.
        for (int i = 0; i < 6 && !in.atEnd(); ++i)
            values[i] = in.readLine().toInt(nullptr, 10);
        file.close();
    }

    WindowState state;
    state.mainX = values[0];
    state.mainY = values[1];
    state.mainWidth = values[2];
    state.mainHeight = values[3];
    state.floatX = values[4];
    state.floatY = values[5];
    return state;
}

bool writeWindowState(const WindowState &state, const QString &path)
{
    // Written to a temporary file that replaces the old one only once complete: a full disk
    // or a crash mid-write must not leave a truncated file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug("Open failed.");
        return false;
    }
    QTextStream out(&file);
    out << state.mainX << Qt::endl
        << state.mainY << Qt::endl
        << state.mainWidth << Qt::endl
        << state.mainHeight << Qt::endl
        << state.floatX << Qt::endl
        << state.floatY << Qt::endl;
    if (out.status() != QTextStream::Ok || !file.commit()) {
        qDebug("Open failed.");
        return false;
    }
    return true;
}

QRect restoredMainRect(const WindowState &state, int sw, int sh, const QSize &minimum)
{
    int x = state.mainX;
    int y = state.mainY;
    int w = state.mainWidth;
    int h = state.mainHeight;

    // All four zero means nothing was saved, so a 770×530 window is centred: with sw 1920 and sh
    // 1080, x is 575 and y 275, and the zero width and height are replaced below.
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        x = (sw - 770) / 2;
        y = (sh - 530) / 2;
    }
    // A width under the minimum or more than 500 past the screen width falls back to 770; the
    // height does the same with 530.
    if (w < minimum.width() || w > sw + 500)
        w = 770;
    if (h < minimum.height() || h > sh + 500)
        h = 530;
    // A position off the screen is recentred with the final size, e.g. x -5, sw 1920, w 770 gives
    // 575.
    if (x < 0 || x > sw)
        x = (sw - w) / 2;
    if (y < 0 || y > sh)
        y = (sh - h) / 2;
    return QRect(x, y, w, h);
}

QPoint restoredFloatPos(const WindowState &state, int sw, int sh, const QSize &floatSize)
{
    const int fw = floatSize.width();
    const int fh = floatSize.height();
    // Nothing saved puts the widget near the bottom-right corner: sw 1920 and fw 100 give x 1770.
    if (state.floatX == 0 && state.floatY == 0)
        return QPoint(sw - fw - 50, sh - fh - 60);

    int x = state.floatX;
    int y = state.floatY;
    // A widget dragged past an edge is pulled back so that 10 pixels of it stay on the screen.
    if (x < -fw)
        x = 10 - fw;
    else if (x > sw)
        x = sw - 10;
    if (y < -fh)
        y = 10 - fh;
    else if (y > sh)
        y = sh - 10;
    return QPoint(x, y);
}
