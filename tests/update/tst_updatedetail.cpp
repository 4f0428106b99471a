/*
 * Tests the update offer dialog: its form before any offer, its buttons for each offer, its
 * clipping of long descriptions, and what its update and cancel buttons lead to. One offer dialog,
 * download dialog and message dialog are built once under a shared owner and published through
 * global pointers, so an accepted offer reaches the download dialog and a failed download reaches
 * the message dialog. A recorder logs a summary string for each dialog shown and then runs
 * onShown, which each test sets to drive that dialog. The local server answers every request with
 * 404, so any download that starts ends in the failure message.
 */
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/plaintext.h"
#include "support/windowpointers.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"

#include <QtTest>

namespace
{
// Accepts the offer; the download then fails on its own and its message is confirmed.
void clickUpdateThenConfirm(QDialog *dialog)
{
    // Only the offer dialog and the message dialog are clicked; the download dialog is left to run
    // until its request fails.
    if (dialog->objectName() == "UpdateDetail")
        QTest::mouseClick(dialog->findChild<QPushButton *>("update_ok"), Qt::LeftButton);
    else if (dialog->objectName() == "MsgDialog")
        QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
}
} // namespace

class tst_UpdateDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formBeforeTheFirstOffer();
    void buttonLayoutFollowsEachOffer();
    void longDescriptionIsClippedInPlace();
    void updateButtonHandsTheLastOfferToTheDownload();
    void forcedOfferDownloadsWithoutCancel();
    void cancelButtonOnlyCloses();
    void serverTextsAreShownAsPlainText();

private:
    HttpTestServer server;
    // Parent of every shared dialog, so they are deleted with it.
    QWidget owner;
    UpdateDetail *detail = nullptr;
    ModalRecorder recorder;
};

void tst_UpdateDetail::initTestCase()
{
    QVERIFY(server.listen());
    // Every download here fails at once, which ends the download dialog by itself.
    server.setHandler([](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(404, "gone");
    });
    detail = new UpdateDetail(&owner);
    // The offer dialog finds the download dialog, and the download dialog finds the message
    // dialog, through these globals.
    theUpdateDetail = detail;
    theUpdateProgress = new UpdateProgress(&owner);
    theMsgDialog = new MsgDialog(&owner);
    recorder.watch(detail);
    recorder.watch(theUpdateProgress);
    recorder.watch(theMsgDialog);
}

void tst_UpdateDetail::init()
{
    recorder.shown.clear();
    // By default each dialog is hidden as soon as it shows, which ends its modal run without
    // input; tests that need clicks replace this.
    recorder.onShown = [](QDialog *dialog) { dialog->hide(); };
}

void tst_UpdateDetail::cleanupTestCase()
{
    // Clears the globals before owner, and the dialogs with it, is destroyed with the test object.
    clearWindowPointers();
}

void tst_UpdateDetail::formBeforeTheFirstOffer()
{
    // A separate, never shown instance, because earlier tests change the shared one.
    UpdateDetail fresh;
    QCOMPARE(fresh.size(), QSize(390, 250));
    QVERIFY(fresh.isHidden());
    QCOMPARE(fresh.findChild<QLabel *>("update_ver")->text(), QString("最新版本：V1.05"));
    QCOMPARE(fresh.findChild<QPushButton *>("update_ok")->text(), QString("更新"));
    QCOMPARE(fresh.findChild<QPushButton *>("update_cancel")->text(), QString("取消"));
    QVERIFY(fresh.windowFlags() & Qt::FramelessWindowHint);
}

void tst_UpdateDetail::buttonLayoutFollowsEachOffer()
{
    // The fourth argument decides whether the offer can be declined: false drops the cancel button
    // and moves ok, and each offer rebuilds the layout.
    detail->showUpdateInfo("http://127.0.0.1:1/a.sh", "optional one", "1.07", true);
    detail->showUpdateInfo("http://127.0.0.1:1/b.sh", "forced one", "1.08", false);
    detail->showUpdateInfo("http://127.0.0.1:1/c.sh", "optional again", "1.09", true);
    QCOMPARE(recorder.shown, QStringList({"detail cancel@70 ok@245 最新版本：V1.07",
                                          "detail ok@157 最新版本：V1.08",
                                          "detail cancel@70 ok@245 最新版本：V1.09"}));
    QCOMPARE(detail->findChild<QLabel *>("update_msg")->text(), QString("optional again"));
}

void tst_UpdateDetail::longDescriptionIsClippedInPlace()
{
    const QString text = QString("这是一段很长的更新说明。").repeated(40);
    detail->showUpdateInfo("http://127.0.0.1:1/a.sh", text, "1.07", true);
    const auto *message = detail->findChild<QLabel *>("update_msg");
    // The label keeps its place and size although its text needs more height than that, and the
    // dialog does not grow.
    QCOMPARE(message->geometry(), QRect(140, 70, 211, 101));
    QVERIFY(message->heightForWidth(211) > 101);
    QCOMPARE(detail->size(), QSize(390, 250));
}

void tst_UpdateDetail::updateButtonHandsTheLastOfferToTheDownload()
{
    // This first offer is only shown and hidden; the recorder entry it leaves is skipped below.
    detail->showUpdateInfo(server.url("/first/old.sh").toString(), "", "1.07", false);
    recorder.onShown = clickUpdateThenConfirm;
    const int before = server.requests().size();

    // Fails the test if the download never logs its start.
    QTest::ignoreMessage(QtDebugMsg, "start loading");
    detail->showUpdateInfo(server.url("/second/new.sh").toString(), "", "1.08", true);

    QCOMPARE(recorder.shown.mid(1), QStringList({"detail cancel@70 ok@245 最新版本：V1.08",
                                                 "progress bar@280 cancel 正在下载V1.08",
                                                 "msg 2 下载失败，请稍后再试！"}));
    QVERIFY(detail->isHidden());
    // Only the second offer's address is fetched, so accepting uses the latest offer.
    QCOMPARE(server.requests().mid(before), QList<QByteArray>{"/second/new.sh"});
}

void tst_UpdateDetail::forcedOfferDownloadsWithoutCancel()
{
    recorder.onShown = clickUpdateThenConfirm;
    QTest::ignoreMessage(QtDebugMsg, "start loading");
    detail->showUpdateInfo(server.url("/forced.sh").toString(), "", "2.00", false);
    QCOMPARE(recorder.shown,
             QStringList({"detail ok@157 最新版本：V2.00", "progress bar@360 正在下载V2.00",
                          "msg 2 下载失败，请稍后再试！"}));
}

void tst_UpdateDetail::cancelButtonOnlyCloses()
{
    recorder.onShown = [](QDialog *dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton *>("update_cancel"), Qt::LeftButton);
    };
    const int before = server.requests().size();
    // Declining closes the offer without starting any request.
    detail->showUpdateInfo(server.url("/declined.sh").toString(), "", "1.07", true);
    QCOMPARE(recorder.shown, QStringList{"detail cancel@70 ok@245 最新版本：V1.07"});
    QVERIFY(detail->isHidden());
    QCOMPARE(server.requests().size(), before);
}

void tst_UpdateDetail::serverTextsAreShownAsPlainText()
{
    // Description and version come from the version reply, which anyone on the path can write.
    QStringList plain;
    recorder.onShown = [&](QDialog *dialog) {
        // Each dialog holds only some of these labels; findChild returns null for the others,
        // which are skipped.
        for (const char *name : {"update_msg", "update_ver", "progress_detail"}) {
            if (auto *label = dialog->findChild<QLabel *>(name))
                plain << QString("%1 %2").arg(name).arg(showsPlainText(label));
        }
        // Drives the run on through the download to its failure, so the download dialog's label is
        // checked too.
        clickUpdateThenConfirm(dialog);
    };
    QTest::ignoreMessage(QtDebugMsg, "start loading");
    detail->showUpdateInfo(server.url("/setup.sh").toString(),
                           "<h1>Big</h1><a href=\"http://x\">link</a>\nsecond line", "<b>1.07</b>",
                           true);
    QCOMPARE(plain, QStringList({"update_msg 1", "update_ver 1", "progress_detail 1"}));
}

QTEST_MAIN(tst_UpdateDetail)
#include "tst_updatedetail.moc"
