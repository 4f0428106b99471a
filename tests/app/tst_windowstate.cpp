/*
 * Checks the window-state functions: loadWindowState reads the saved file config.dat from the
 * working directory, restoredMainRect and restoredFloatPos fit the values to a screen size, and
 * writeWindowState saves them. init builds a fresh scratch directory before each test function and
 * cleanup drops it, so no file carries over from one row to the next. The restore rows write a
 * file, or none, and compare both restored values. The other tests write and read back the bytes,
 * or force a write to fail and check that the old file survives.
 */
#include "app/windowstate.h"
#include "support/files.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>

Q_DECLARE_METATYPE(WindowState)

class tst_WindowState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restore_data();
    void restore();
    void roundTripKeepsNegativeValues();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // Kept in an optional so that init can build a new scratch directory before each test function
    // and cleanup can destroy it afterwards.
    std::optional<ScratchDir> dir;
};

namespace
{
// QVERIFY and QCOMPARE return only from this helper, not from the calling test, which goes on
// after the failure is recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
} // namespace

void tst_WindowState::init()
{
    // The state file lives in the working directory, so every test gets a fresh one.
    dir.emplace();
    QVERIFY(dir->isValid());
}

void tst_WindowState::cleanup()
{
    dir.reset();
}

void tst_WindowState::restore_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("sw");
    QTest::addColumn<int>("sh");
    QTest::addColumn<QRect>("mainRect");
    QTest::addColumn<QPoint>("floatPos");

    // Screen 1280 x 800, floating button 60 x 60, minimum main size 770 x 530.
    QTest::newRow("no file: centred, button at bottom right")
        << false << QByteArray() << 1280 << 800 << QRect(255, 135, 770, 530) << QPoint(1170, 680);
    // In the row above there is no file, so the window is centred at its minimum size, (1280 -
    // 770) / 2 = 255 and (800 - 530) / 2 = 135. The button's default place is (1280 - 60 - 50, 800
    // - 60 - 60) = (1170, 680), and a file of only four lines leaves the button there too.
    QTest::newRow("four lines: button at its default place")
        << true << QByteArray("100\n50\n800\n600\n") << 1280 << 800 << QRect(100, 50, 800, 600)
        << QPoint(1170, 680);
    QTest::newRow("garbage lines count as 0")
        << true << QByteArray("abc\n50\n12px\n600\n-\n7\n") << 1280 << 800 << QRect(0, 50, 770, 600)
        << QPoint(0, 7);
    QTest::newRow("CR LF line ends, lines after the sixth ignored")
        << true << QByteArray("10\r\n20\r\n800\r\n600\r\n300\r\n400\r\n99\r\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(300, 400);
    QTest::newRow("main at (0, 0) with a size stays there")
        << true << QByteArray("0\n0\n800\n600\n300\n400\n") << 1280 << 800 << QRect(0, 0, 800, 600)
        << QPoint(300, 400);
    QTest::newRow("too small: 770 x 530")
        << true << QByteArray("10\n20\n600\n500\n300\n400\n") << 1280 << 800
        << QRect(10, 20, 770, 530) << QPoint(300, 400);
    // Sizes up to the screen plus 500 are kept: 1280 + 500 = 1780 and 800 + 500 = 1300 stay, while
    // 1781 x 1301 falls back to the 770 x 530 minimum.
    QTest::newRow("screen + 500 stays")
        << true << QByteArray("10\n20\n1780\n1300\n300\n400\n") << 1280 << 800
        << QRect(10, 20, 1780, 1300) << QPoint(300, 400);
    QTest::newRow("screen + 501: 770 x 530")
        << true << QByteArray("10\n20\n1781\n1301\n300\n400\n") << 1280 << 800
        << QRect(10, 20, 770, 530) << QPoint(300, 400);
    // Centring uses the corrected size: width 600 becomes 770, so x = (1280 - 770) / 2 = 255,
    // while height 600 is kept and y = (800 - 600) / 2 = 100.
    QTest::newRow("x = -1, y = -1: centred with the corrected size")
        << true << QByteArray("-1\n-1\n600\n600\n300\n400\n") << 1280 << 800
        << QRect(255, 100, 770, 600) << QPoint(300, 400);
    QTest::newRow("x = sw, y = sh stay")
        << true << QByteArray("1280\n800\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(1280, 800, 800, 600) << QPoint(300, 400);
    // One pixel past the screen, the 800 x 600 window is centred at ((1280 - 800) / 2, (800 - 600)
    // / 2) = (240, 100).
    QTest::newRow("x = sw + 1, y = sh + 1: centred")
        << true << QByteArray("1281\n801\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(240, 100, 800, 600) << QPoint(300, 400);
    // The 60 x 60 button may sit wholly off the top left at (-60, -60). One pixel further, it is
    // pulled back to -60 + 10 = -50, so 10 px show.
    QTest::newRow("button at (-fw, -fh) stays")
        << true << QByteArray("10\n20\n800\n600\n-60\n-60\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(-60, -60);
    QTest::newRow("button at (-fw - 1, -fh - 1): 10 px showing")
        << true << QByteArray("10\n20\n800\n600\n-61\n-61\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(-50, -50);
    // Past the bottom right, the button is pulled to (1280 - 10, 800 - 10) = (1270, 790).
    QTest::newRow("button at (sw + 1, sh + 1): 10 px showing")
        << true << QByteArray("10\n20\n800\n600\n1281\n801\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1270, 790);
    QTest::newRow("button at (sw, sh) stays")
        << true << QByteArray("10\n20\n800\n600\n1280\n800\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1280, 800);
    // (0, 0) counts as unsaved. On the 641 x 481 screen below, the default place is (641 - 110,
    // 481 - 120) = (531, 361).
    QTest::newRow("button at (0, 0): default place")
        << true << QByteArray("10\n20\n800\n600\n0\n0\n") << 1280 << 800 << QRect(10, 20, 800, 600)
        << QPoint(1170, 680);
    // (641 - 770) / 2 truncates toward zero to -64, and stays so when re-centred.
    QTest::newRow("screen narrower than 770")
        << false << QByteArray() << 641 << 481 << QRect(-64, -24, 770, 530) << QPoint(531, 361);
}

void tst_WindowState::restore()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(int, sw);
    QFETCH(int, sh);
    QFETCH(QRect, mainRect);
    QFETCH(QPoint, floatPos);

    // Without a file the loader logs "Open failed.", and ignoreMessage keeps that debug line out
    // of the test output.
    if (hasFile)
        writeFile("config.dat", content);
    else
        QTest::ignoreMessage(QtDebugMsg, "Open failed.");

    const WindowState state = loadWindowState();
    QCOMPARE(restoredMainRect(state, sw, sh, QSize(770, 530)), mainRect);
    QCOMPARE(restoredFloatPos(state, sw, sh, QSize(60, 60)), floatPos);
}

void tst_WindowState::roundTripKeepsNegativeValues()
{
    WindowState state;
    state.mainX = -5;
    state.mainY = -7;
    state.mainWidth = 800;
    state.mainHeight = 600;
    state.floatX = -30;
    state.floatY = 2147483647;
    QVERIFY(writeWindowState(state));
    // One decimal integer per line, each ending in a newline, in the order mainX, mainY,
    // mainWidth, mainHeight, floatX, floatY. Negatives and 2147483647 are written as they are.
    QCOMPARE(readFile("config.dat"), QByteArray("-5\n-7\n800\n600\n-30\n2147483647\n"));

    const WindowState back = loadWindowState();
    QCOMPARE(back.mainX, -5);
    QCOMPARE(back.mainY, -7);
    QCOMPARE(back.mainWidth, 800);
    QCOMPARE(back.mainHeight, 600);
    QCOMPARE(back.floatX, -30);
    QCOMPARE(back.floatY, 2147483647);
}

void tst_WindowState::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("diskFull");
    // Both fail for root too: a directory cannot be replaced by a file, and the file size
    // limit stands in for a disk that fills up in the middle of the write.
    QTest::newRow("target is a directory") << false;
    QTest::newRow("disk full mid-write") << true;
}

void tst_WindowState::failedWriteKeepsOldFile()
{
    QFETCH(bool, diskFull);
    const QByteArray old("1\n2\n800\n600\n3\n4\n");
    if (diskFull)
        writeFile("config.dat", old);
    else
        QVERIFY(QDir().mkdir("config.dat"));

    WindowState state;
    // Seven bytes per line, 42 in all, which is more than the 10-byte limit set below, so the
    // write fails part way.
    state.mainX = 123456;
    state.mainY = 234567;
    state.mainWidth = 345678;
    state.mainHeight = 456789;
    state.floatX = 567890;
    state.floatY = 678901;

    QTest::ignoreMessage(QtDebugMsg, "Open failed.");
    bool written = true;
    if (diskFull) {
        rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 10;
        // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with EFBIG instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        written = writeWindowState(state);
        // The limit and the handler are put back before the checks that follow, so a failing check
        // cannot leave them set.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        written = writeWindowState(state);
    }
    QVERIFY(!written);

    if (diskFull)
        QCOMPARE(readFile("config.dat"), old);
    else
        QVERIFY(QFileInfo("config.dat").isDir());
    // No half-written temporary file is left beside it.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
             diskFull ? QStringList{"config.dat"} : QStringList{});
}

QTEST_MAIN(tst_WindowState)
#include "tst_windowstate.moc"
