/*
 * Tests the main window's geometry and mouse handling: applyGeometry sets the window's rect and
 * places every named child, rects below 770 x 530 are ignored, points near an edge select a resize
 * region and cursor, left drags on an edge resize the window down to the minimum, left drags on
 * the title bar move it, and right presses change nothing. Layout tests work on windows that are
 * never shown. Drag tests show the window with showAndWait and drive it through Pointer, checking
 * the region, the mouse grab and the geometry at each step.
 */
#include "mainwin/mainwin.h"
#include "support/pagescript.h"
#include "support/pointer.h"
#include "support/scratchdir.h"
#include "web/webpage.h"

#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace
{
// The cursor positions of a drag from one point to another, one pixel at a time.
QVariantList sweep(QPoint from, QPoint to)
{
    // Each axis moves by -1, 0 or +1 per point toward to, so the path runs diagonally until one
    // axis matches and then goes straight on. Both ends are included: (12, 22) to (40, 40) takes
    // 18 diagonal steps to (30, 40), then 10 along x, 29 points in all.
    QVariantList points;
    QPoint p = from;
    points << p;
    while (p != to) {
        p.rx() += (to.x() > p.x()) - (to.x() < p.x());
        p.ry() += (to.y() > p.y()) - (to.y() < p.y());
        points << p;
    }
    return points;
}

QRect childGeometry(const MainWin &win, const char *name)
{
    // Returns an empty rect when no child has the name, so a missing widget fails the compare
    // instead of crashing.
    const QWidget *child = win.findChild<QWidget *>(QLatin1String(name));
    return child ? child->geometry() : QRect();
}

bool showAndWait(MainWin &win, const QRect &rect)
{
    win.applyGeometry(rect);
    win.show();
    // True only when the window is exposed and has kept exactly the rect it was given.
    return QTest::qWaitForWindowExposed(&win) && win.geometry() == rect;
}
} // namespace

class tst_MainWinLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void applyGeometry_data();
    void applyGeometry();
    void applyGeometryIgnoresRectBelowMinimum_data();
    void applyGeometryIgnoresRectBelowMinimum();
    void resizeRegion_data();
    void resizeRegion();
    void resizeByDrag_data();
    void resizeByDrag();
    void titleBarDragMovesWindow_data();
    void titleBarDragMovesWindow();
    void rightButtonPressChangesNothing();
    void closeButtonHidesWindow();
    void keyOnMainWindowReachesPage();

private:
    ScratchDir workDir;
};

void tst_MainWinLayout::initTestCase()
{
    // Mouse releases on the main window write the window-state file into the working directory.
    QVERIFY(workDir.isValid());
}

void tst_MainWinLayout::applyGeometry_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QVariantMap>("children");

    // The title takes the top 70 pixels, webBox the rest, and the inner widgets sit 10 in from the
    // sides. The centred widgets are placed by halving the free space: loadgif is at ((750 - 195)
    // / 2, (450 - 148) / 2) = (277, 151), and in the larger row at ((981 - 195) / 2, (697 - 148) /
    // 2) = (393, 274).
    QTest::newRow("minimum 770x530")
        << QRect(0, 0, 770, 530)
        << QVariantMap{
               {"closeButton", QRect(700, 10, 51, 52)},  {"main_win_title", QRect(0, 0, 770, 70)},
               {"logocont", QRect(10, 10, 750, 60)},     {"webBox", QRect(0, 70, 770, 460)},
               {"attrGroup", QRect(10, 0, 750, 450)},    {"loadingcont", QRect(0, 0, 750, 450)},
               {"loadgif", QRect(277, 151, 195, 148)},   {"refreshButton", QRect(333, 181, 84, 30)},
               {"tipsCont", QRect(200, 90, 350, 70)},    {"webView", QRect(10, 0, 750, 450)},
               {"rightborder", QRect(760, 0, 10, 530)},  {"leftborder", QRect(0, 0, 10, 530)},
               {"bottomborder", QRect(0, 520, 770, 10)}, {"topborder", QRect(0, 0, 770, 10)},
           };
    // Odd sizes: the centring divisions truncate.
    QTest::newRow("larger 1001x777") << QRect(40, 30, 1001, 777)
                                     << QVariantMap{
                                            {"closeButton", QRect(931, 10, 51, 52)},
                                            {"main_win_title", QRect(0, 0, 1001, 70)},
                                            {"logocont", QRect(10, 10, 981, 60)},
                                            {"webBox", QRect(0, 70, 1001, 707)},
                                            {"attrGroup", QRect(10, 0, 981, 697)},
                                            {"loadingcont", QRect(0, 0, 981, 697)},
                                            {"loadgif", QRect(393, 274, 195, 148)},
                                            {"refreshButton", QRect(448, 304, 84, 30)},
                                            {"tipsCont", QRect(315, 213, 350, 70)},
                                            {"webView", QRect(10, 0, 981, 697)},
                                            {"rightborder", QRect(991, 0, 10, 777)},
                                            {"leftborder", QRect(0, 0, 10, 777)},
                                            {"bottomborder", QRect(0, 767, 1001, 10)},
                                            {"topborder", QRect(0, 0, 1001, 10)},
                                        };
}

void tst_MainWinLayout::applyGeometry()
{
    QFETCH(QRect, rect);
    QFETCH(QVariantMap, children);

    MainWin win;
    // Laid out at another size first, so that every child has to move to pass.
    win.applyGeometry(QRect(5, 5, 850, 600));
    win.applyGeometry(rect);
    QCOMPARE(win.geometry(), rect);
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        // webView is read through win.webView(), not looked up by object name.
        const QRect actual = it.key() == "webView" ? win.webView()->geometry()
                                                   : childGeometry(win, qPrintable(it.key()));
        // On failure the message names the child and gives its actual rect.
        QVERIFY2(actual == it.value().toRect(), qPrintable(QString("%1 at %2,%3 %4x%5")
                                                               .arg(it.key())
                                                               .arg(actual.x())
                                                               .arg(actual.y())
                                                               .arg(actual.width())
                                                               .arg(actual.height())));
    }
}

// One pixel below either minimum is enough for the rect to be refused.
void tst_MainWinLayout::applyGeometryIgnoresRectBelowMinimum_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("one pixel too narrow") << QRect(0, 0, 769, 600);
    QTest::newRow("one pixel too low") << QRect(0, 0, 900, 529);
    QTest::newRow("tiny") << QRect(50, 50, 100, 100);
}

void tst_MainWinLayout::applyGeometryIgnoresRectBelowMinimum()
{
    QFETCH(QRect, rect);
    MainWin win;
    // After the refusal the window and its children keep this layout: webBox is 800 x (560 - 70) =
    // 490, and rightborder is at 800 - 10 = 790.
    const QRect before(20, 30, 800, 560);
    win.applyGeometry(before);
    win.applyGeometry(rect);
    QCOMPARE(win.geometry(), before);
    QCOMPARE(childGeometry(win, "webBox"), QRect(0, 70, 800, 490));
    QCOMPARE(childGeometry(win, "rightborder"), QRect(790, 0, 10, 560));
}

void tst_MainWinLayout::resizeRegion_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");

    // The window lies at (100, 50) with its last pixel at (869, 579); the classification
    // itself is tested as a table in the chrome's test, these rows show it placed on screen.
    QTest::newRow("top-left") << QPoint(105, 55) << int(RegionTopLeft) << int(Qt::SizeFDiagCursor);
    // The last pixel is at x 869, so x 859 is 10 pixels in and still in the right band, while 858
    // is 11 in and outside it.
    QTest::newRow("right band, 10 in")
        << QPoint(859, 300) << int(RegionRight) << int(Qt::SizeHorCursor);
    QTest::newRow("right, 11 in") << QPoint(858, 300) << int(RegionNone) << int(Qt::ArrowCursor);
    QTest::newRow("bottom-left") << QPoint(100, 579) << int(RegionBottomLeft)
                                 << int(Qt::SizeBDiagCursor);
}

void tst_MainWinLayout::resizeRegion()
{
    QFETCH(QPoint, pos);
    QFETCH(int, region);
    QFETCH(int, cursor);

    MainWin win;
    win.applyGeometry(QRect(100, 50, 770, 530));
    // Set first so the compare proves that updateResizeRegion sets the cursor itself, back to the
    // arrow for RegionNone as well.
    win.setCursor(Qt::WaitCursor);
    win.updateResizeRegion(pos);
    QCOMPARE(win.resizeRegion(), region);
    QCOMPARE(int(win.cursor().shape()), cursor);
}

void tst_MainWinLayout::resizeByDrag_data()
{
    // Traced from the rows: a right edge gives width = pointer x - 10, and a bottom edge gives
    // height = pointer y - 20. A left edge moves x to the pointer and keeps the right side at 790
    // (pointer 2 gives (2, 788)); a top edge does the same with y. A corner move that would take
    // either side below the minimum is refused as a whole: (770, 575) would give width 760, so the
    // 785 x 545 from the move before stays. Top-left is the exception: (40, 10) refuses x 40 but
    // still takes y 10, giving (5, 10, 785, 550).
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("region");
    QTest::addColumn<QVariantList>("moves");
    QTest::addColumn<QRect>("expected");

    // Every row starts from the window at (10, 20), 780 x 540: its last pixel is (789, 559).
    QTest::newRow("right border stops at the minimum width")
        << QPoint(787, 300) << int(RegionRight)
        << sweep(QPoint(787, 300), QPoint(795, 300)) + sweep(QPoint(795, 300), QPoint(740, 300))
        << QRect(10, 20, 770, 540);
    QTest::newRow("right border follows again")
        << QPoint(787, 300) << int(RegionRight) << QVariantList{QPoint(700, 300), QPoint(800, 300)}
        << QRect(10, 20, 790, 540);
    QTest::newRow("left border stops at the minimum width + 2")
        << QPoint(12, 300) << int(RegionLeft) << sweep(QPoint(12, 300), QPoint(60, 300))
        << QRect(18, 20, 772, 540);
    QTest::newRow("left border grows")
        << QPoint(12, 300) << int(RegionLeft) << sweep(QPoint(12, 300), QPoint(2, 300))
        << QRect(2, 20, 788, 540);
    QTest::newRow("bottom border stops at the minimum height")
        << QPoint(400, 557) << int(RegionBottom) << sweep(QPoint(400, 557), QPoint(400, 500))
        << QRect(10, 20, 780, 530);
    QTest::newRow("top border stops at the minimum height + 2")
        << QPoint(400, 22) << int(RegionTop) << sweep(QPoint(400, 22), QPoint(400, 70))
        << QRect(10, 28, 780, 532);
    QTest::newRow("bottom-right refused as a whole")
        << QPoint(787, 557) << int(RegionBottomRight)
        << QVariantList{QPoint(795, 565), QPoint(770, 575)} << QRect(10, 20, 785, 545);
    QTest::newRow("bottom-right follows again when the drag comes back")
        << QPoint(787, 557) << int(RegionBottomRight)
        << QVariantList{QPoint(795, 565), QPoint(770, 575), QPoint(790, 570)}
        << QRect(10, 20, 780, 550);
    QTest::newRow("bottom-left refused as a whole")
        << QPoint(12, 557) << int(RegionBottomLeft) << QVariantList{QPoint(5, 565), QPoint(30, 575)}
        << QRect(5, 20, 785, 545);
    QTest::newRow("top-right refused as a whole")
        << QPoint(787, 22) << int(RegionTopRight) << QVariantList{QPoint(795, 15), QPoint(780, 40)}
        << QRect(10, 15, 785, 545);
    QTest::newRow("top-left moves each edge on its own")
        << QPoint(12, 22) << int(RegionTopLeft) << QVariantList{QPoint(5, 15), QPoint(40, 10)}
        << QRect(5, 10, 785, 550);
    QTest::newRow("top-left stops each edge on its own")
        << QPoint(12, 22) << int(RegionTopLeft) << sweep(QPoint(12, 22), QPoint(40, 40))
        << QRect(18, 28, 772, 532);
}

// The press must choose the region and grab the mouse. Each move resizes the window and its
// children. The release must clear the region, put the arrow cursor back and end the grab, all
// without changing the geometry.
void tst_MainWinLayout::resizeByDrag()
{
    QFETCH(QPoint, press);
    QFETCH(int, region);
    QFETCH(QVariantList, moves);
    QFETCH(QRect, expected);

    MainWin win;
    QVERIFY(showAndWait(win, QRect(10, 20, 780, 540)));
    Pointer pointer(&win);

    pointer.press(press, Qt::LeftButton);
    QCOMPARE(win.resizeRegion(), region);
    QCOMPARE(QWidget::mouseGrabber(), &win);
    for (const QVariant &move : moves)
        pointer.move(move.toPoint());
    QCOMPARE(win.geometry(), expected);
    // The children follow the new size.
    QCOMPARE(childGeometry(win, "rightborder"),
             QRect(expected.width() - 10, 0, 10, expected.height()));
    // The page is 20 narrower and 80 shorter than the window: two 10-pixel side borders, the
    // 70-pixel title and the 10-pixel bottom border.
    QCOMPARE(win.webView()->size(), expected.size() - QSize(20, 80));

    const QPoint last = moves.last().toPoint();
    pointer.release(last, Qt::LeftButton);
    QCOMPARE(win.resizeRegion(), int(RegionNone));
    QCOMPARE(win.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(win.geometry(), expected);
}

void tst_MainWinLayout::titleBarDragMovesWindow_data()
{
    QTest::addColumn<QPoint>("grip");
    // The logo row presses over a child, and y 69 is the title bar's last row.
    QTest::newRow("empty title bar") << QPoint(300, 35);
    QTest::newRow("logo") << QPoint(60, 30);
    QTest::newRow("lowest title bar row") << QPoint(500, 69);
}

void tst_MainWinLayout::titleBarDragMovesWindow()
{
    QFETCH(QPoint, grip);
    const QRect start(30, 40, 770, 530);
    MainWin win;
    QVERIFY(showAndWait(win, start));
    Pointer pointer(&win);

    const QPoint pressAt = start.topLeft() + grip;
    pointer.press(pressAt, Qt::LeftButton);
    QCOMPARE(win.resizeRegion(), int(RegionNone));
    // The drag offset is the press point relative to the window's top-left corner, so each move
    // puts the window at the pointer minus that offset.
    QCOMPARE(win.mainDragOffset(), grip);
    pointer.move(pressAt + QPoint(25, -15));
    QCOMPARE(win.pos(), start.topLeft() + QPoint(25, -15));
    pointer.move(pressAt + QPoint(-20, 33));
    QCOMPARE(win.pos(), start.topLeft() + QPoint(-20, 33));
    pointer.release(pressAt + QPoint(-20, 33), Qt::LeftButton);
    QCOMPARE(win.geometry(), start.translated(-20, 33));
}

void tst_MainWinLayout::rightButtonPressChangesNothing()
{
    MainWin win;
    QVERIFY(showAndWait(win, QRect(30, 40, 770, 530)));
    Pointer pointer(&win);

    // (200, 35) inside the window at (30, 40); the left press and release store that offset.
    const QPoint title(230, 75);
    pointer.press(title, Qt::LeftButton);
    pointer.release(title, Qt::LeftButton);
    QCOMPARE(win.mainDragOffset(), QPoint(200, 35));

    const QPoint rightBorder(795, 300);
    const QPoint otherTitlePoint(500, 60);
    // A right press on the border or on the title starts no resize and no drag, grabs nothing and
    // leaves the stored offset alone.
    for (const QPoint at : {rightBorder, otherTitlePoint}) {
        pointer.press(at, Qt::RightButton);
        QCOMPARE(win.resizeRegion(), int(RegionNone));
        QCOMPARE(win.mainDragOffset(), QPoint(200, 35));
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        pointer.release(at, Qt::RightButton);
    }
    QCOMPARE(win.geometry(), QRect(30, 40, 770, 530));
}

void tst_MainWinLayout::closeButtonHidesWindow()
{
    MainWin win;
    QVERIFY(showAndWait(win, QRect(30, 40, 770, 530)));
    auto *close = win.findChild<QPushButton *>(QStringLiteral("closeButton"));
    QVERIFY(close);
    // The click only hides the window; showing it again brings back the same geometry.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!win.isVisible());
    // Only hidden: it can be shown again as it was.
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    QCOMPARE(win.geometry(), QRect(30, 40, 770, 530));
}

// Keys clicked on the main window must reach the field that has focus in its page: "ab", then
// Backspace, then "c" leaves "ac". QTRY_COMPARE lets the page catch up with the keys.
void tst_MainWinLayout::keyOnMainWindowReachesPage()
{
    MainWin win;
    QVERIFY(showAndWait(win, QRect(30, 40, 770, 530)));
    WebPage *page = win.webView();
    QVERIFY(
        PageScript::showHtml(page, QStringLiteral("<html><body><input id='field'></body></html>")));
    PageScript::evaluate(page, QStringLiteral("document.getElementById('field').focus()"));

    win.setFocus();
    QTest::keyClicks(&win, QStringLiteral("ab"));
    QTest::keyClick(&win, Qt::Key_Backspace);
    QTest::keyClicks(&win, QStringLiteral("c"));
    QTRY_COMPARE(
        PageScript::evaluate(page, QStringLiteral("document.getElementById('field').value"))
            .toString(),
        QStringLiteral("ac"));
}

QTEST_MAIN(tst_MainWinLayout)
#include "tst_mainwinlayout.moc"
