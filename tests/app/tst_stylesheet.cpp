/*
 * Tests StyleSheet: fromBytes must cut bytes at the first zero byte and read them as Latin-1, and
 * load must read the bundled resource sheet and fail on a missing one. A sheet set on a main
 * window must also reach a child dialog, so that only the button named msg_btn takes the sheet's
 * colour.
 */
#include "app/stylesheet.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

class tst_StyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void fromBytes_data();
    void fromBytes();
    void bundledSheetLoads();
    void childDialogInheritsPrimaryButtonColour();
};

void tst_StyleSheet::fromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("no zero byte") << QByteArray("a{b:c;}") << QString("a{b:c;}");
    // Fifteen bytes with a zero at index 7: only the seven bytes before it remain.
    QTest::newRow("cut at first zero") << QByteArray("a{b:c;}\0d{e:f;}", 15) << QString("a{b:c;}");
    QTest::newRow("zero first") << QByteArray("\0a{b:c;}", 8) << QString();
    // The byte \xe9 on its own is read as the Latin-1 character é.
    QTest::newRow("latin-1 high byte") << QByteArray("/* \xe9 */") << QString::fromUtf8("/* é */");
}

void tst_StyleSheet::fromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(StyleSheet::fromBytes(bytes), text);
}

void tst_StyleSheet::bundledSheetLoads()
{
    QString sheet;
    QVERIFY(StyleSheet::load(":/sheet/style.txt", &sheet));
    QVERIFY(sheet.startsWith("/*") || sheet.startsWith("QWidget#floatwidget"));
    QVERIFY(sheet.contains("QPushButton#msg_btn"));
    QVERIFY(!StyleSheet::load(":/sheet/missing.txt", &sheet));
}

void tst_StyleSheet::childDialogInheritsPrimaryButtonColour()
{
    QString sheet;
    QVERIFY(StyleSheet::load(":/sheet/style.txt", &sheet));
    QMainWindow main;
    main.setStyleSheet(sheet);
    QDialog dialog(&main);
    dialog.resize(200, 100);
    auto *button = new QPushButton(&dialog);
    button->setObjectName("msg_btn");
    button->setGeometry(10, 10, 100, 30);
    auto *plain = new QPushButton(&dialog);
    plain->setObjectName("somethingElse");
    plain->setGeometry(10, 50, 100, 30);
    dialog.ensurePolished();
    button->ensurePolished();
    const QImage image = dialog.grab().toImage();
    // Pixel (60,25) lies inside the msg_btn button (10 to 110 by 10 to 40), and (60,65) lies
    // inside the other button (10 to 110 by 50 to 80). Only the first may have the sheet's colour.
    QCOMPARE(QColor(image.pixel(60, 25)), QColor("#21738A"));
    QVERIFY(QColor(image.pixel(60, 65)) != QColor("#21738A"));
}

QTEST_MAIN(tst_StyleSheet)
#include "tst_stylesheet.moc"
