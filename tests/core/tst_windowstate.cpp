/*
 * Checks loading, restoring and saving of the window state kept in config.dat in the working
 * directory. loadWindowState reads six integer lines, restoredMainRect and restoredFloatPos fit
 * them to a screen, and writeWindowState or a WindowStateWriter saves them. The window moves when
 * too little of its title bar would show, and the button moves when less than 20 x 20 of it would
 * show. init builds a fresh scratch directory before each test function and cleanup drops it, so
 * files never carry over between rows. Loading runs on a thread of its own when the file may be a
 * FIFO or a device, so a read that blocks shows as a timeout.
 */
#include "core/windowstate.h"
#include "core/windowstatewriter.h"
#include "support/files.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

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
    void onlyARegularFileIsRead_data();
    void onlyARegularFileIsRead();
    void writerEndsWithTheLastState_data();
    void writerEndsWithTheLastState();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // Kept in an optional so that init can build a new scratch directory before each test function
    // and cleanup can destroy it afterwards.
    std::optional<ScratchDir> dir;
};

namespace
{
// QVERIFY and QCOMPARE return only from this helper, not from the calling test.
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
    // - 60 - 60) = (1170, 680), and a file of only four lines leaves the button there.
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
    QTest::newRow("screen + 500 stays")
        << true << QByteArray("10\n20\n1780\n1300\n300\n400\n") << 1280 << 800
        << QRect(10, 20, 1780, 1300) << QPoint(300, 400);
    // Sizes up to the screen plus 500 are kept (1780 x 1300), while 1781 x 1301 falls back to 770
    // x 530.
    QTest::newRow("screen + 501: 770 x 530")
        << true << QByteArray("10\n20\n1781\n1301\n300\n400\n") << 1280 << 800
        << QRect(10, 20, 770, 530) << QPoint(300, 400);
    // Centring uses the corrected size: width 600 becomes 770, so x = (1280 - 770) / 2 = 255,
    // while height 600 stays and y = (800 - 600) / 2 = 100.
    QTest::newRow("x = -1, y = -1: centred with the corrected size")
        << true << QByteArray("-1\n-1\n600\n600\n300\n400\n") << 1280 << 800
        << QRect(255, 100, 770, 600) << QPoint(300, 400);
    // Unless 40 x 40 of the title bar is on screen, the window goes where it goes without a
    // file, keeping its size.
    QTest::newRow("x = sw, y = sh: no title bar on screen")
        << true << QByteArray("1280\n800\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(255, 135, 800, 600) << QPoint(300, 400);
    // At (1270, 790) only 10 px show each way, so the window goes to the no-file place (255, 135),
    // which is computed from the 770 x 530 minimum and not from the window's own size.
    QTest::newRow("10 x 10 of the title bar on screen")
        << true << QByteArray("1270\n790\n770\n530\n300\n400\n") << 1280 << 800
        << QRect(255, 135, 770, 530) << QPoint(300, 400);
    // At (1240, 760), exactly 1280 - 1240 = 40 px across and 800 - 760 = 40 px down show, so the
    // position is kept. One pixel more either way, as in the next two rows, and it is not.
    QTest::newRow("40 x 40 of the title bar on screen: stays")
        << true << QByteArray("1240\n760\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(1240, 760, 800, 600) << QPoint(300, 400);
    QTest::newRow("39 px of the title bar across")
        << true << QByteArray("1241\n760\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(255, 135, 800, 600) << QPoint(300, 400);
    QTest::newRow("39 px of the title bar down")
        << true << QByteArray("1240\n761\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(255, 135, 800, 600) << QPoint(300, 400);
    // Re-centred for y = -1, its title bar would be above the screen.
    QTest::newRow("taller than the screen, y = -1")
        << true << QByteArray("10\n-1\n800\n1300\n300\n400\n") << 1280 << 800
        << QRect(255, 135, 800, 1300) << QPoint(300, 400);
    // One pixel past the screen, the window is centred with its own size at (240, 100), unlike x =
    // sw, which goes to the no-file place.
    QTest::newRow("x = sw + 1, y = sh + 1: centred")
        << true << QByteArray("1281\n801\n800\n600\n300\n400\n") << 1280 << 800
        << QRect(240, 100, 800, 600) << QPoint(300, 400);
    // The button goes to its default place unless 20 x 20 of it is on screen.
    QTest::newRow("button 20 x 20 on screen at the top left: stays")
        << true << QByteArray("10\n20\n800\n600\n-40\n-40\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(-40, -40);
    QTest::newRow("button 20 x 20 on screen at the bottom right: stays")
        << true << QByteArray("10\n20\n800\n600\n1260\n780\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1260, 780);
    // At 1261 only 1280 - 1261 = 19 px show, and at -41 only -41 + 60 = 19, so both fall back to
    // (1170, 680). At -40 and 1260, exactly 20 px show and the button stays.
    QTest::newRow("button 19 px across on screen: default place")
        << true << QByteArray("10\n20\n800\n600\n1261\n500\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1170, 680);
    QTest::newRow("button 19 px down on screen: default place")
        << true << QByteArray("10\n20\n800\n600\n500\n-41\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1170, 680);
    QTest::newRow("button at (1279, 799), 1 px on screen: default place")
        << true << QByteArray("10\n20\n800\n600\n1279\n799\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1170, 680);
    // An x one pixel past (-60) and a y of 2147483647, a value the round trip below saves, both
    // give the default place.
    QTest::newRow("button beyond the screen: default place")
        << true << QByteArray("10\n20\n800\n600\n-61\n2147483647\n") << 1280 << 800
        << QRect(10, 20, 800, 600) << QPoint(1170, 680);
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

    // Without a file the loader logs "Open failed.", and ignoreMessage keeps it out of the output.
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
    // mainWidth, mainHeight, floatX, floatY.
    QCOMPARE(readFile("config.dat"), QByteArray("-5\n-7\n800\n600\n-30\n2147483647\n"));

    const WindowState back = loadWindowState();
    QCOMPARE(back.mainX, -5);
    QCOMPARE(back.mainY, -7);
    QCOMPARE(back.mainWidth, 800);
    QCOMPARE(back.mainHeight, 600);
    QCOMPARE(back.floatX, -30);
    QCOMPARE(back.floatY, 2147483647);
}

void tst_WindowState::onlyARegularFileIsRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mainX"); // 0: read as missing
    QTest::newRow("FIFO") << "fifo" << 0;
    QTest::newRow("link to an endless device") << "device" << 0;
    QTest::newRow("directory") << "directory" << 0;
    QTest::newRow("link to a regular file") << "link" << 17;
}

// Start-up reads the file on the GUI thread before any window shows: a FIFO there would block
// it for ever, and a device would be read without end.
void tst_WindowState::onlyARegularFileIsRead()
{
    QFETCH(QString, kind);
    QFETCH(int, mainX);
    if (kind == "fifo") {
        // Opening a FIFO for reading blocks until a writer appears, which is why loading runs on a
        // separate thread below.
        QCOMPARE(::mkfifo("config.dat", 0600), 0);
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", "config.dat"));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir("config.dat"));
    } else {
        writeFile("saved.dat", "17\n");
        QVERIFY(QFile::link("saved.dat", "config.dat"));
    }
    if (mainX == 0)
        QTest::ignoreMessage(QtDebugMsg, "Open failed.");

    WindowState state;
    // Preset to -1, so a reader that never assigns can be told apart from one that returned a
    // state with mainX 0.
    state.mainX = -1;
    // On a thread of its own, so a blocking open or an endless read shows as a timeout here
    // instead of hanging the test.
    QScopedPointer<QThread> reader(QThread::create([&state] { state = loadWindowState(); }));
    reader->start();
    const bool returned = reader->wait(20000);
    if (!returned) {
        // Lets a reader stuck on the FIFO go on; one reading a device for ever is left behind.
        if (kind == "fifo") {
            QFile writer("config.dat");
            // Opening for writing gives the blocked reader its writer, so it can return and the
            // thread can end.
            writer.open(QIODevice::WriteOnly);
        }
        // A thread still running after the second wait is released from the QScopedPointer and
        // left running, rather than destroyed while it runs.
        if (!reader->wait(20000))
            reader.take();
    }
    QVERIFY(returned);
    QCOMPARE(state.mainX, mainX);
}

void tst_WindowState::writerEndsWithTheLastState_data()
{
    QTest::addColumn<bool>("flush");
    QTest::newRow("flushed") << true;
    QTest::newRow("writer destroyed with states waiting") << false;
}

void tst_WindowState::writerEndsWithTheLastState()
{
    QFETCH(bool, flush);
    const QString workDir = QDir::currentPath();
    {
        WindowStateWriter writer;
        WindowState state;
        // 200 saves in a row. Only the last one, mainX 200 and floatY -200 with the other fields
        // 0, may end up in the file.
        for (int i = 1; i <= 200; ++i) {
            state.mainX = i;
            state.floatY = -i;
            writer.save(state);
        }
        // The file goes where the working directory was when the state was saved.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        if (flush) {
            // flush must have the last state on disk before it returns, in the directory that was
            // current when the state was saved.
            writer.flush();
            QCOMPARE(readFile(workDir + "/config.dat"), QByteArray("200\n0\n0\n0\n0\n-200\n"));
        }
    }
    // Reached after the writer's destructor, which in the unflushed row is what must write the
    // last state.
    QVERIFY(QDir::setCurrent(workDir));
    QCOMPARE(readFile("config.dat"), QByteArray("200\n0\n0\n0\n0\n-200\n"));
    // Hidden files are listed too, so a leftover temporary file would show here.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"config.dat"});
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
        // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignored,
        // it lets the write fail with EFBIG instead.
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
