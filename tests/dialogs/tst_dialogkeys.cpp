/*
 * Drives ProxyAuthDialog and MsgDialog with real key events while their blocking calls run. A
 * zero-delay timer is queued before ask or showMessage, so it fires inside the dialog's own event
 * loop. There it focuses a named child and sends the key or click. The test then checks the flags
 * collected from the answered signal, or where the keyboard focus lands afterwards.
 */
#include "dialogs/msgdialog.h"
#include "dialogs/proxyauthdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The dialogs from the keyboard: Return in any field of the proxy dialog submits it once, Return
// on a focused button presses that button, Escape declines; a closed dialog gives the keyboard
// back to where it was.
class tst_DialogKeys : public QObject
{
    Q_OBJECT

private slots:
    void proxyDialog_data();
    void proxyDialog();
    void focusComesBack();
};

void tst_DialogKeys::proxyDialog_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Each row lists, in order, the confirmed flags that answered must emit. Comparing whole lists
    // catches a second answer as well as a missing one, and the empty list for Escape means no
    // answer at all.
    QTest::addColumn<QList<bool>>("answers");
    QTest::newRow("Return in the user name")
        << "proxy_user" << int(Qt::Key_Return) << QList<bool>{true};
    QTest::newRow("Return in the password")
        << "proxy_password" << int(Qt::Key_Return) << QList<bool>{true};
    QTest::newRow("Return on 取消") << "update_cancel" << int(Qt::Key_Return) << QList<bool>{false};
    QTest::newRow("Return on 确认") << "msg_btn" << int(Qt::Key_Return) << QList<bool>{true};
    QTest::newRow("Space on 取消") << "update_cancel" << int(Qt::Key_Space) << QList<bool>{false};
    QTest::newRow("Escape") << "proxy_user" << int(Qt::Key_Escape) << QList<bool>{};
}

void tst_DialogKeys::proxyDialog()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QList<bool>, answers);

    QWidget owner;
    auto *dialog = new ProxyAuthDialog(&owner);
    QList<bool> given;
    connect(dialog, &ProxyAuthDialog::answered, this,
            [&given](const QString &, bool confirmed) { given << confirmed; });
    // Queued before ask, which blocks, so the lambda runs from inside the dialog's event loop;
    // given and dialog live on this frame until ask returns.
    QTimer::singleShot(0, this, [&] {
        auto *target = dialog->findChild<QWidget *>(focus);
        QVERIFY(target);
        dialog->activateWindow();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key));
        // A button pressed by key animates its click.
        QTimer::singleShot(1000, dialog, [dialog] {
            // Hides only a dialog the key left open, so that ask returns and the comparison below
            // still runs.
            if (dialog->isVisible())
                dialog->hide();
        });
    });
    dialog->ask("proxy.example:3128", "ann");
    QCOMPARE(given, answers);
}

void tst_DialogKeys::focusComesBack()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());

    auto *dialog = new MsgDialog(&window);
    // Runs inside showMessage's loop and waits until the dialog is visible before clicking
    // msg_btn, which ends that call.
    QTimer::singleShot(0, this, [dialog] {
        QTRY_VERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>("msg_btn")->click();
    });
    dialog->showMessage(MsgDialog::Success, "done");
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    QCOMPARE(dialog->accessibleDescription(), QString("成功"));
}

QTEST_MAIN(tst_DialogKeys)
#include "tst_dialogkeys.moc"
