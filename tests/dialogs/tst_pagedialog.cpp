/*
 * Drives PageDialog::ask over a shown QWidget window and checks, from inside the dialog once it is
 * visible, its text, buttons, input and modality, then the answer each way of closing gives. ask
 * blocks in the dialog's own event loop, so whenShown polls from a timer that fires inside that
 * loop, and the checks and the closing click run there. After ask returns, the tests check that
 * PageDialog::isOpen is false and, in answers, that no dialog child is left behind. Further tests
 * cover long texts keeping a fixed text area, a second ask made while one dialog is open, and the
 * window being deleted under an open dialog.
 */
#include "dialogs/pagedialog.h"

#include "support/messagereading.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

// A page's alert, confirm and prompt: what the dialog shows, what each way of closing it
// answers, and that a page never gets two at once.
class tst_PageDialog : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void everyTextIsReadableInPlace_data();
    void everyTextIsReadableInPlace();
    void secondDialogWhileOneIsOpenIsRefused();
    void windowClosedUnderTheDialog();

private:
    // Runs action on the dialog once it shows over window.
    static void whenShown(QWidget *window, std::function<void(QDialog *)> action);
};

// Polls every 10 ms. The timer is a child of window, so it goes with the window even if no dialog
// ever shows. Once a visible dialog is found, the timer is scheduled for deletion before action
// runs.
void tst_PageDialog::whenShown(QWidget *window, std::function<void(QDialog *)> action)
{
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [=] {
        // Matches by object name, so the dialog must be a child of window named "PageDialog". The
        // visibility check skips a dialog that exists but is not shown yet.
        auto *dialog = window->findChild<QDialog *>("PageDialog");
        if (dialog && dialog->isVisible()) {
            poll->deleteLater();
            action(dialog);
        }
    });
    poll->start(10);
}

void tst_PageDialog::answers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("how"); // ok, cancel, escape, enter
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("value"); // a prompt's answer

    // confirmed is what ask returns. For a prompt, value is what answer holds afterwards: the
    // proposal with " typed" appended on ok or enter, and the proposal unchanged on cancel.
    QTest::newRow("alert, ok") << int(PageDialog::Alert) << "ok" << true << "";
    QTest::newRow("alert, escape") << int(PageDialog::Alert) << "escape" << false << "";
    QTest::newRow("confirm, ok") << int(PageDialog::Confirm) << "ok" << true << "";
    QTest::newRow("confirm, cancel") << int(PageDialog::Confirm) << "cancel" << false << "";
    QTest::newRow("prompt, typed and ok")
        << int(PageDialog::Prompt) << "ok" << true << "proposed typed";
    QTest::newRow("prompt, typed and enter")
        << int(PageDialog::Prompt) << "enter" << true << "proposed typed";
    QTest::newRow("prompt, cancel keeps the proposal")
        << int(PageDialog::Prompt) << "cancel" << false << "proposed";
    QTest::newRow("leave, leave") << int(PageDialog::Leave) << "ok" << true << "";
    QTest::newRow("leave, cancel") << int(PageDialog::Leave) << "cancel" << false << "";
    // For Leave, escape answers false just as cancel does.
    QTest::newRow("leave, escape stays") << int(PageDialog::Leave) << "escape" << false << "";
}

void tst_PageDialog::answers()
{
    QFETCH(int, kind);
    QFETCH(QString, how);
    QFETCH(bool, confirmed);
    QFETCH(QString, value);

    QWidget window;
    window.show();
    // Tags, an ampersand and a link check that the text is shown literally: the expected shown
    // text is this string itself, not rendered rich text.
    const QString markup = "<b>Save</b> & <a href='x'>close</a>?";
    QString seen;
    whenShown(&window, [&](QDialog *dialog) {
        const auto *text = dialog->findChild<QPlainTextEdit *>("page_text");
        auto *input = dialog->findChild<QLineEdit *>("page_input");
        auto *ok = dialog->findChild<QPushButton *>("msg_btn");
        auto *cancel = dialog->findChild<QPushButton *>("update_cancel");
        // Gathers everything seen into one string so a single QCOMPARE after ask reports it all.
        // The fields are the shown text, read-only or editable, the ok label, the cancel label or
        // "-" when hidden, the input's text or "-" when hidden, and modality to window.
        seen = QStringLiteral("%1|%2|ok:%3|cancel:%4|input:%5|%6")
                   .arg(text->toPlainText())
                   .arg(text->isReadOnly() ? "plain" : "editable")
                   .arg(ok->text())
                   .arg(cancel->isVisible() ? cancel->text() : "-")
                   .arg(input->isVisible() ? input->text() : "-")
                   .arg(dialog->windowModality() == Qt::WindowModal &&
                                dialog->parentWidget() == &window
                            ? "modal to the window"
                            : "not modal to the window");
        if (input->isVisible()) {
            // Moves the cursor to the end without selecting, so the clicked keys append " typed"
            // to the proposal instead of replacing it.
            input->end(false);
            QTest::keyClicks(input, " typed");
        }
        // Escape goes to the dialog itself. The last branch presses Return in the input, which
        // only prompt rows reach.
        if (how == "ok")
            ok->click();
        else if (how == "cancel")
            cancel->click();
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::keyClick(input, Qt::Key_Return);
    });

    // Only a prompt gets a pointer; its input shows "proposed" at first. The other kinds get
    // nullptr.
    QString answer = "proposed";
    const bool result = PageDialog::ask(&window, PageDialog::Kind(kind), markup,
                                        kind == PageDialog::Prompt ? &answer : nullptr);
    QCOMPARE(result, confirmed);
    // An alert shows no cancel button ("-"). Confirm and prompt share the same two labels. Leave
    // has its own ok label and a fixed first line put before the page's text.
    QString buttons = kind == PageDialog::Alert ? "ok:确认|cancel:-" : "ok:确认|cancel:取消";
    QString shown = markup;
    if (kind == PageDialog::Leave) {
        buttons = "ok:离开|cancel:取消";
        shown = "离开此页面？\n" + markup;
    }
    const QString input = kind == PageDialog::Prompt ? "proposed" : "-";
    QCOMPARE(seen, QString("%1|plain|%2|input:%3|modal to the window").arg(shown, buttons, input));
    if (kind == PageDialog::Prompt)
        QCOMPARE(answer, value);
    // Closed and gone from window's children, not merely hidden.
    QVERIFY(!PageDialog::isOpen());
    QVERIFY(!window.findChild<QDialog *>("PageDialog"));
}

void tst_PageDialog::everyTextIsReadableInPlace_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits"); // without scrolling
    QTest::addColumn<QRect>("area");

    // Geometry of the text area inside the dialog. A prompt's area is 30 pixels shorter (height
    // 100 against 130).
    const QRect withoutInput(145, 35, 240, 130);
    // Rows: one long unbroken token, ten lines, a sentence repeated 12 times, and a short text
    // that fits without scrolling.
    QTest::newRow("alert, an address")
        << int(PageDialog::Alert)
        << "Saved to https://intranet.example.com/orders/2026/12/"
           "4711-customer-acknowledgement-with-signature-and-delivery-terms.pdf"
        << false << withoutInput;
    QTest::newRow("confirm, many lines")
        << int(PageDialog::Confirm) << "1\n2\n3\n4\n5\n6\n7\n8\n9\nDelete all nine?" << false
        << withoutInput;
    QTest::newRow("prompt, long sentence")
        << int(PageDialog::Prompt) << QString("请输入新的订单名称。").repeated(12) << false
        << QRect(145, 35, 240, 100);
    QTest::newRow("alert, short") << int(PageDialog::Alert) << "Saved." << true << withoutInput;
}

// A page's text, however long, keeps the dialog's layout and can be read and copied whole.
void tst_PageDialog::everyTextIsReadableInPlace()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(QRect, area);

    QWidget window;
    window.show();
    QString copied;
    QRect placed;
    whenShown(&window, [&](QDialog *dialog) {
        auto *shown = dialog->findChild<QPlainTextEdit *>("page_text");
        // The area's geometry is recorded while the dialog is shown. readAndCopyMessage gets fits
        // and fills copied, and reject then makes ask return.
        placed = shown->geometry();
        readAndCopyMessage(shown, fits, &copied);
        dialog->reject();
    });
    QString value;
    PageDialog::ask(&window, PageDialog::Kind(kind), text,
                    kind == PageDialog::Prompt ? &value : nullptr);
    // Every text lands in the same area, so long text must not resize the layout, and the copy
    // must equal the original.
    QCOMPARE(placed, area);
    QCOMPARE(copied, text);
}

void tst_PageDialog::secondDialogWhileOneIsOpenIsRefused()
{
    QWidget window;
    window.show();
    bool secondAnswer = true;
    int dialogsSeen = 0;
    whenShown(&window, [&](QDialog *dialog) {
        // A page timer firing inside the first dialog's event loop asks again.
        QString value = "untouched";
        // Asked from inside the first dialog's event loop, this must return false and leave value
        // untouched. dialogsSeen, counted while the first dialog is still open, must be 1.
        secondAnswer = PageDialog::ask(&window, PageDialog::Prompt, "second", &value);
        QCOMPARE(value, QString("untouched"));
        dialogsSeen = window.findChildren<QDialog *>("PageDialog").size();
        // Clicking ok on the first dialog lets the outer ask return true.
        dialog->findChild<QPushButton *>("msg_btn")->click();
    });
    QVERIFY(PageDialog::ask(&window, PageDialog::Confirm, "first"));
    QVERIFY(!secondAnswer);
    QCOMPARE(dialogsSeen, 1);
    QVERIFY(!PageDialog::isOpen());
}

void tst_PageDialog::windowClosedUnderTheDialog()
{
    // On the heap because the test deletes the window itself while ask is still running.
    auto *window = new QWidget;
    window->show();
    QObject keeper;
    whenShown(window, [&](QDialog *) {
        // Deleted from outside the poll timer, which the window owns.
        QTimer::singleShot(0, &keeper, [window] { delete window; });
    });
    QString value = "x";
    // ask answers false and leaves value as it was when its parent window is deleted beneath it,
    // and nothing counts as open afterwards.
    QVERIFY(!PageDialog::ask(window, PageDialog::Prompt, "gone", &value));
    QCOMPARE(value, QString("x"));
    QVERIFY(!PageDialog::isOpen());
}

QTEST_MAIN(tst_PageDialog)
#include "tst_pagedialog.moc"
