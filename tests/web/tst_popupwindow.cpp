#include "dialogs/pagedialog.h"
#include "support/httptestserver.h"
#include "support/scratchdir.h"
#include "web/popupwindow.h"
#include "web/webpage.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// A pop-up of the web application whose page closes its window while one of the page's own
// dialogs is open: the window goes, and nothing of it is deleted under the engine's call that
// is still waiting for the dialog.
class tst_PopupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedByItsPageWhileItsDialogIsOpen_data();
    void closedByItsPageWhileItsDialogIsOpen();

private:
    HttpTestServer server;
    ScratchDir storage;
    QByteArray popupScript;
};

void tst_PopupWindow::initTestCase()
{
    QVERIFY(storage.isValid());
    WebPage::setUpStorage(this, storage.path());
    QVERIFY(server.listen());
    server.setHandler(
        [this](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
            if (request.target == "/popup.html")
                response.send(200, "<title>pop-up</title><script>" + popupScript + "</script>",
                              "text/html");
            else
                response.send(200, "<script>window.open('/popup.html')</script>", "text/html");
        });
}

void tst_PopupWindow::closedByItsPageWhileItsDialogIsOpen_data()
{
    QTest::addColumn<QByteArray>("script");

    QTest::newRow("alert") << QByteArray("alert('asked');");
    QTest::newRow("confirm") << QByteArray("confirm('asked');");
    QTest::newRow("prompt") << QByteArray("prompt('asked', 'proposed');");
}

void tst_PopupWindow::closedByItsPageWhileItsDialogIsOpen()
{
    QFETCH(QByteArray, script);
    popupScript = script;

    QWidget opener;
    opener.resize(400, 300);
    WebPage *page = WebPage::create(&opener);
    page->resize(opener.size());
    opener.show();

    // Acts from inside the dialog's event loop: the page asks to close its window, nothing
    // answers the dialog for a while, then the dialog is closed if it is still there.
    QPointer<PopupWindow> popup;
    QPointer<QDialog> dialog;
    bool answered = false;
    bool fromPopup = false;
    bool deletedInDialog = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (dialog)
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *shown = qobject_cast<QDialog *>(widget);
            if (!shown || !shown->isVisible() || shown->objectName() != "PageDialog")
                continue;
            dialog = shown;
            popup = qobject_cast<PopupWindow *>(shown->parentWidget());
            fromPopup = popup;
            if (popup) {
                connect(popup, &QObject::destroyed,
                        [&] { deletedInDialog = PageDialog::isOpen(); });
                popup->page()->runJavaScript("window.close()");
            }
            QTimer::singleShot(500, [&] {
                if (dialog)
                    QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
                answered = true;
            });
        }
    });
    watch.start(20);

    page->load(server.url("/"));
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QVERIFY(fromPopup);
    QTRY_VERIFY(popup.isNull());
    QVERIFY(dialog.isNull());
    QVERIFY2(!deletedInDialog, "the pop-up was deleted inside its page's dialog call");
}

QTEST_MAIN(tst_PopupWindow)
#include "tst_popupwindow.moc"
