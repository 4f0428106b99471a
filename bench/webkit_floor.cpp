// The floor of the QtWebKit build's page benchmarks: a bare QWebView that loads the page named
// on its command line in a window of the client's size, and does nothing else.
#include <QApplication>
#include <QUrl>
#include <QWebView>

int main(int argc, char *argv[])
{
    // As the client does: no OpenGL for a program that has no OpenGL widget.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    QWebView view;
    view.resize(770, 530);
    view.load(QUrl(app.arguments().at(1)));
    view.show();
    return app.exec();
}
