// Any bytes as the window-state file: reading never crashes, and the restored main window and
// floating button always land where the restore rules allow, on screens of several sizes.
#include "core/windowstate.h"

#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "window state: %s\n", what);
        std::abort();
    }
}

void checkRestore(const WindowState &state, int sw, int sh)
{
    const QSize minimum(770, 530);
    const QRect main = restoredMainRect(state, sw, sh, minimum);
    require(main.width() == 770 || (main.width() >= 770 && main.width() <= sw + 500),
            "main width out of range");
    require(main.height() == 530 || (main.height() >= 530 && main.height() <= sh + 500),
            "main height out of range");
    // Off the top or left edge only where centred, or put where a window without a saved
    // state goes.
    require(main.x() <= sw && (main.x() >= 0 || main.x() == (sw - main.width()) / 2 ||
                               main.x() == (sw - 770) / 2),
            "main window off the screen horizontally");
    require(main.y() <= sh && (main.y() >= 0 || main.y() == (sh - main.height()) / 2 ||
                               main.y() == (sh - 530) / 2),
            "main window off the screen vertically");

    // On a screen that holds a window of the default size, enough of the title bar and of the
    // button shows to grab them.
    auto shown = [](int start, int length, int screen) {
        return qMin<qint64>(qint64(start) + length, screen) - qMax(start, 0);
    };
    const bool roomy = sw >= 770 && sh >= 530;
    require(!roomy || (shown(main.x(), main.width(), sw) >= 40 && shown(main.y(), 70, sh) >= 40),
            "title bar not on the screen");

    const QSize button(60, 60);
    const QPoint pos = restoredFloatPos(state, sw, sh, button);
    require(!roomy || (shown(pos.x(), 60, sw) >= 20 && shown(pos.y(), 60, sh) >= 20),
            "button not on the screen");
    // A saved place the button could not be grabbed at gives the default place too.
    const QPoint byDefault(sw - 60 - 50, sh - 60 - 60);
    const bool unsaved = state.floatX == 0 && state.floatY == 0;
    if (unsaved) {
        require(pos == byDefault, "button not at its default place");
    } else if (pos != byDefault) {
        require(pos.x() >= -60 && pos.x() <= sw, "button off the screen horizontally");
        require(pos.y() >= -60 && pos.y() <= sh, "button off the screen vertically");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader takes a path, as the client reads ./config.dat; the fuzz script runs this in a
    // scratch directory.
    const QString path = QStringLiteral("fuzz-config.dat");
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        require(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
                "cannot write the input");
    }
    const WindowState state = loadWindowState(path);
    for (const QSize &screen :
         {QSize(1920, 1080), QSize(1366, 768), QSize(640, 480), QSize(7680, 4320), QSize(0, 0)})
        checkRestore(state, screen.width(), screen.height());
    return 0;
}
