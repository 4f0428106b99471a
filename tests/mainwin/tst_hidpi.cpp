#include "app/stylesheet.h"
#include "core/endpoints.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "support/windowpointers.h"

#include <QLabel>
#include <QMovie>
#include <QSystemTrayIcon>
#include <QtTest>

namespace
{
// The largest difference of any channel between two images of the same size, or 256 when
// their sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = qMax(largest, qAbs(qRed(p) - qRed(q)));
            largest = qMax(largest, qAbs(qGreen(p) - qGreen(q)));
            largest = qMax(largest, qAbs(qBlue(p) - qBlue(q)));
            largest = qMax(largest, qAbs(qAlpha(p) - qAlpha(q)));
        }
    }
    return largest;
}
} // namespace

// The windows on a screen scaled to 200 %: every bitmap is drawn from its @2x file, pixel for
// pixel, instead of being enlarged from the 1x one.
class tst_HiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void styleSheetImages_data();
    void styleSheetImages();
    void loadingAnimation();
    void trayIcon();

private:
    QScopedPointer<MainWin> main;
};

void tst_HiDpi::initTestCase()
{
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void tst_HiDpi::init()
{
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    new FloatWigdet(main.data());
    QString sheet;
    QVERIFY(StyleSheet::load(QStringLiteral(":/sheet/style.txt"), &sheet));
    main->setStyleSheet(sheet);
    main->applyGeometry(QRect(0, 0, 770, 530));
}

void tst_HiDpi::cleanup()
{
    clearWindowPointers();
    main.reset();
    Endpoints::clearOverrides();
}

void tst_HiDpi::styleSheetImages_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("image");
    QTest::newRow("close button") << "closeButton"
                                  << ":/skin/skin/close@2x.png";
    QTest::newRow("title logo") << "logowidget"
                                << ":/skin/skin/logo2@2x.png";
    QTest::newRow("floating button") << "floatwidget"
                                     << ":/skin/skin/float_nml@2x.png";
}

void tst_HiDpi::styleSheetImages()
{
    QFETCH(QString, widget);
    QFETCH(QString, image);
    auto *shown = main->findChild<QWidget *>(widget);
    QVERIFY(shown);
    // The widget's own painting only, on a transparent canvas of device pixels.
    QImage painted(shown->size() * 2, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::transparent);
    shown->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(largestDifference(painted, QImage(image)), 0);
}

void tst_HiDpi::loadingAnimation()
{
    auto *label = main->findChild<QLabel *>(QStringLiteral("loadgif"));
    QVERIFY(label && label->movie());
    const QPixmap frame = label->movie()->currentPixmap();
    QCOMPARE(frame.size(), QSize(318, 296));
    // Drawn at the nominal 159 x 148 in the label.
    QCOMPARE(frame.devicePixelRatio(), 2.0);
}

void tst_HiDpi::trayIcon()
{
    const QPixmap icon = main->tray()->icon()->icon().pixmap(QSize(32, 32));
    QCOMPARE(icon.devicePixelRatio(), 2.0);
    QCOMPARE(largestDifference(icon.toImage(), QImage(":/icon/skin/trayico@2x.ico")), 0);
}

int main(int argc, char *argv[])
{
    // As on a 192-dpi screen; the client's launcher asks for the same scaling.
    qputenv("QT_SCALE_FACTOR", "2");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    tst_HiDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
