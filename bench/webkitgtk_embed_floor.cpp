// The other floor of the WebKitGTK build's page benchmarks, the design's own: a bare Qt window
// that embeds one WebKitWebView, held in a GtkPlug, through QWidget::createWindowContainer, as
// the client does, and loads the page named on its command line at the client's size. Qt's GLib
// event dispatcher runs GTK's events.
// Qt comes first, since the X11 headers that GTK's plug brings define names Qt uses; Qt's
// keywords are off (QT_NO_KEYWORDS), since GLib uses "signals" as a name.
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

int main(int argc, char *argv[])
{
    // Both toolkits on X11, which the plug needs, chosen before either starts.
    setenv("GDK_BACKEND", "x11", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    gtk_init(&argc, &argv);
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;

    GtkWidget *plug = gtk_plug_new(0);
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(plug), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(plug);

    QWidget window;
    window.resize(770, 530);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWindow *embedded = QWindow::fromWinId(gtk_plug_get_id(GTK_PLUG(plug)));
    layout->addWidget(QWidget::createWindowContainer(embedded, &window));
    window.show();
    return app.exec();
}
