// The floor of the WebEngine build's page benchmarks: a bare QWebEngineView that loads the page
// named on its command line in a window of the client's size, and does nothing else.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    // The view is a GPU-composited widget, which needs the contexts shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    QWebEngineView view;
    view.resize(770, 530);
    view.load(QUrl(app.arguments().at(1)));
    view.show();
    return app.exec();
}
