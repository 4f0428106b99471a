#include "app/clientmain.h"
#include "app/displaycheck.h"
#include "app/instancechannel.h"
#include "app/singleinstance.h"
#include "core/platform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <memory>

namespace
{
// How long a second start waits for the running instance to show its main window.
constexpr int ShowAnswerMs = 2000;

// The client's windows, the web engine and the dozens of libraries it pulls in live in a module
// that is loaded only once this process holds the guard, so a second start, which finds the
// first instance and ends, never loads it.
QFunctionPointer loadClient(const QString &programDir, const char *symbol)
{
    const QDir here(programDir);
    // Installed under the library directory; in the build tree beside the program.
    const QString dirs[] = {here.filePath(QStringLiteral(TARNIX_MODULE_RELDIR)), here.path()};
    QString error;
    for (const QString &dir : dirs) {
        QLibrary module(dir + QStringLiteral("/tarnix-client-ui"));
        if (module.load()) {
            if (QFunctionPointer entry = module.resolve(symbol))
                return entry;
        }
        error = module.errorString();
    }
    std::fprintf(stderr, "tarnix-client: cannot load the client module: %s\n", qPrintable(error));
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    Platform::ensureHome();

    // The guard comes before the application object: a second start, which only asks the
    // running instance for its main window and ends, needs no display connection, fonts or
    // window-system plugin, so it costs less than making a QApplication would.
    SingleInstance guard;
    const SingleInstance::Result held = guard.acquire();
    if (held == SingleInstance::HeldElsewhere) {
        // The running instance shows its main window; this start shows nothing of its own. The
        // local socket needs only the core application's event dispatcher.
        QCoreApplication core(argc, argv);
        if (!InstanceChannel::requestShow(guard.socketPath(), ShowAnswerMs))
            std::fprintf(stderr, "tarnix-client: another instance is running but did not answer "
                                 "within 2 s\n");
        return 0;
    }

#ifdef TARNIX_WEBKITGTK
    // WebKitGTK's toolkit starts before Qt's, from the module, which is so loaded before the
    // application object; the program's own directory comes from the kernel for it.
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const auto prepare =
        reinterpret_cast<TarnixClientPrepare>(loadClient(programDir, TarnixClientPrepareSymbol));
    if (!prepare)
        return 1;
    prepare(&argc, &argv);
#endif
#ifndef TARNIX_WEBENGINE
    // The client paints no OpenGL widget. Without this, showing the first window loads the X
    // server's OpenGL integration and a software OpenGL driver, which took about a quarter of
    // the start-up time and a few MiB of memory for nothing. Qt WebEngine composites with
    // OpenGL, so its build leaves the attribute off and makes its shared context only once the
    // module is loaded.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#endif
    // On a high-density screen the windows keep their size and text its reading size: Qt
    // scales by the screen's logical DPI (Xft.dpi on X11) and draws the @2x artwork there.
    // Geometry stays in logical pixels, so the window-state file means the same at any
    // density. The factor is rounded to a whole number, as Qt 5 does by default: without
    // Xft.dpi an X server reports the density of its stated physical size (Xvfb: 100 dpi),
    // which unrounded would blur every window by a factor of 1.04.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    DisplayCheck displayCheck;
    QApplication app(argc, argv);
    displayCheck.end();

    std::unique_ptr<InstanceChannel> channel;
    if (held == SingleInstance::Acquired) {
        channel = std::make_unique<InstanceChannel>();
        if (!channel->listen(guard.socketPath())) {
            std::fprintf(stderr, "tarnix-client: later starts cannot reach this one: %s\n",
                         qPrintable(channel->errorString()));
            channel.reset();
        }
    } else {
        std::fprintf(stderr, "tarnix-client: running without the single-instance guard: %s\n",
                     qPrintable(guard.problem()));
    }

    const auto clientMain = reinterpret_cast<TarnixClientMain>(
        loadClient(QCoreApplication::applicationDirPath(), TarnixClientMainSymbol));
    const int result = clientMain ? clientMain(channel.get()) : 1;
    return result;
}
