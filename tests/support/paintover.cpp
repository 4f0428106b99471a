// Fills an X window with one flat colour over and over, as any other X client may, until it is
// ended: whatever the window's owner draws into it does not stay on the screen.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: paintover WINDOW\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "paintover: no X display\n");
        return 1;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    GC gc = XCreateGC(display, target, 0, nullptr);
    XSetForeground(display, gc, 0x20a040);
    // Over the windows inside it too, should its toolkit have made any.
    XSetSubwindowMode(display, gc, IncludeInferiors);
    for (;;) {
        XFillRectangle(display, target, gc, 0, 0, 4096, 4096);
        XSync(display, False);
        usleep(10000);
    }
}
