#include "core/windowstate.h"

#include "core/platform.h"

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
    // Anything but a regular file counts as missing: start-up must never wait on a FIFO.
    QFile file;
    if (!Platform::openRegularFile(path, &file, QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Open failed.");
    } else {
        QTextStream in(&file);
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

namespace
{
// How much of the span [start, start + length) lies within [0, screen); 64 bits, since saved
// values may be anywhere in the int range.
qint64 shown(qint64 start, qint64 length, qint64 screen)
{
    return qMax<qint64>(0, qMin(start + length, screen) - qMax<qint64>(start, 0));
}

// Whether at least grip pixels both ways of the area at (x, y), w x h, lie on screen 0.
bool canGrab(int x, int y, int w, int h, int sw, int sh, int grip)
{
    return shown(x, w, sw) >= grip && shown(y, h, sh) >= grip;
}

// The main window is grabbed by its title bar, the top 70 pixels; at least this much of it
// must show both ways for the user to get hold of the window.
constexpr int TitleBarHeight = 70;
constexpr int MainGrip = 40;
// Likewise for the floating button.
constexpr int FloatGrip = 20;
} // namespace

QRect restoredMainRect(const WindowState &state, int sw, int sh, const QSize &minimum)
{
    int x = state.mainX;
    int y = state.mainY;
    int w = state.mainWidth;
    int h = state.mainHeight;

    if (x == 0 && y == 0 && w == 0 && h == 0) {
        x = (sw - 770) / 2;
        y = (sh - 530) / 2;
    }
    if (w < minimum.width() || w > sw + 500)
        w = 770;
    if (h < minimum.height() || h > sh + 500)
        h = 530;
    if (x < 0 || x > sw)
        x = (sw - w) / 2;
    if (y < 0 || y > sh)
        y = (sh - h) / 2;
    // Where a window without a saved state goes; with the saved size, also a window taller than
    // the screen keeps its title bar on it.
    if (!canGrab(x, y, w, TitleBarHeight, sw, sh, MainGrip)) {
        x = (sw - 770) / 2;
        y = (sh - 530) / 2;
    }
    return QRect(x, y, w, h);
}

QPoint restoredFloatPos(const WindowState &state, int sw, int sh, const QSize &floatSize)
{
    const int fw = floatSize.width();
    const int fh = floatSize.height();
    const QPoint byDefault(sw - fw - 50, sh - fh - 60);
    if (state.floatX == 0 && state.floatY == 0)
        return byDefault;

    // Beyond an edge, or with too thin a strip on screen to grab, it goes to its default place.
    const int x = state.floatX;
    const int y = state.floatY;
    if (!canGrab(x, y, fw, fh, sw, sh, FloatGrip))
        return byDefault;
    return QPoint(x, y);
}
