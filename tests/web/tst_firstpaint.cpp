#include "web/webkitgtkpage.h"
#include "web/webpage.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <X11/Xlib.h>

// Whether the WebKitGTK page finds out that its window on the screen does not show it, on a real
// X server: a page that was drawn passes quietly, one whose window another X client keeps
// painting over in one flat colour is drawn again once, then named in one line with the way out.
class tst_FirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintChecked_data();
    void paintChecked();
};

namespace
{
QStringList warnings;
QtMessageHandler passOn = nullptr;

enum class Painting { NotAtAll, Once, OverAndOver };

const QString kWayOut = QStringLiteral("WEBKIT_DISABLE_COMPOSITING_MODE=1");

void keepWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(kWayOut))
        warnings.append(message);
    passOn(type, context, message);
}

// Two halves of different colours: a window of one colour cannot be it.
const QString twoColours =
    QStringLiteral("<html><body style='margin:0'><div style='height:50vh;background:#c03030'></div>"
                   "<div style='height:50vh;background:#3060c0'></div></body></html>");
// One colour: a window that shows it is drawn even though it is flat.
const QString oneColour =
    QStringLiteral("<html><body style='margin:0;background:#f0e0a0'></body></html>");

// The embedded page's X window: the only foreign window of the test.
WId pageWindow()
{
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        if (window->type() == Qt::ForeignWindow)
            return window->winId();
    }
    return 0;
}

// Another X client that fills a window with one colour, whatever its owner draws into it.
class PaintOver
{
public:
    explicit PaintOver(WId window) : display(XOpenDisplay(nullptr)), target(window)
    {
        gc = XCreateGC(display, target, 0, nullptr);
        XSetForeground(display, gc, 0x20a040);
        // Over the windows inside it too, should the toolkit have made any.
        XSetSubwindowMode(display, gc, IncludeInferiors);
        QObject::connect(&timer, &QTimer::timeout, [this] { fill(); });
    }
    void fill()
    {
        XFillRectangle(display, target, gc, 0, 0, 4096, 4096);
        XFlush(display);
    }
    // Over and over, so that the window never shows the page for long.
    void keepFilling() { timer.start(10); }

    QTimer timer;
    ~PaintOver()
    {
        XFreeGC(display, gc);
        XCloseDisplay(display);
    }

private:
    Display *display;
    WId target;
    GC gc;
};
} // namespace

void tst_FirstPaint::initTestCase()
{
    passOn = qInstallMessageHandler(keepWarning);
}

void tst_FirstPaint::paintChecked_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("painting");
    QTest::addColumn<bool>("drawn");
    QTest::addRow("page of two colours") << twoColours << int(Painting::NotAtAll) << true;
    QTest::addRow("page of one colour") << oneColour << int(Painting::NotAtAll) << true;
    // The page's window is drawn again before anything is said, which brings the page back.
    QTest::addRow("window painted over once") << twoColours << int(Painting::Once) << true;
    QTest::addRow("window painted over") << twoColours << int(Painting::OverAndOver) << false;
}

void tst_FirstPaint::paintChecked()
{
    QFETCH(QString, html);
    QFETCH(int, painting);
    QFETCH(bool, drawn);
    warnings.clear();

    QWidget window;
    window.resize(640, 480);
    WebPage *page = WebPage::create(&window);
    page->setGeometry(window.rect());
    auto *gtkPage = qobject_cast<WebKitGtkPage *>(page);
    QVERIFY(gtkPage);
    QSignalSpy checked(gtkPage, &WebKitGtkPage::paintChecked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(pageWindow());
    PaintOver painter(pageWindow());
    if (Painting(painting) == Painting::OverAndOver)
        painter.keepFilling();
    // Once the engine has drawn the loaded page, well before its window is looked at.
    if (Painting(painting) == Painting::Once)
        connect(page, &WebPage::loadFinished, &painter.timer, [&painter] {
            QTimer::singleShot(500, &painter.timer, [&painter] { painter.fill(); });
        });

    // A second load of the same window is looked at again, and named no second time.
    for (int load = 0; load < 2; ++load) {
        page->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), load + 1, 30000);
        QCOMPARE(checked.at(load).at(0).toBool(), drawn);
    }
    QCOMPARE(warnings.size(), drawn ? 0 : 1);
}

QTEST_MAIN(tst_FirstPaint)
#include "tst_firstpaint.moc"
