// Stands in for a file manager in the end-to-end tests: a small window at the top left of the
// screen that, pressed, drags the files named on its command line the way a file manager does,
// to whichever window the pointer releases them over. It prints the drop's outcome and ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace
{
class DragSource : public QWidget
{
public:
    explicit DragSource(const QStringList &files) : files(files)
    {
        setWindowTitle(QStringLiteral("drag source"));
        setStyleSheet(QStringLiteral("background: #3a7d44"));
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data->setUrls(urls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", action == Qt::IgnoreAction ? "not dropped" : "dropped");
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QStringList files;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DragSource source(app.arguments().mid(1));
    source.setGeometry(0, 0, 100, 60);
    source.show();
    return app.exec();
}
