#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QtTest>

class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void image_data();
    void image();
    void nonePixelIsTransparentWhite();
    void trayIconHoldsOne32BitImage_data();
    void trayIconHoldsOne32BitImage();
    void loadingAnimationTiming_data();
    void loadingAnimationTiming();
    void styleSheetBytes();
    void styleSheetRulesAndImages();
};

// Style-sheet backgrounds are drawn unscaled, so every image must have exactly the size of the
// widget that shows it; round images must leave their corners clear to keep their shape. Each
// has an @2x twin of twice the size for a screen scaled to 200 %.
void tst_Resources::image_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("clearCorner");

    QTest::newRow("loading") << ":/ani/animate/loading.gif" << QSize(159, 148) << false << false;
    QTest::newRow("logo") << ":/icon/skin/logo.png" << QSize(55, 58) << true << true;
    QTest::newRow("tray") << ":/icon/skin/trayico.ico" << QSize(32, 32) << true << true;
    QTest::newRow("close") << ":/skin/skin/close.png" << QSize(51, 52) << false << false;
    QTest::newRow("close hover") << ":/skin/skin/close_hover.png" << QSize(51, 52) << false
                                 << false;
    QTest::newRow("float") << ":/skin/skin/float_nml.png" << QSize(60, 60) << true << true;
    QTest::newRow("float hover") << ":/skin/skin/float_hover.png" << QSize(60, 60) << true << true;
    QTest::newRow("float pressed")
        << ":/skin/skin/float_pressed.png" << QSize(60, 60) << true << true;
    QTest::newRow("ok") << ":/skin/skin/icon_ok.png" << QSize(80, 80) << true << true;
    QTest::newRow("info") << ":/skin/skin/icon_info.png" << QSize(80, 80) << true << true;
    QTest::newRow("error") << ":/skin/skin/icon_error.png" << QSize(80, 80) << true << true;
    QTest::newRow("ask") << ":/skin/skin/icon_ask.png" << QSize(80, 80) << true << true;
    QTest::newRow("title logo") << ":/skin/skin/logo2.png" << QSize(99, 34) << true << true;
    QTest::newRow("new version") << ":/skin/skin/new_version.png" << QSize(20, 20) << true << true;
    QTest::newRow("none") << ":/skin/skin/none.png" << QSize(1, 1) << true << true;
    QTest::newRow("upgrade") << ":/skin/skin/upgrade.png" << QSize(60, 60) << true << true;
}

void tst_Resources::image()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QFETCH(bool, clearCorner);

    const int dot = path.lastIndexOf('.');
    const QString twin = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
    for (const QString &file : {path, twin}) {
        QImageReader reader(file);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(file + ": " + reader.errorString()));
        QCOMPARE(image.size(), file == path ? size : 2 * size);
        if (alpha)
            QVERIFY(image.hasAlphaChannel());
        if (clearCorner)
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void tst_Resources::nonePixelIsTransparentWhite()
{
    const QImage image(":/skin/skin/none.png");
    QCOMPARE(image.size(), QSize(1, 1));
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32).pixel(0, 0), qRgba(255, 255, 255, 0));
}

void tst_Resources::trayIconHoldsOne32BitImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::newRow("1x") << ":/icon/skin/trayico.ico" << 32;
    QTest::newRow("2x") << ":/icon/skin/trayico@2x.ico" << 64;
}

void tst_Resources::trayIconHoldsOne32BitImage()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), 1);

    // The directory entry itself: one image, size x size, 32 bits per pixel.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(22);
    QCOMPARE(head.size(), 22);
    const auto byte = [&](int i) { return int(static_cast<unsigned char>(head.at(i))); };
    QCOMPARE(byte(2) | byte(3) << 8, 1); // icon, not cursor
    QCOMPARE(byte(4) | byte(5) << 8, 1); // image count
    QCOMPARE(byte(6), size);
    QCOMPARE(byte(7), size);
    QCOMPARE(byte(12) | byte(13) << 8, 32); // bits per pixel
}

void tst_Resources::loadingAnimationTiming_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1x") << ":/ani/animate/loading.gif" << QSize(159, 148);
    QTest::newRow("2x") << ":/ani/animate/loading@2x.gif" << QSize(318, 296);
}

void tst_Resources::loadingAnimationTiming()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QMovie movie(path);
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), 40);

    QImageReader reader(path);
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.loopCount(), -1); // forever
    for (int i = 0; i < 40; ++i) {
        const QImage frame = reader.read();
        QVERIFY2(!frame.isNull(), qPrintable(QString("frame %1").arg(i)));
        QCOMPARE(frame.size(), size);
        // The animation sits on the white loading cover: its own background is pure white.
        QCOMPARE(frame.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(reader.nextImageDelay(), i == 12 ? 200 : 100);
    }
    QVERIFY(reader.read().isNull());
}

void tst_Resources::styleSheetBytes()
{
    QFile file(":/sheet/style.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 4727);
    QVERIFY(bytes.endsWith("\r\n"));
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        QVERIFY2(c > 0, qPrintable(QString("non-ASCII byte at %1").arg(i)));
        if (c == '\n')
            QVERIFY2(i > 0 && bytes.at(i - 1) == '\r', qPrintable(QString("bare LF at %1").arg(i)));
        if (c == '\r')
            QVERIFY2(i + 1 < bytes.size() && bytes.at(i + 1) == '\n',
                     qPrintable(QString("bare CR at %1").arg(i)));
    }
}

void tst_Resources::styleSheetRulesAndImages()
{
    QFile file(":/sheet/style.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString sheet = QString::fromLatin1(file.readAll());
    sheet.remove(QRegularExpression("/\\*.*?\\*/", QRegularExpression::DotMatchesEverythingOption));

    QStringList selectors;
    QRegularExpressionMatchIterator rules =
        QRegularExpression("([^{}]+)\\{[^}]*\\}").globalMatch(sheet);
    while (rules.hasNext())
        selectors << rules.next().captured(1).simplified();
    const QStringList expected = {
        "QWidget#floatwidget",
        "QWidget#floatwidget:hover",
        "QWidget#floatwidget:pressed",
        "QPushButton#refreshButton",
        "QPushButton#refreshButton:hover",
        "QPushButton#refreshButton:pressed",
        "QPushButton#refreshButton:flat",
        "QPushButton#refreshButton:default",
        "QGroupBox#main_win_title",
        "QGroupBox#webBox",
        "QWidget#logocont",
        "QGroupBox#loadingcont",
        "QPushButton#closeButton",
        "QPushButton#closeButton:hover",
        "QGroupBox#attrGroup",
        "QGroupBox#tipsCont::title",
        "QLabel#label",
        "QLabel#loadgif",
        "QWidget#rightborder, QWidget#topborder, QWidget#leftborder, QWidget#bottomborder",
        "QPushButton#pushButton:hover, QPushButton#update_ok:hover, QPushButton#msg_btn:hover",
        "QPushButton#pushButton:pressed, QPushButton#update_ok:pressed, "
        "QPushButton#msg_btn:pressed",
        "QPushButton#pushButton, QPushButton#update_ok, QPushButton#msg_btn",
        "QPushButton#update_cancel:hover, QPushButton#update_pro_cancel:hover",
        "QPushButton#update_cancel:pressed, QPushButton#update_pro_cancel:pressed",
        "QPushButton#update_cancel, QPushButton#update_pro_cancel",
        "QMenu#pageMenu",
        "QMenu#pageMenu::item",
        "QMenu#pageMenu::item:selected",
        "QMenu#pageMenu::item:disabled",
        "QMenu#pageMenu::separator",
        "QWidget#findBar",
        "QWidget#findBar QLineEdit",
        "QWidget#findBar QLabel",
        "QWidget#findBar QPushButton",
        "QWidget#findBar QPushButton:hover",
        "QPushButton#pushButton:focus, QPushButton#update_ok:focus, QPushButton#msg_btn:focus",
        "QPushButton#update_cancel:focus, QPushButton#update_pro_cancel:focus",
        "QPushButton#refreshButton:focus",
        "QPushButton#closeButton:focus",
    };
    QCOMPARE(selectors, expected);

    // Every image the sheet names must be in the bundle, or the widget silently draws nothing.
    QRegularExpressionMatchIterator urls =
        QRegularExpression("url\\((:/[^)]+)\\)").globalMatch(sheet);
    int count = 0;
    while (urls.hasNext()) {
        const QString url = urls.next().captured(1);
        QVERIFY2(!QImage(url).isNull(), qPrintable(url));
        ++count;
    }
    QCOMPARE(count, 5);
}

QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
