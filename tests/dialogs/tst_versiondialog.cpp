/*
 * Checks VersionDialog's fixed size and texts, that showCentred places it at the screen centre on
 * every opening, and that the OK button and Escape both close it. A ModalRecorder watches the
 * dialog and calls onShown with it while it is shown, so each test acts from inside the
 * showCentred call. recorder.shown gets one entry per showing.
 */
#include "core/screengeometry.h"
#include "dialogs/versiondialog.h"
#include "support/modalrecorder.h"

#include <QtTest>

class tst_VersionDialog : public QObject
{
    Q_OBJECT

private slots:
    void texts();
    void centredEachTime_data();
    void centredEachTime();
    void okButtonAndEscapeClose();
};

void tst_VersionDialog::texts()
{
    VersionDialog dialog;
    QCOMPARE(dialog.size(), QSize(270, 170));
    QCOMPARE(dialog.findChild<QLabel *>("version")->text(), QString("版本：V1.06"));
    QCOMPARE(dialog.findChild<QLabel *>("releaseTime")->text(), QString("发布：2015-02-18"));
    const auto *title = dialog.findChild<QLabel *>("title");
    QCOMPARE(title->text(), QString("Tarnix客户端"));
    QCOMPARE(title->font().pointSize(), 13);
    QVERIFY(!title->font().bold());
    QCOMPARE(dialog.findChild<QPushButton *>("pushButton")->text(), QString("确定"));
}

void tst_VersionDialog::centredEachTime_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as built") << QSize(270, 170);
    QTest::newRow("larger than the screen") << ScreenGeometry::screenSize() + QSize(201, 101);
}

void tst_VersionDialog::centredEachTime()
{
    QFETCH(QSize, size);
    const QSize screen = ScreenGeometry::screenSize();
    // Integer division truncates toward zero: for a dialog 201 by 101 pixels larger than the
    // screen, the corner is (-100, -50).
    const QPoint centre((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2);

    VersionDialog dialog;
    dialog.resize(size);
    ModalRecorder recorder;
    recorder.watch(&dialog);
    QList<QRect> placed;
    recorder.onShown = [&](QDialog *shown) {
        placed.append(shown->geometry());
        // Hiding ends this showing so that the next showCentred can run.
        shown->hide();
    };

    dialog.showCentred();
    dialog.move(3, 4); // dragged away between two openings
    dialog.showCentred();

    // Both openings land on the same rectangle, so the move is undone and the size is kept.
    QCOMPARE(placed, QList<QRect>({QRect(centre, size), QRect(centre, size)}));
    if (size.width() > screen.width())
        QVERIFY(centre.x() < 0 && centre.y() < 0);
}

void tst_VersionDialog::okButtonAndEscapeClose()
{
    VersionDialog dialog;
    ModalRecorder recorder;
    recorder.watch(&dialog);
    recorder.onShown = [](QDialog *shown) {
        QTest::mouseClick(shown->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    };
    dialog.showCentred();
    // The second opening is closed by Escape instead of the button.
    recorder.onShown = [](QDialog *shown) { QTest::keyClick(shown, Qt::Key_Escape); };
    dialog.showCentred();
    QCOMPARE(recorder.shown.size(), 2);
    QVERIFY(dialog.isHidden());
}

QTEST_MAIN(tst_VersionDialog)
#include "tst_versiondialog.moc"
