#include "web/zoomlevels.h"

#include <QtTest>

class tst_ZoomLevels : public QObject
{
    Q_OBJECT

private slots:
    void stepsFromLevel_data();
    void stepsFromLevel();
};

// Ctrl+plus and Ctrl+minus go one browser step at a time, stop at 50 % and 300 %, and a
// level that is no step (a hand-edited setting) joins the steps in the direction asked.
void tst_ZoomLevels::stepsFromLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("larger");
    QTest::addColumn<int>("smaller");

    QTest::newRow("normal") << 100 << 110 << 90;
    QTest::newRow("two thirds") << 67 << 75 << 50;
    QTest::newRow("smallest stays") << 50 << 67 << 50;
    QTest::newRow("largest stays") << 300 << 300 << 250;
    QTest::newRow("between steps") << 105 << 110 << 100;
    QTest::newRow("below the range") << 20 << 50 << 50;
    QTest::newRow("above the range") << 400 << 300 << 300;
}

void tst_ZoomLevels::stepsFromLevel()
{
    QFETCH(int, level);
    QFETCH(int, larger);
    QFETCH(int, smaller);
    QCOMPARE(ZoomLevels::larger(level), larger);
    QCOMPARE(ZoomLevels::smaller(level), smaller);
    QCOMPARE(ZoomLevels::steps(),
             QVector<int>({50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300}));
}

QTEST_APPLESS_MAIN(tst_ZoomLevels)
#include "tst_zoomlevels.moc"
