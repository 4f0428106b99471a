#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/pagescript.h"
#include "support/scratchdir.h"
#include "web/webpage.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Printing a page on every engine: window.print() and Ctrl+P open Qt's print dialog over the
// window, the page hears afterprint only once the dialog has ended, and what is printed to a
// PDF file is the page's text.
class tst_PagePrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogComesBeforeAfterprint_data();
    void dialogComesBeforeAfterprint();
    void printsThePageIntoAPdf();

private:
    int afterprints() const;

    HttpTestServer server;
    QScopedPointer<MainWin> main;
};

namespace
{
const QByteArray printPage = R"(<!DOCTYPE html><html><head><title>Invoice 4711</title></head>
<body><h1>Invoice 4711</h1><p>Total due: 1234 yuan</p><script>
window.afterprints = 0;
window.addEventListener('afterprint', function () { window.afterprints++; });
</script></body></html>)";

QPrintDialog *shownPrintDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QPrintDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}
} // namespace

void tst_PagePrint::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(server.listen());
    server.setHandler([](const HttpTestServer::Request &, HttpTestServer::Response &reply) {
        reply.send(200, printPage, "text/html");
    });
}

void tst_PagePrint::init()
{
    Endpoints::setOverride(Endpoints::StartPage, server.url("/invoice").toString());
    main.reset(new MainWin);
    main->show();
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.data()));
    QTRY_COMPARE_WITH_TIMEOUT(main->webView()->title(), QString("Invoice 4711"), 15000);
}

void tst_PagePrint::cleanup()
{
    main.reset();
    Endpoints::clearOverrides();
}

int tst_PagePrint::afterprints() const
{
    return PageScript::evaluate(main->webView(), "window.afterprints").toInt();
}

void tst_PagePrint::dialogComesBeforeAfterprint_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window.print()") << "script";
    QTest::newRow("Ctrl+P") << "key";
    QTest::newRow("打印 in the tray menu") << "tray";
}

void tst_PagePrint::dialogComesBeforeAfterprint()
{
    QFETCH(QString, how);
    WebPage *page = main->webView();
    // The dialog runs modally: what it shows is read, and it is cancelled, from a timer.
    QString seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QPrintDialog *dialog = shownPrintDialog();
        if (!dialog || !seen.isEmpty())
            return;
        seen = QStringLiteral("over the window:%1 modal:%2 pdf:%3 name:%4 afterprints:%5")
                   .arg(dialog->parentWidget() == main.data())
                   .arg(dialog->isModal())
                   .arg(dialog->testOption(QAbstractPrintDialog::PrintToFile))
                   .arg(dialog->printer()->docName())
                   .arg(afterprints());
        dialog->reject();
    });
    poll.start(50);
    if (how == "script") {
        page->runJavaScript("window.print();");
    } else if (how == "key") {
        page->inputWidget()->setFocus();
        QTest::keyClick(page->inputWidget(), Qt::Key_P, Qt::ControlModifier);
    } else {
        main->hide();
        main->printPage();
        QVERIFY(main->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
    // Printing to a PDF file is always offered, printers or not; the page has heard nothing
    // while the dialog was open, and afterprint once it ended.
    QCOMPARE(seen, QString("over the window:1 modal:1 pdf:1 name:Invoice 4711 afterprints:0"));
    QTRY_COMPARE(afterprints(), 1);
    QVERIFY(!shownPrintDialog());
}

void tst_PagePrint::printsThePageIntoAPdf()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils, tools/install-deps.sh) is not installed");
    ScratchDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.path() + "/invoice.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    bool done = false;
    bool printed = false;
    main->webView()->print(&printer, [&](bool ok) {
        done = true;
        printed = ok;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    QVERIFY(printed);
    QProcess text;
    text.start(pdftotext, {file, "-"});
    QVERIFY(text.waitForFinished(20000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(words.contains("Invoice 4711") && words.contains("Total due: 1234 yuan"),
             qPrintable(words));
}

QTEST_MAIN(tst_PagePrint)
#include "tst_pageprint.moc"
