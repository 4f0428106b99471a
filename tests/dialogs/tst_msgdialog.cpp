#include "dialogs/msgdialog.h"
#include "support/modalrecorder.h"
#include "support/plaintext.h"

#include <QtTest>

class tst_MsgDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void form();
    void iconKinds_data();
    void iconKinds();
    void longTextIsClippedWithoutResizing();
    void textIsShownAsPlainText();
    void confirmButtonAndEscapeClose();
    void secondMessageWhileOpenReplacesTheFirst();

private:
    MsgDialog *dialog = nullptr;
    ModalRecorder recorder;
};

void tst_MsgDialog::init()
{
    delete dialog;
    dialog = new MsgDialog;
    recorder.shown.clear();
    recorder.onShown = [](QDialog *shown) { shown->hide(); };
    recorder.watch(dialog);
}

void tst_MsgDialog::form()
{
    QCOMPARE(dialog->size(), QSize(350, 200));
    QVERIFY(dialog->isHidden());
    QCOMPARE(dialog->findChild<QLabel *>("msg_text")->text(), QString("TextLabel"));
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
    QCOMPARE(recorder.shown.size(), kinds.size());
    QCOMPARE(dialog->findChild<QWidget *>("msg_icon")->styleSheet(), icon);
    QCOMPARE(dialog->findChild<QLabel *>("msg_text")->text(), QString("kind %1").arg(kinds.last()));
}

void tst_MsgDialog::textIsShownAsPlainText()
{
    // Texts carry server replies and file names; none of it may become markup.
    auto *label = dialog->findChild<QLabel *>("msg_text");
    bool plain = false;
    recorder.onShown = [&](QDialog *shown) {
        plain = showsPlainText(label);
        shown->hide();
    };
    dialog->showMessage(MsgDialog::Error, "<b>bold</b><br>\n<img src=\":/skin/skin/logo.png\">");
    QVERIFY(plain);
}

void tst_MsgDialog::longTextIsClippedWithoutResizing()
{
    const QString text = QString("网络错误，请稍后再试！").repeated(30);
    const auto *label = dialog->findChild<QLabel *>("msg_text");
    recorder.onShown = [&](QDialog *shown) {
        QCOMPARE(label->geometry(), QRect(150, 50, 161, 71));
        QCOMPARE(shown->size(), QSize(350, 200));
        shown->hide();
    };
    dialog->showMessage(MsgDialog::Error, text);
    QCOMPARE(recorder.shown.size(), 1);
    QVERIFY(label->heightForWidth(161) > 71);
    QCOMPARE(label->geometry(), QRect(150, 50, 161, 71));
    QCOMPARE(dialog->size(), QSize(350, 200));
}

void tst_MsgDialog::confirmButtonAndEscapeClose()
{
    recorder.onShown = [](QDialog *shown) {
        QTest::mouseClick(shown->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    dialog->showMessage(MsgDialog::Success, "ok");
    recorder.onShown = [](QDialog *shown) { QTest::keyClick(shown, Qt::Key_Escape); };
    dialog->showMessage(MsgDialog::Success, "again");
    QCOMPARE(recorder.shown, QStringList({"msg 0 ok", "msg 0 again"}));
    QVERIFY(dialog->isHidden());
}

void tst_MsgDialog::secondMessageWhileOpenReplacesTheFirst()
{
    bool stillOpen = false;
    recorder.onShown = [&](QDialog *shown) {
        QTest::ignoreMessage(QtWarningMsg, "QDialog::exec: Recursive call detected");
        dialog->showMessage(MsgDialog::Question, "second");
        stillOpen = shown->isVisible();
        QTest::mouseClick(shown->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
    };
    dialog->showMessage(MsgDialog::Error, "first");
    QVERIFY(stillOpen);
    QCOMPARE(recorder.shown, QStringList{"msg 2 first"});
    QCOMPARE(ModalRecorder::describe(dialog), QString("msg 3 second"));
}

QTEST_MAIN(tst_MsgDialog)
#include "tst_msgdialog.moc"
