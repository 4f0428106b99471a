/*
 * Checks the frameless window chrome shared by MainWin and FramelessDialog. It covers the drop
 * shadow painted into a 10-pixel margin, child widgets that must leave that margin alone, and the
 * dialog's window set-up. It also covers dragging by any mouse button, and the static helpers that
 * turn a cursor point into a border region, a cursor shape and a resized frame. Painting is
 * checked on images rendered off screen, with each expected alpha worked out ring by ring. Drags
 * are replayed through Pointer on a shown dialog and read back through chrome().dragOffset and
 * pos().
 */
#include "app/stylesheet.h"
#include "dialogs/framelessdialog.h"
#include "mainwin/mainwin.h"
#include "support/pointer.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtMath>
#include <QtTest>

namespace
{
// A dialog built the way the product's dialogs are: a form inside the content rectangle, then
// the shared window set-up.
class ProbeDialog : public FramelessDialog
{
public:
    // The children are placed before applyWindowSetup runs. The label at (20, 20) takes the
    // presses of the drag tests, and the button at (180, 140) takes the press that must start no
    // drag.
    ProbeDialog()
    {
        resize(300, 200);
        label = new QLabel(QStringLiteral("text"), this);
        label->setGeometry(20, 20, 100, 30);
        button = new QPushButton(QStringLiteral("ok"), this);
        button->setGeometry(180, 140, 80, 30);
        applyWindowSetup();
    }
    QLabel *label;
    QPushButton *button;
};

// The window's own painting only, on a transparent canvas, as the desktop would receive it.
QImage ownPainting(QWidget *window)
{
    // With empty render flags, QWidget::render draws neither the background nor any child, which
    // limits the image to what the window paints itself. The transparent fill keeps every
    // untouched pixel at alpha 0.
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Pen alpha of the shadow ring at inset k (1..10) from the window's edge.
double ringAlpha(int k)
{
    // i counts from the inner ring, and the int cast truncates before the division. For k = 10, i
    // = 0 gives 150/255. For k = 5, 150 - 111.8 = 38.2 truncates to 38/255. For k = 1, 150 - 150 =
    // 0, so the outermost ring is invisible.
    const int i = 10 - k;
    return static_cast<int>(150 - 50 * qSqrt(i)) / 255.0;
}

// Each ring is an antialiased one-pixel stroke along a pixel boundary, so it covers half of the
// pixel on either side of that boundary. The pixel at inset r therefore gets half of ring r + 1
// and then half of ring r, black over black.
int expectedMarginAlpha(int r)
{
    const double under = r + 1 <= 10 ? ringAlpha(r + 1) / 2 : 0.0;
    const double over = r >= 1 ? ringAlpha(r) / 2 : 0.0;
    // Black over black only composites alphas, as 1 - (1 - a)(1 - b). For r = 9, under = 75/255
    // and over = 50/255, so 255 * (1 - 0.7059 * 0.8039) = 110.3, which rounds to 110. For r = 1,
    // under is 4/255 and over is 0, giving 4. For r = 0 both are 0, which is the transparent outer
    // row.
    return qRound(255 * (1 - (1 - under) * (1 - over)));
}

enum Side { Top, Bottom, Left, Right };

// The pixel at inset r from one side, in the middle of that side, away from the corners.
QPoint atInset(const QSize &size, Side side, int r)
{
    // Coordinates count from zero, so the far row or column is size - 1. For a 300 x 200 window,
    // Right at r = 3 is (296, 100).
    switch (side) {
    case Top:
        return QPoint(size.width() / 2, r);
    case Bottom:
        return QPoint(size.width() / 2, size.height() - 1 - r);
    case Left:
        return QPoint(r, size.height() / 2);
    case Right:
        return QPoint(size.width() - 1 - r, size.height() / 2);
    }
    // Reached only for a value outside the four enumerators.
    return QPoint();
}
} // namespace

class tst_FramelessChrome : public QObject
{
    Q_OBJECT

private slots:
    void shadow_data();
    void shadow();
    void mainWindowChildrenLeaveTheMarginToTheShadow();
    void dialogWindowSetup();
    void dragWithAnyButtonMovesDialog_data();
    void dragWithAnyButtonMovesDialog();
    void pressOnButtonStartsNoDrag();
    void borderRegion_data();
    void borderRegion();
    void resizedFrame_data();
    void resizedFrame();
};

void tst_FramelessChrome::shadow_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<QSize>("size");
    // fillAlpha is the alpha expected of the white content fill: 255 for the main window and 249
    // for the dialog. Each kind is checked at its starting size and at a larger one.
    QTest::addColumn<int>("fillAlpha");

    QTest::newRow("main window 770x530") << true << QSize(770, 530) << 255;
    QTest::newRow("main window resized 903x611") << true << QSize(903, 611) << 255;
    QTest::newRow("dialog 300x200") << false << QSize(300, 200) << 249;
    QTest::newRow("dialog resized 421x257") << false << QSize(421, 257) << 249;
}

void tst_FramelessChrome::shadow()
{
    QFETCH(bool, mainWindow);
    QFETCH(QSize, size);
    QFETCH(int, fillAlpha);

    MainWin main;
    ProbeDialog dialog;
    QWidget *window = &dialog;
    if (mainWindow) {
        window = &main;
        // Painted once at the minimum size first, so that a stale picture would show.
        main.applyGeometry(QRect(0, 0, 770, 530));
        ownPainting(&main);
        main.applyGeometry(QRect(QPoint(0, 0), size));
    } else {
        // The dialog is likewise painted at its constructed 300 x 200 before it is resized.
        ownPainting(&dialog);
        dialog.resize(size);
    }
    // Every expected pixel position below is computed from size, so the window must really have
    // taken it.
    QCOMPARE(window->size(), size);
    const QImage image = ownPainting(window);

    // The outermost row and column stay fully transparent all round.
    for (int x = 0; x < size.width(); ++x) {
        QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(x, size.height() - 1)), 0);
    }
    for (int y = 0; y < size.height(); ++y) {
        QCOMPARE(qAlpha(image.pixel(0, y)), 0);
        QCOMPARE(qAlpha(image.pixel(size.width() - 1, y)), 0);
    }

    for (Side side : {Top, Bottom, Left, Right}) {
        // Insets 1 to 9 lie in the margin and must be pure black with the layered ring alpha,
        // within 1 for rounding.
        for (int r = 1; r < 10; ++r) {
            const QRgb pixel = image.pixel(atInset(size, side, r));
            QVERIFY2(qAbs(qAlpha(pixel) - expectedMarginAlpha(r)) <= 1,
                     qPrintable(QString("side %1 inset %2: alpha %3, expected %4")
                                    .arg(side)
                                    .arg(r)
                                    .arg(qAlpha(pixel))
                                    .arg(expectedMarginAlpha(r))));
            QCOMPARE(qGray(pixel), 0);
        }
        // The inner ring darkens the content's edge pixel with half of its alpha 150.
        const QRgb edge = image.pixel(atInset(size, side, 10));
        // For the main window's fill of 255 this is exactly 1. For the dialog's 249 it is 1 -
        // (6/255)(180/255) = 0.983, about 251.
        const double edgeAlpha = 1 - (1 - fillAlpha / 255.0) * (1 - 75 / 255.0);
        QVERIFY(qAbs(qAlpha(edge) - qRound(255 * edgeAlpha)) <= 1);
        // The ring's black covers 75/255 of the white, and dividing by edgeAlpha gives the
        // unpremultiplied grey. That is 180 for a fill of 255, and 178.7 for a fill of 249, which
        // rounds to 179, with a tolerance of 2.
        const double edgeWhite = fillAlpha * (1 - 75 / 255.0) / edgeAlpha;
        QVERIFY(qAbs(qGray(edge) - qRound(edgeWhite)) <= 2);
        // Inside the edge: the content fill, untouched by the rings.
        QCOMPARE(image.pixel(atInset(size, side, 11)), qRgba(255, 255, 255, fillAlpha));
    }
    QCOMPARE(image.pixel(size.width() / 2, size.height() / 2), qRgba(255, 255, 255, fillAlpha));
    // The content has square corners: its corner pixel is filled like the rest of its edge.
    QCOMPARE(image.pixel(11, 11), qRgba(255, 255, 255, fillAlpha));
}

void tst_FramelessChrome::mainWindowChildrenLeaveTheMarginToTheShadow()
{
    // With the bundled style sheet the title bar, the web box and the invisible resize strips
    // lie over the margin; none of them may paint over the shadow there.
    QString sheet;
    // load reports failure through its return value, and the test stops here rather than judge an
    // unstyled window.
    QVERIFY(StyleSheet::load(QStringLiteral(":/sheet/style.txt"), &sheet));
    MainWin main;
    main.setStyleSheet(sheet);
    main.applyGeometry(QRect(0, 0, 800, 560));
    const QImage own = ownPainting(&main);
    QImage all(main.size(), QImage::Format_ARGB32);
    all.fill(Qt::transparent);
    // all adds the children to the same painting that own holds, so any margin pixel that differs
    // between the two images was drawn by a child.
    main.render(&all, QPoint(), QRegion(), QWidget::DrawChildren);

    for (int y = 0; y < main.height(); ++y) {
        for (int x = 0; x < main.width(); ++x) {
            // The margin is insets 0 to 9 on each side; inset 10, the content's edge, is not
            // checked here.
            const bool inMargin =
                x < 10 || y < 10 || x >= main.width() - 10 || y >= main.height() - 10;
            if (inMargin && own.pixel(x, y) != all.pixel(x, y))
                QFAIL(qPrintable(QString("margin pixel (%1, %2) painted over").arg(x).arg(y)));
        }
    }
}

void tst_FramelessChrome::dialogWindowSetup()
{
    ProbeDialog dialog;
    // The flags are compared as one integer, so any flag added or removed fails, not only a
    // missing one.
    QCOMPARE(int(dialog.windowFlags()), 0x80B);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
}

void tst_FramelessChrome::dragWithAnyButtonMovesDialog_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void tst_FramelessChrome::dragWithAnyButtonMovesDialog()
{
    QFETCH(int, buttonValue);
    // The data table stores the button as an int, and it is cast back here.
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    ProbeDialog dialog;
    dialog.move(100, 120);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The press lands on the label, which passes it on to the dialog.
    Pointer pointer(&dialog);
    const QPoint start = dialog.label->mapToGlobal(QPoint(10, 10));
    pointer.press(start, button);
    // The press records the cursor's distance from the window's top-left corner at (100, 120).
    QCOMPARE(dialog.chrome().dragOffset, start - QPoint(100, 120));
    pointer.move(start + QPoint(37, 21));
    // Each move puts the window at the cursor minus dragOffset, measured from start and not from
    // the last move. (37, 21) gives (137, 141), and (-50, 5) gives (50, 125).
    QCOMPARE(dialog.pos(), QPoint(137, 141));
    pointer.move(start + QPoint(-50, 5));
    QCOMPARE(dialog.pos(), QPoint(50, 125));
    // The grabbed point stays under the cursor.
    QCOMPARE(dialog.label->mapToGlobal(QPoint(10, 10)), start + QPoint(-50, 5));
    pointer.release(start + QPoint(-50, 5), button);
    // The release ends the drag without moving the window again.
    QCOMPARE(dialog.pos(), QPoint(50, 125));
}

void tst_FramelessChrome::pressOnButtonStartsNoDrag()
{
    ProbeDialog dialog;
    dialog.move(100, 120);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Pointer pointer(&dialog);

    const QPoint onLabel = dialog.label->mapToGlobal(QPoint(5, 5));
    pointer.press(onLabel, Qt::LeftButton);
    pointer.release(onLabel, Qt::LeftButton);
    const QPoint offset = dialog.chrome().dragOffset;
    // A full press and release on the label sets a known dragOffset, which the press on the button
    // must leave as it is.
    QCOMPARE(offset, onLabel - QPoint(100, 120));

    QSignalSpy clicked(dialog.button, &QPushButton::clicked);
    const QPoint onButton = dialog.button->mapToGlobal(QPoint(10, 10));
    pointer.press(onButton, Qt::LeftButton);
    QCOMPARE(dialog.chrome().dragOffset, offset);
    pointer.move(onButton + QPoint(30, 30));
    QCOMPARE(dialog.pos(), QPoint(100, 120));
    // The cursor goes back over the button before the release, because QPushButton emits clicked
    // only for a release inside it. The single click shows the press reached the button.
    pointer.move(onButton);
    pointer.release(onButton, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(dialog.pos(), QPoint(100, 120));
}

void tst_FramelessChrome::borderRegion_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");

    // The window spans (100, 50) to (869, 579); the bands are its 11 outermost pixels, edges
    // included.
    const int fdiag = Qt::SizeFDiagCursor, bdiag = Qt::SizeBDiagCursor;
    const int hor = Qt::SizeHorCursor, ver = Qt::SizeVerCursor, arrow = Qt::ArrowCursor;
    // A point inside both an 11-pixel horizontal and vertical band is a corner. So (110, 60) is
    // still top-left, one pixel right of it is only top, and one pixel down is only left. FDiag
    // goes with top-left and bottom-right, and BDiag with the other two corners.
    QTest::newRow("top-left corner pixel") << QPoint(100, 50) << int(RegionTopLeft) << fdiag;
    QTest::newRow("top-left inner corner") << QPoint(110, 60) << int(RegionTopLeft) << fdiag;
    QTest::newRow("top-left, one right") << QPoint(111, 60) << int(RegionTop) << ver;
    QTest::newRow("top-left, one down") << QPoint(110, 61) << int(RegionLeft) << hor;
    QTest::newRow("bottom-left corner pixel") << QPoint(100, 579) << int(RegionBottomLeft) << bdiag;
    QTest::newRow("bottom-left inner corner") << QPoint(110, 569) << int(RegionBottomLeft) << bdiag;
    QTest::newRow("bottom-left, one up") << QPoint(110, 568) << int(RegionLeft) << hor;
    QTest::newRow("bottom-left, one right") << QPoint(111, 569) << int(RegionBottom) << ver;
    QTest::newRow("bottom-right corner pixel")
        << QPoint(869, 579) << int(RegionBottomRight) << fdiag;
    QTest::newRow("bottom-right inner corner")
        << QPoint(859, 569) << int(RegionBottomRight) << fdiag;
    QTest::newRow("bottom-right, one left") << QPoint(858, 569) << int(RegionBottom) << ver;
    QTest::newRow("bottom-right, one up") << QPoint(859, 568) << int(RegionRight) << hor;
    QTest::newRow("top-right corner pixel") << QPoint(869, 50) << int(RegionTopRight) << bdiag;
    QTest::newRow("top-right inner corner") << QPoint(859, 60) << int(RegionTopRight) << bdiag;
    QTest::newRow("top-right, one left") << QPoint(858, 60) << int(RegionTop) << ver;
    QTest::newRow("top-right, one down") << QPoint(859, 61) << int(RegionRight) << hor;
    QTest::newRow("left edge pixel") << QPoint(100, 300) << int(RegionLeft) << hor;
    QTest::newRow("left band, 10 in") << QPoint(110, 300) << int(RegionLeft) << hor;
    QTest::newRow("left, 11 in") << QPoint(111, 300) << int(RegionNone) << arrow;
    QTest::newRow("right edge pixel") << QPoint(869, 300) << int(RegionRight) << hor;
    QTest::newRow("right band, 10 in") << QPoint(859, 300) << int(RegionRight) << hor;
    QTest::newRow("right, 11 in") << QPoint(858, 300) << int(RegionNone) << arrow;
    // borderRegionAt sees only the frame rectangle, so the title bar makes no difference: y 60 is
    // top and y 61 is none.
    QTest::newRow("top band over the title bar") << QPoint(400, 60) << int(RegionTop) << ver;
    QTest::newRow("title bar below the band") << QPoint(400, 61) << int(RegionNone) << arrow;
    QTest::newRow("bottom edge pixel") << QPoint(400, 579) << int(RegionBottom) << ver;
    QTest::newRow("bottom, 11 in") << QPoint(400, 568) << int(RegionNone) << arrow;
    QTest::newRow("middle") << QPoint(480, 300) << int(RegionNone) << arrow;
    // Points outside the frame belong to no region, even right next to an edge.
    QTest::newRow("outside left") << QPoint(99, 300) << int(RegionNone) << arrow;
    QTest::newRow("outside below") << QPoint(400, 580) << int(RegionNone) << arrow;
}

void tst_FramelessChrome::borderRegion()
{
    QFETCH(QPoint, pos);
    QFETCH(int, region);
    QFETCH(int, cursor);

    // A QRect built from two corners includes both, so this frame is 770 x 530.
    const QRect frame(QPoint(100, 50), QPoint(869, 579));
    QCOMPARE(int(FramelessChrome::borderRegionAt(frame, pos)), region);
    // cursorFor is given the row's region and not the result of borderRegionAt, so the two
    // mappings are checked independently.
    QCOMPARE(int(FramelessChrome::cursorFor(region)), cursor);
}

void tst_FramelessChrome::resizedFrame_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QRect>("expected");

    // Every row resizes the window spanning (10, 20) to (789, 559), 780 x 540, with the main
    // window's minimum of 770 x 530. The right and bottom edges end one pixel before the
    // cursor.
    const QRect frame(10, 20, 780, 540);
    // Right and bottom set the size from the cursor minus the near edge. x 800 gives 800 - 10 =
    // 790, while x 779 would give 769, one below the minimum of 770, so that frame stays
    // unchanged.
    QTest::newRow("right grows") << int(RegionRight) << QPoint(800, 300) << QRect(10, 20, 790, 540);
    QTest::newRow("right down to the minimum")
        << int(RegionRight) << QPoint(780, 300) << QRect(10, 20, 770, 540);
    QTest::newRow("right below the minimum is refused")
        << int(RegionRight) << QPoint(779, 300) << frame;
    QTest::newRow("bottom down to the minimum")
        << int(RegionBottom) << QPoint(400, 550) << QRect(10, 20, 780, 530);
    QTest::newRow("bottom below the minimum is refused")
        << int(RegionBottom) << QPoint(400, 549) << frame;
    // Left and top keep the opposite edge at 789 or 559, so x 2 gives 789 - 2 + 1 = 788. They are
    // refused below 772 wide or 532 high: x 18 gives 772 and is taken, while x 19 gives 771 and is
    // not.
    QTest::newRow("left grows") << int(RegionLeft) << QPoint(2, 300) << QRect(2, 20, 788, 540);
    QTest::newRow("left stops at the minimum + 2")
        << int(RegionLeft) << QPoint(18, 300) << QRect(18, 20, 772, 540);
    QTest::newRow("left one further stays") << int(RegionLeft) << QPoint(19, 300) << frame;
    QTest::newRow("top stops at the minimum + 2")
        << int(RegionTop) << QPoint(400, 28) << QRect(10, 28, 780, 532);
    QTest::newRow("top one further stays") << int(RegionTop) << QPoint(400, 29) << frame;
    // For top-left each edge is judged alone. At (30, 15) the width of 760 is refused, yet the top
    // still moves to 15, for a height of 545. The other corners refuse the whole change when
    // either edge fails, as at bottom-left (30, 575), where the width would be 760.
    QTest::newRow("top-left grows both")
        << int(RegionTopLeft) << QPoint(5, 15) << QRect(5, 15, 785, 545);
    QTest::newRow("top-left: the top moves while the left stops")
        << int(RegionTopLeft) << QPoint(30, 15) << QRect(10, 15, 780, 545);
    QTest::newRow("top-left: the left moves while the top stops")
        << int(RegionTopLeft) << QPoint(5, 40) << QRect(5, 20, 785, 540);
    QTest::newRow("bottom-left grows")
        << int(RegionBottomLeft) << QPoint(5, 565) << QRect(5, 20, 785, 545);
    QTest::newRow("bottom-left too narrow is refused as a whole")
        << int(RegionBottomLeft) << QPoint(30, 575) << frame;
    QTest::newRow("bottom-right grows")
        << int(RegionBottomRight) << QPoint(795, 565) << QRect(10, 20, 785, 545);
    QTest::newRow("bottom-right too narrow is refused as a whole")
        << int(RegionBottomRight) << QPoint(770, 575) << frame;
    QTest::newRow("top-right grows")
        << int(RegionTopRight) << QPoint(795, 15) << QRect(10, 15, 785, 545);
    QTest::newRow("top-right too low is refused as a whole")
        << int(RegionTopRight) << QPoint(795, 40) << frame;
    // x -200 lies left of the left edge, so the width would be negative; it is refused like any
    // width below the minimum.
    QTest::newRow("an edge dragged past the opposite one is refused")
        << int(RegionRight) << QPoint(-200, 300) << frame;
    QTest::newRow("no region leaves the window") << int(RegionNone) << QPoint(0, 0) << frame;
}

void tst_FramelessChrome::resizedFrame()
{
    QFETCH(int, region);
    QFETCH(QPoint, pos);
    QFETCH(QRect, expected);

    const QRect frame(10, 20, 780, 540);
    // The minimum is passed in, so these rows test the arithmetic of resizedFrame without any
    // window.
    QCOMPARE(FramelessChrome::resizedFrame(frame, region, pos, QSize(770, 530)), expected);
}

QTEST_MAIN(tst_FramelessChrome)
#include "tst_framelesschrome.moc"
