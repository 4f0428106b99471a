#include "web/gtkplugview.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// GLib names a member "signals", which Qt defines as a keyword; X11 defines names that Qt's
// events use. Only GTK's, GDK's and X's own names are used below them.
#undef signals
#include <atk-bridge.h>
#include <gdk/gdkx.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <xcb/xcb.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut

namespace
{
// The messages of the XEmbed protocol that the embedder sends or receives.
enum XEmbedMessage : long {
    XEmbedEmbeddedNotify = 0,
    XEmbedWindowActivate = 1,
    XEmbedWindowDeactivate = 2,
    XEmbedFocusIn = 4,
    XEmbedFocusOut = 5,
    XEmbedFocusNext = 6,
    XEmbedFocusPrev = 7,
};
enum XEmbedFocus : long { XEmbedFocusCurrent = 0, XEmbedFocusFirst = 1, XEmbedFocusLast = 2 };

QList<GtkPlugView *> views;
// GTK started without its accessibility bridge, which the client starts itself when a screen
// reader runs; false when the user switched the bridge off.
bool bridgeLeftToUs = false;

// GTK's accessibility bridge, started with Qt's, which starts once a screen reader asks for
// accessible programs: it registers GTK's side of the client and holds the page's tree, which
// WebKitGTK's web process hangs below the view. Without a screen reader nobody pays for it.
void startAccessibilityBridge()
{
    static bool done = false;
    if (done || !bridgeLeftToUs || !QAccessible::isActive())
        return;
    done = true;
    qunsetenv("NO_AT_BRIDGE");
    atk_bridge_adaptor_init(nullptr, nullptr);
}

// Qt's bridge connects to the accessibility bus in its own time, often after the page shows:
// GTK's follows, and the views embed their page's accessible.
class BridgeWatch : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        startAccessibilityBridge();
        for (GtkPlugView *view : qAsConst(views))
            view->embedAccessible();
    }
};

unsigned long xembedAtom()
{
    return gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "_XEMBED");
}

// The X key symbol of a key event that Qt made up (a test's, or one handed on without the
// X server's data).
const QHash<int, guint> &specialKeys()
{
    static const QHash<int, guint> special = {
        {Qt::Key_Escape, GDK_KEY_Escape},
        {Qt::Key_Tab, GDK_KEY_Tab},
        {Qt::Key_Backtab, GDK_KEY_ISO_Left_Tab},
        {Qt::Key_Backspace, GDK_KEY_BackSpace},
        {Qt::Key_Return, GDK_KEY_Return},
        {Qt::Key_Enter, GDK_KEY_KP_Enter},
        {Qt::Key_Insert, GDK_KEY_Insert},
        {Qt::Key_Delete, GDK_KEY_Delete},
        {Qt::Key_Pause, GDK_KEY_Pause},
        {Qt::Key_Print, GDK_KEY_Print},
        {Qt::Key_Home, GDK_KEY_Home},
        {Qt::Key_End, GDK_KEY_End},
        {Qt::Key_Left, GDK_KEY_Left},
        {Qt::Key_Up, GDK_KEY_Up},
        {Qt::Key_Right, GDK_KEY_Right},
        {Qt::Key_Down, GDK_KEY_Down},
        {Qt::Key_PageUp, GDK_KEY_Page_Up},
        {Qt::Key_PageDown, GDK_KEY_Page_Down},
        {Qt::Key_Shift, GDK_KEY_Shift_L},
        {Qt::Key_Control, GDK_KEY_Control_L},
        {Qt::Key_Alt, GDK_KEY_Alt_L},
        {Qt::Key_Meta, GDK_KEY_Super_L},
        {Qt::Key_CapsLock, GDK_KEY_Caps_Lock},
        {Qt::Key_NumLock, GDK_KEY_Num_Lock},
        {Qt::Key_ScrollLock, GDK_KEY_Scroll_Lock},
        {Qt::Key_Menu, GDK_KEY_Menu},
        {Qt::Key_Space, GDK_KEY_space},
    };
    return special;
}

guint keyvalOf(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return GDK_KEY_F1 + guint(key - Qt::Key_F1);
    const QHash<int, guint> &special = specialKeys();
    const auto found = special.constFind(key);
    if (found != special.constEnd())
        return *found;
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint())
        return gdk_unicode_to_keyval(text.at(0).unicode());
    if (key >= 0x20 && key <= 0xff) {
        const QChar c(key);
        return gdk_unicode_to_keyval(
            (event->modifiers() & Qt::ShiftModifier ? c.toUpper() : c.toLower()).unicode());
    }
    return GDK_KEY_VoidSymbol;
}

guint modifiersOf(Qt::KeyboardModifiers modifiers)
{
    guint state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= GDK_SHIFT_MASK;
    if (modifiers & Qt::ControlModifier)
        state |= GDK_CONTROL_MASK;
    if (modifiers & Qt::AltModifier)
        state |= GDK_MOD1_MASK;
    if (modifiers & Qt::MetaModifier)
        state |= GDK_SUPER_MASK | GDK_MOD4_MASK;
    return state;
}

// A click into the GTK widget asks for the focus, as an XEmbed client would ask its embedder,
// and counts as the user's.
gboolean onButtonPress(GtkWidget *, GdkEvent *, gpointer data)
{
    auto *view = static_cast<GtkPlugView *>(data);
    emit view->userInput();
    emit view->focusWanted();
    return FALSE;
}

gboolean onTouch(GtkWidget *, GdkEvent *event, gpointer data)
{
    if (event->type == GDK_TOUCH_BEGIN)
        emit static_cast<GtkPlugView *>(data)->userInput();
    return FALSE;
}

guint buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 1;
    }
}

guint buttonStateOf(Qt::MouseButtons buttons)
{
    guint state = 0;
    if (buttons & Qt::LeftButton)
        state |= GDK_BUTTON1_MASK;
    if (buttons & Qt::MiddleButton)
        state |= GDK_BUTTON2_MASK;
    if (buttons & Qt::RightButton)
        state |= GDK_BUTTON3_MASK;
    return state;
}
} // namespace

// Takes the XEmbed messages the plugs send to Qt's windows: Tab out of the page hands the focus
// on to the next Qt widget. Qt itself ignores them, as it speaks XEmbed only as a client.
class GtkPlugView::XEmbedFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format != 32 || client->type != xembedAtom())
            return false;
        const long kind = long(client->data.data32[1]);
        if (kind != XEmbedFocusNext && kind != XEmbedFocusPrev)
            return false;
        for (GtkPlugView *view : qAsConst(views)) {
            if (view->hasFocus()) {
                view->handOnFocus(kind == XEmbedFocusNext);
                return true;
            }
        }
        return false;
    }
};

namespace
{
// Qt writes a window's title for the window managers and tools that read the older property
// (WM_NAME) through Xlib, which holds the request until its next call; Qt makes none when GTK
// is beside it, so a title that changes once the window shows never arrives there. GDK's
// connection writes it again.
class TitleWriter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::WindowTitleChange || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created) ||
            !widget->windowHandle())
            return false;
        Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        QByteArray title = widget->windowHandle()->title().toUtf8();
        char *list[] = {title.data()};
        XTextProperty text;
        if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= Success) {
            XSetWMName(display, Window(widget->winId()), &text);
            XFree(text.value);
            XFlush(display);
        }
        return false;
    }
};
} // namespace

bool GtkPlugView::startToolkits(int *argc, char ***argv)
{
    static int started = -1;
    if (started >= 0)
        return started == 1;
    // A window of the one toolkit can only be embedded in the other's on the same X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("GDK_BACKEND", "x11");
    // WebKitGTK's DMA-BUF renderer paints nothing, silently, on some GPUs and X servers; the
    // shared-memory one paints everywhere. A user who set it chose for the machine.
    if (!qEnvironmentVariableIsSet("WEBKIT_DISABLE_DMABUF_RENDERER"))
        qputenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // Without a session bus GIO starts one of its own, with an accessibility bus, and both
    // would outlive the client; it goes without, as the Qt engines do.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
    // GTK would start its accessibility bridge, and the accessibility bus with it, on every
    // start; the client starts it later, and only while a screen reader runs.
    bridgeLeftToUs = !qEnvironmentVariableIsSet("NO_AT_BRIDGE");
    if (bridgeLeftToUs)
        qputenv("NO_AT_BRIDGE", "1");
    started = gtk_init_check(argc, argv) ? 1 : 0;
    // GDK ends the program on any X error it did not expect, and the embedding makes some that
    // are harmless: Qt destroys its windows, and the GTK windows inside them, on its own
    // connection, and GDK's requests about them may still be on their way. One trap held open
    // for the whole run makes GDK take every error as expected; none ends the client.
    if (started == 1)
        gdk_x11_display_error_trap_push(gdk_display_get_default());
    return started == 1;
}

gboolean onPlugKey(GtkWidget *, GdkEvent *event, gpointer data);

gboolean onVisibility(GtkWidget *, GdkEvent *event, gpointer data)
{
    static_cast<GtkPlugView *>(data)->obscured =
        event->visibility.state == GDK_VISIBILITY_FULLY_OBSCURED;
    return FALSE;
}

GtkPlugView::GtkPlugView(GtkWidget *widget, QWidget *parent) : QWidget(parent), content(widget)
{
    startAccessibilityBridge();
    plug = gtk_plug_new(0);
    static XEmbedFilter *filter = nullptr;
    if (!filter) {
        static BridgeWatch watch;
        QAccessible::installActivationObserver(&watch);
        filter = new XEmbedFilter;
        QCoreApplication::instance()->installNativeEventFilter(filter);
        QCoreApplication::instance()->installEventFilter(
            new TitleWriter(QCoreApplication::instance()));
        // GTK lets go of its windows while Qt's are still there, before anything is torn down.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            for (GtkPlugView *view : qAsConst(views))
                view->letGo();
        });
    }
    views.append(this);

    g_object_ref_sink(content);
    gtk_container_add(GTK_CONTAINER(plug), content);
    g_signal_connect(content, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(content, "touch-event", G_CALLBACK(onTouch), this);
    g_signal_connect(plug, "key-press-event", G_CALLBACK(onPlugKey), this);
    g_signal_connect(plug, "key-release-event", G_CALLBACK(onPlugKey), this);
    gtk_widget_add_events(plug, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(plug, "visibility-notify-event", G_CALLBACK(onVisibility), this);
    // A plug maps no window of its own: Qt's container maps it inside the Qt window.
    gtk_widget_show_all(plug);
    gtk_widget_grab_focus(content);

    foreign = QWindow::fromWinId(WId(gtk_plug_get_id(GTK_PLUG(plug))));
    container = QWidget::createWindowContainer(foreign, this);
    // Qt puts the plug straight into the top-level window and keeps it where the container
    // is. No widget gets a native window of its own: Qt would paint it from the top-level's
    // image without the alpha channel of the drop shadow, which turns black.
    // The container would give the X focus to the plug's window, and Qt's window would then
    // lose it; the keys reach the plug through this widget instead.
    container->setFocusPolicy(Qt::NoFocus);
    // Qt's container would hand a drag to the foreign window, which takes none from Qt: the
    // widget that holds this view takes it instead.
    container->setAcceptDrops(false);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    connect(this, &GtkPlugView::focusWanted, this, [this] {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
    });
}

GtkPlugView::~GtkPlugView()
{
    views.removeOne(this);
    letGo();
    delete container;
    g_object_unref(content);
}

void GtkPlugView::letGo()
{
    if (!plug)
        return;
    g_signal_handlers_disconnect_by_data(content, this);
    // The plug's window goes first, while Qt's window around it is still there: GDK's requests
    // travel on a connection of their own, and are done before Qt's destroy the window.
    gtk_widget_destroy(std::exchange(plug, nullptr));
    XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
}

unsigned long GtkPlugView::plugWindow() const
{
    GdkWindow *window = plug ? gtk_widget_get_window(plug) : nullptr;
    return window ? GDK_WINDOW_XID(window) : 0;
}

void GtkPlugView::tellPlug(long message, long detail, long data1, long data2)
{
    const unsigned long target = plugWindow();
    if (!target)
        return;
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = xembedAtom();
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    event.xclient.data.l[4] = data2;
    // A plug window that went meanwhile only makes an error that the run's trap takes.
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
}

void GtkPlugView::tellFocus(long detail)
{
    tellPlug(isActiveWindow() ? XEmbedWindowActivate : XEmbedWindowDeactivate);
    if (hasFocus() && isActiveWindow())
        tellPlug(XEmbedFocusIn, detail);
    else
        tellPlug(XEmbedFocusOut);
}

QShortcut *GtkPlugView::shortcutAround(const QKeySequence &pressed) const
{
    for (QWidget *around = parentWidget(); around; around = around->parentWidget()) {
        const auto shortcuts =
            around->findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly);
        for (QShortcut *shortcut : shortcuts) {
            if (shortcut->isEnabled() &&
                shortcut->key().matches(pressed) == QKeySequence::ExactMatch)
                return shortcut;
        }
    }
    return nullptr;
}

bool GtkPlugView::isShortcutAround(const QKeyEvent *event) const
{
    return shortcutAround(
        QKeySequence(int(event->modifiers() & ~Qt::KeypadModifier) | event->key()));
}

// The X server gives a key straight to the plug's window while the pointer is over it, past
// Qt's window: the shortcuts of the widgets around the page still take theirs first.
// A Qt widget of the page's window may hold the keyboard meanwhile (the find bar): the key is
// its own then.
gboolean onPlugKey(GtkWidget *, GdkEvent *event, gpointer data)
{
    auto *view = static_cast<GtkPlugView *>(data);
    const guint keyval = event->key.keyval;
    int key = specialKeys().key(keyval, 0);
    const gunichar text = gdk_keyval_to_unicode(keyval);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35)
        key = Qt::Key_F1 + int(keyval - GDK_KEY_F1);
    else if (!key && text > 0x20)
        key = int(QChar(uint(text)).toUpper().unicode());
    if (!key)
        return FALSE;
    Qt::KeyboardModifiers modifiers;
    if (event->key.state & GDK_SHIFT_MASK)
        modifiers |= Qt::ShiftModifier;
    if (event->key.state & GDK_CONTROL_MASK)
        modifiers |= Qt::ControlModifier;
    if (event->key.state & GDK_MOD1_MASK)
        modifiers |= Qt::AltModifier;
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != view && focus->window() == view->window()) {
        const bool press = event->type == GDK_KEY_PRESS;
        QKeyEvent qt(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers,
                     event->key.hardware_keycode, keyval, event->key.state,
                     text >= 0x20 && !(modifiers & Qt::ControlModifier)
                         ? QString::fromUcs4(&text, 1)
                         : QString());
        QCoreApplication::sendEvent(focus, &qt);
        return TRUE;
    }
    if (event->type != GDK_KEY_PRESS)
        return FALSE;
    QShortcut *shortcut = view->shortcutAround(QKeySequence(int(modifiers) | key));
    if (!shortcut)
        return FALSE;
    emit view->userInput();
    emit shortcut->activated();
    return TRUE;
}

void GtkPlugView::handOnFocus(bool forward)
{
    focusNextPrevChild(forward);
}

bool GtkPlugView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        tellFocus(XEmbedFocusCurrent);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Tab belongs to the page, which hands the focus back at its last field.
        sendKey(static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        sendMouse(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::ShortcutOverride:
        // Every key the page has the focus for is the page's, but for the shortcuts of the
        // widgets around it (finding, zoom, printing, leaving full screen).
        if (!isShortcutAround(static_cast<QKeyEvent *>(event)))
            event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void GtkPlugView::focusInEvent(QFocusEvent *event)
{
    embedAccessible();
    const long detail = event->reason() == Qt::TabFocusReason       ? XEmbedFocusFirst
                        : event->reason() == Qt::BacktabFocusReason ? XEmbedFocusLast
                                                                    : XEmbedFocusCurrent;
    tellFocus(detail);
    QWidget::focusInEvent(event);
}

void GtkPlugView::focusOutEvent(QFocusEvent *event)
{
    tellFocus(XEmbedFocusCurrent);
    QWidget::focusOutEvent(event);
}

void GtkPlugView::embedAccessible()
{
    if (accessibleEmbedded || !plug || !QAccessible::isActive())
        return;
    // Qt's bridge talks to the accessibility bus on a connection of this name.
    QDBusConnection qtBridge(QStringLiteral("a11y"));
    AtkObject *accessible = gtk_widget_get_accessible(plug);
    if (!qtBridge.isConnected() || !GTK_IS_PLUG_ACCESSIBLE(accessible))
        return;
    // The plug's accessible as GTK's bridge names it, "bus name:object path"; nothing while
    // that bridge is off.
    gchar *id = gtk_plug_accessible_get_id(GTK_PLUG_ACCESSIBLE(accessible));
    const QString plugId = QString::fromUtf8(id);
    g_free(id);
    const int colon = plugId.indexOf(QLatin1Char(':'), 1);
    QAccessibleInterface *self = QAccessible::queryAccessibleInterface(this);
    if (colon < 0 || !self)
        return;
    // An embedder's AT-SPI socket tells the plug its parent so, and the parent is this widget
    // as Qt's bridge names it: a screen reader that follows the focus into the page finds the
    // page inside the client's window. Sent without waiting: GTK's bridge answers on this
    // very thread.
    QDBusMessage embedded = QDBusMessage::createMethodCall(
        plugId.left(colon), plugId.mid(colon + 1), QStringLiteral("org.a11y.atspi.Socket"),
        QStringLiteral("Embedded"));
    embedded << QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(self));
    accessibleEmbedded = qtBridge.send(embedded);
}

void GtkPlugView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The plug is a window to GTK's bridge, which a screen reader names: it takes the title of
    // the window that shows it. The X window keeps its own name, which no window manager sees.
    window()->installEventFilter(this);
    nameAfterWindow();
    embedAccessible();
    if (!embedded && container->window()->winId()) {
        embedded = true;
        tellPlug(XEmbedEmbeddedNotify, 0, long(nativeParentWidget()->winId()), 0);
    }
    tellFocus(XEmbedFocusCurrent);
}

void GtkPlugView::setCovered(bool covered)
{
    container->setVisible(!covered);
}

bool GtkPlugView::isSeen() const
{
    return plug && !obscured;
}

namespace
{
// One colour channel of an X pixel, from 0 to 255.
int channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    const unsigned long value = (pixel & mask) >> __builtin_ctzl(mask);
    const unsigned long most = mask >> __builtin_ctzl(mask);
    return int(value * 255 / most);
}
} // namespace

QVector<QRgb> GtkPlugView::shownColours(const QVector<QPointF> &at) const
{
    const unsigned long window = plugWindow();
    if (!window)
        return {};
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return {};
    QVector<QRgb> colours;
    colours.reserve(at.size());
    for (const QPointF &point : at) {
        const int x = qBound(0, int(point.x() * attributes.width), attributes.width - 1);
        const int y = qBound(0, int(point.y() * attributes.height), attributes.height - 1);
        // One pixel at a time: the whole window would be megabytes to fetch and convert for a
        // few dozen points. A window partly off the screen cannot be read; the run's trap takes
        // the error.
        XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return {};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        colours.append(qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                            channel(pixel, image->blue_mask)));
        XDestroyImage(image);
    }
    return colours;
}

void GtkPlugView::redraw()
{
    if (!plug || container->isHidden())
        return;
    // Unmapped and mapped again, the window is exposed whole, as when it first showed.
    container->hide();
    container->show();
    gtk_widget_queue_resize(content);
    gtk_widget_queue_draw(content);
}

void GtkPlugView::keepUncovered(QWidget *overlay)
{
    overlays.append(overlay);
    overlay->installEventFilter(this);
    cutOutOverlays();
}

void GtkPlugView::nameAfterWindow()
{
    if (plug)
        atk_object_set_name(gtk_widget_get_accessible(plug),
                            window()->windowTitle().toUtf8().constData());
}

bool GtkPlugView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        if (watched == window())
            nameAfterWindow();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        cutOutOverlays();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void GtkPlugView::cutOutOverlays()
{
    GdkWindow *plugged = plug ? gtk_widget_get_window(plug) : nullptr;
    if (!plugged)
        return;
    cairo_rectangle_int_t whole = {0, 0, 1 << 15, 1 << 15};
    cairo_region_t *shape = cairo_region_create_rectangle(&whole);
    bool cut = false;
    for (const QPointer<QWidget> &overlay : qAsConst(overlays)) {
        if (!overlay || !overlay->isVisible())
            continue;
        const QRect at(overlay->mapToGlobal(QPoint(0, 0)) - container->mapToGlobal(QPoint(0, 0)),
                       overlay->size());
        cairo_rectangle_int_t hole = {at.x(), at.y(), at.width(), at.height()};
        cairo_region_subtract_rectangle(shape, &hole);
        cut = true;
    }
    // No shape at all while nothing covers the page: the window is whole again.
    gdk_window_shape_combine_region(plugged, cut ? shape : nullptr, 0, 0);
    cairo_region_destroy(shape);
    gdk_display_flush(gdk_display_get_default());
}

void GtkPlugView::sendKey(QKeyEvent *event)
{
    GdkWindow *window = plug ? gtk_widget_get_window(plug) : nullptr;
    if (!window)
        return;
    GdkDisplay *display = gdk_display_get_default();
    GdkKeymap *keymap = gdk_keymap_get_for_display(display);
    const bool press = event->type() != QEvent::KeyRelease;
    GdkEvent *key = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.send_event = TRUE;
    key->key.time = event->timestamp() ? event->timestamp() : GDK_CURRENT_TIME;

    guint keyval = GDK_KEY_VoidSymbol;
    if (event->nativeScanCode()) {
        // A key from the X server, as GDK itself would have read it.
        const guint state = event->nativeModifiers();
        const gint group = gint((state >> 13) & 3);
        GdkModifierType consumed;
        key->key.state = state & 0x1fff;
        key->key.group = guint8(group);
        key->key.hardware_keycode = guint16(event->nativeScanCode());
        if (!gdk_keymap_translate_keyboard_state(keymap, event->nativeScanCode(),
                                                 GdkModifierType(key->key.state), group, &keyval,
                                                 nullptr, nullptr, &consumed))
            keyval = event->nativeVirtualKey();
    } else {
        keyval = keyvalOf(event);
        key->key.state = modifiersOf(event->modifiers());
        GdkKeymapKey *entries = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &entries, &count) && count > 0) {
            key->key.hardware_keycode = guint16(entries[0].keycode);
            key->key.group = guint8(entries[0].group);
        }
        g_free(entries);
    }
    key->key.keyval = keyval;
    key->key.is_modifier = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control ||
                           event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta;
    const QByteArray text = event->text().toUtf8();
    key->key.string = g_strdup(text.constData());
    key->key.length = text.size();
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(key);
    gdk_event_free(key);
}

void GtkPlugView::sendMouse(QMouseEvent *event)
{
    GdkWindow *window = plug ? gtk_widget_get_window(content) : nullptr;
    if (!window)
        return;
    GdkDisplay *display = gdk_display_get_default();
    GdkEvent *mouse = nullptr;
    // The GTK widget fills this one: its coordinates are this widget's.
    const QPointF at = event->localPos();
    const guint modifiers = modifiersOf(event->modifiers());
    const guint32 time = event->timestamp() ? guint32(event->timestamp()) : GDK_CURRENT_TIME;
    if (event->type() == QEvent::MouseMove) {
        mouse = gdk_event_new(GDK_MOTION_NOTIFY);
        mouse->motion.window = GDK_WINDOW(g_object_ref(window));
        mouse->motion.send_event = TRUE;
        mouse->motion.time = time;
        mouse->motion.x = at.x();
        mouse->motion.y = at.y();
        mouse->motion.x_root = event->screenPos().x();
        mouse->motion.y_root = event->screenPos().y();
        mouse->motion.state = modifiers | buttonStateOf(event->buttons());
    } else {
        // Qt reports a double click after its first press and release, as GDK does with a
        // second press and then GDK_2BUTTON_PRESS: the page gets the press it needs for it.
        const GdkEventType type =
            event->type() == QEvent::MouseButtonRelease ? GDK_BUTTON_RELEASE : GDK_BUTTON_PRESS;
        mouse = gdk_event_new(type);
        mouse->button.window = GDK_WINDOW(g_object_ref(window));
        mouse->button.send_event = TRUE;
        mouse->button.time = time;
        mouse->button.x = at.x();
        mouse->button.y = at.y();
        mouse->button.x_root = event->screenPos().x();
        mouse->button.y_root = event->screenPos().y();
        mouse->button.button = buttonOf(event->button());
        // GDK gives a button's event the buttons held before it: a press without the button,
        // a release with it; Qt gives those held after it.
        mouse->button.state =
            modifiers | buttonStateOf(event->buttons() ^ Qt::MouseButtons(event->button()));
    }
    gdk_event_set_device(mouse, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(mouse);
    gdk_event_free(mouse);
}
