#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRgb>
#include <QVector>
#include <QWidget>

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;
typedef int gboolean;
typedef void *gpointer;
class QKeySequence;
class QShortcut;
class QKeyEvent;
class QMouseEvent;
class QWindow;

// The one place that knows GTK: a Qt widget that shows a GTK widget. The GTK widget lives in a
// GtkPlug whose X window Qt embeds in a window container. Qt's container speaks no XEmbed, so
// this widget speaks it for it: it tells the plug when Qt's window gains and loses activation
// and when the page gains and loses the focus, which GTK needs to focus its input method, and
// it hands the plug the keys Qt receives. The X focus stays with Qt's window all along, as it
// does in any XEmbed embedder.
class GtkPlugView : public QWidget
{
    Q_OBJECT

public:
    // Once per process, before Qt's application object: both toolkits on X11 (the embedding
    // is an X11 one; under Wayland it runs through XWayland), the WebKitGTK renderer that paints
    // everywhere unless the user chose another, then GTK itself. False without a display.
    // Later calls do nothing and return the first one's result.
    static bool startToolkits(int *argc, char ***argv);

    // Embeds widget, which this view holds a reference to from now on.
    GtkPlugView(GtkWidget *widget, QWidget *parent);
    ~GtkPlugView() override;

    // Hands a key that Qt received to the GTK widget, exactly once.
    void sendKey(QKeyEvent *event);
    // Hands a mouse event that Qt received to the GTK widget. The user's own clicks go to the
    // GTK widget's window straight from the X server; only events made up inside the program
    // reach this widget.
    void sendMouse(QMouseEvent *event);

    // Takes the GTK widget's window away while a Qt widget covers this view: embedded, it
    // would paint above any widget that has no native window of its own.
    void setCovered(bool covered);
    // Cuts the GTK widget's window away wherever overlay, a Qt widget drawn over this view,
    // shows, so that the overlay is seen above the page while the rest of the page stays.
    void keepUncovered(QWidget *overlay);

    // Makes this widget, in Qt's accessibility tree, the parent of the plug's accessible in
    // GTK's, once both bridges run.
    void embedAccessible();

    // Whether the GTK widget's window may be seen: not wholly behind another window.
    bool isSeen() const;
    // The colours the X server shows in the GTK widget's window now at the points given, each
    // as fractions of the window's width and height; empty while the window is not shown.
    QVector<QRgb> shownColours(const QVector<QPointF> &at) const;
    // Maps the GTK widget's window anew and draws it again, for a window that shows nothing.
    void redraw();

signals:
    // The GTK side asked for the focus (a click into it), or handed it on with Tab.
    void focusWanted();
    // The user pressed a mouse button in the GTK widget, or touched it: Qt does not see it.
    void userInput();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class XEmbedFilter;
    friend class XEmbedFilter;

    // The XEmbed message to the plug, as its embedder sends it.
    void tellPlug(long message, long detail = 0, long data1 = 0, long data2 = 0);
    // Active and focused as Qt's window and the page are now.
    void tellFocus(long detail);
    void handOnFocus(bool forward);
    // The shortcut of a widget this one sits in that the keys are, if any.
    QShortcut *shortcutAround(const QKeySequence &pressed) const;
    bool isShortcutAround(const QKeyEvent *event) const;
    friend gboolean onPlugKey(GtkWidget *, GdkEvent *, gpointer);
    friend gboolean onVisibility(GtkWidget *, GdkEvent *, gpointer);
    void nameAfterWindow();
    // Destroys the plug and its window, once.
    void letGo();
    unsigned long plugWindow() const;
    // Shapes the plug's window to leave out the overlays that show now.
    void cutOutOverlays();

    GtkWidget *plug = nullptr;
    GtkWidget *content;
    QWindow *foreign = nullptr;
    QWidget *container = nullptr;
    bool embedded = false;
    bool accessibleEmbedded = false;
    // Another window hides the whole of the GTK widget's window.
    bool obscured = false;
    QList<QPointer<QWidget>> overlays;
};
