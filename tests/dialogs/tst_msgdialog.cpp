/*
 * Runs MsgDialog through its blocking showMessage calls with a ModalRecorder watching it. Each
 * test sets recorder.onShown to act on the dialog while it is shown, by hiding it, reading its
 * text, or sending a click or key. The test then checks what the recorder logged and what the
 * dialog's children show. Logged entries carry the message kind and text, as in "msg 0 ok". init
 * makes a fresh dialog before every test.
 */
#include "dialogs/msgdialog.h"
#include "support/messagereading.h"
#include "support/modalrecorder.h"

#include <QPlainTextEdit>
#include <QtTest>

class tst_MsgDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void form();
    void iconKinds_data();
    void iconKinds();
    void textIsShownAsPlainText();
    void everyTextIsReadableInPlace_data();
    void everyTextIsReadableInPlace();
    void confirmButtonEscapeAndReturnClose();
    void secondMessageWhileOpenReplacesTheFirst();

private:
    // Looks the area up by object name on each call, so it follows whichever dialog init last
    // created.
    QPlainTextEdit *text() const { return dialog->findChild<QPlainTextEdit *>("msg_text"); }

    MsgDialog *dialog = nullptr;
    ModalRecorder recorder;
};

void tst_MsgDialog::init()
{
    // Deletes the previous test's dialog; on the first run dialog is still nullptr and the delete
    // does nothing.
    delete dialog;
    dialog = new MsgDialog;
    recorder.shown.clear();
    // The default handler hides the dialog at once, so that each showMessage call returns.
    recorder.onShown = [](QDialog *shown) { shown->hide(); };
    recorder.watch(dialog);
}

void tst_MsgDialog::form()
{
    QCOMPARE(dialog->size(), QSize(350, 200));
    QVERIFY(dialog->isHidden());
    // Before any message, the form shows its built-in placeholder text and no icon.
    QCOMPARE(text()->toPlainText(), QString("TextLabel"));
    QCOMPARE(text()->geometry(), QRect(150, 50, 161, 71));
    QCOMPARE(dialog->findChild<QWidget *>("msg_icon")->styleSheet(), QString());
    const auto *button = dialog->findChild<QPushButton *>("msg_btn");
    QCOMPARE(button->text(), QString("确认"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->geometry(), QRect(125, 150, 100, 30));
}

void tst_MsgDialog::iconKinds_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QString>("icon"); // what the last message shows

    QTest::newRow("success") << QList<int>{0} << "background:url(:/skin/skin/icon_ok.png);";
    QTest::newRow("information") << QList<int>{1} << "background:url(:/skin/skin/icon_info.png);";
    QTest::newRow("error") << QList<int>{2} << "background:url(:/skin/skin/icon_error.png);";
    QTest::newRow("question") << QList<int>{3} << "background:url(:/skin/skin/icon_ask.png);";
    // Kinds outside 0 to 3 leave the icon as the previous message set it, or empty if none did,
    // while the text still changes.
    QTest::newRow("4 keeps the previous icon")
        << QList<int>{2, 4} << "background:url(:/skin/skin/icon_error.png);";
    QTest::newRow("-1 keeps the previous icon")
        << QList<int>{0, -1} << "background:url(:/skin/skin/icon_ok.png);";
    QTest::newRow("out of range before any icon") << QList<int>{7} << "";
}

void tst_MsgDialog::iconKinds()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QString, icon);

    for (int kind : kinds)
        dialog->showMessage(kind, QString("kind %1").arg(kind));
    // An out-of-range kind still opens the dialog, so every kind in the list gives one logged
    // entry.
    QCOMPARE(recorder.shown.size(), kinds.size());
    QCOMPARE(dialog->findChild<QWidget *>("msg_icon")->styleSheet(), icon);
    QCOMPARE(text()->toPlainText(), QString("kind %1").arg(kinds.last()));
}

void tst_MsgDialog::textIsShownAsPlainText()
{
    // Texts carry server replies and file names; none of it may become markup.
    const QString markup = "<b>bold</b><br>\n<img src=\":/skin/skin/logo.png\">";
    dialog->showMessage(MsgDialog::Error, markup);
    QCOMPARE(text()->toPlainText(), markup);
    // Only the newline starts a new block, and <br> stays literal text, so the count is 2.
    QCOMPARE(text()->document()->blockCount(), 2);
}

void tst_MsgDialog::everyTextIsReadableInPlace_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fits"); // without scrolling

    QTest::newRow("installer path")
        << "无法启动安装程序，请手动运行：C:/Users/zhangsanfeng/AppData/Local/TarnixClient/"
           "TarnixClientSetupForEveryUserOfTheCompanyNetworkVersion107.exe"
        << false;
    QTest::newRow("long sentence") << QString("网络错误，请稍后再试！").repeated(30) << false;
    QTest::newRow("many lines") << "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7"
                                << false;
    QTest::newRow("short") << "当前已是最新版本" << true;
    QTest::newRow("two lines") << "网络错误\n请稍后再试" << true;
}

// The message's area keeps its place and size, and all of its text can be read and copied.
static void readAndCopy(QDialog *shown, bool fits, QString *copied)
{
    auto *area = shown->findChild<QPlainTextEdit *>("msg_text");
    // Runs while the dialog is shown, so the size and geometry are measured with the message in
    // place.
    QCOMPARE(shown->size(), QSize(350, 200));
    QCOMPARE(area->geometry(), QRect(150, 50, 161, 71));
    readAndCopyMessage(area, fits, copied);
}

// The text area keeps its size whatever the text, and all of the text can be read and copied.
void tst_MsgDialog::everyTextIsReadableInPlace()
{
    QFETCH(QString, message);
    QFETCH(bool, fits);

    QString copied;
    // The check has to run inside onShown, because the dialog is hidden again by the time
    // showMessage returns.
    recorder.onShown = [&](QDialog *shown) {
        readAndCopy(shown, fits, &copied);
        shown->hide();
    };
    dialog->showMessage(MsgDialog::Error, message);
    QCOMPARE(recorder.shown.size(), 1);
    QVERIFY(dialog->isHidden());
    QCOMPARE(copied, message);
}

void tst_MsgDialog::confirmButtonEscapeAndReturnClose()
{
    // The first two handlers do not hide the dialog themselves, so showMessage returns only if the
    // click or Escape closes it.
    recorder.onShown = [](QDialog *shown) {
        QTest::mouseClick(shown->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    dialog->showMessage(MsgDialog::Success, "ok");
    recorder.onShown = [](QDialog *shown) { QTest::keyClick(shown, Qt::Key_Escape); };
    dialog->showMessage(MsgDialog::Success, "again");
    // Return still confirms once a click on the text has taken the focus from the button.
    bool textFocused = false;
    bool closedByReturn = false;
    recorder.onShown = [&](QDialog *shown) {
        QTest::mouseClick(text()->viewport(), Qt::LeftButton);
        textFocused = shown->focusWidget() == text();
        QTest::keyClick(text(), Qt::Key_Return);
        // Read before the fallback hide below it, which lets the test end even if Return leaves
        // the dialog open.
        closedByReturn = shown->isHidden();
        shown->hide();
    };
    dialog->showMessage(MsgDialog::Success, "selected");
    QVERIFY(textFocused);
    QVERIFY(closedByReturn);
    // All three messages are of kind Success, which is logged as 0.
    QCOMPARE(recorder.shown, QStringList({"msg 0 ok", "msg 0 again", "msg 0 selected"}));
    QVERIFY(dialog->isHidden());
}

void tst_MsgDialog::secondMessageWhileOpenReplacesTheFirst()
{
    bool stillOpen = false;
    recorder.onShown = [&](QDialog *shown) {
        // The nested showMessage reaches QDialog::exec while the outer exec is still running. Qt
        // warns and returns from the inner call at once, and ignoreMessage expects that warning.
        QTest::ignoreMessage(QtWarningMsg, "QDialog::exec: Recursive call detected");
        dialog->showMessage(MsgDialog::Question, "second");
        stillOpen = shown->isVisible();
        // The dialog stayed open through the nested call, and this click ends the outer one.
        QTest::mouseClick(shown->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    dialog->showMessage(MsgDialog::Error, "first");
    QVERIFY(stillOpen);
    // Only the first show is logged, yet describe reports kind 3 and the text second, so the
    // nested call replaced the open dialog's content.
    QCOMPARE(recorder.shown, QStringList{"msg 2 first"});
    QCOMPARE(ModalRecorder::describe(dialog), QString("msg 3 second"));
}

QTEST_MAIN(tst_MsgDialog)
#include "tst_msgdialog.moc"
