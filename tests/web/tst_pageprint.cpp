#include "app/stylesheet.h"
#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/pagescript.h"
#include "support/scratchdir.h"
#include "web/webpage.h"

#include <QApplication>
#include <QLineEdit>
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
<body><h1>Invoice 4711</h1><p>Total due: 1234 yuan</p>
<input value="Ref 99"> <textarea>Paid by transfer</textarea> <input type="checkbox" checked>
<button>Pay</button><script>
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
// The text of a PDF file, as pdftotext reads it.
QString pdfText(const QString &file)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!text.waitForFinished(20000))
        return QStringLiteral("(pdftotext did not run: %1)").arg(text.errorString());
    return QString::fromUtf8(text.readAllStandardOutput());
}
} // namespace

void tst_PagePrint::initTestCase()
{
    // poppler-utils comes with tools/install-deps.sh.
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "pdftotext is missing");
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
    // Dressed as the client dresses it: the style sheet draws the page's form controls too.
    QString sheet;
    QVERIFY(StyleSheet::load(QStringLiteral(":/sheet/style.txt"), &sheet));
    main->setStyleSheet(sheet);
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
    QTest::addColumn<bool>("print"); // the dialog's answer: a PDF file, or cancelled
    QTest::newRow("window.print(), cancelled") << "script" << false;
    QTest::newRow("Ctrl+P, cancelled") << "key" << false;
    QTest::newRow("打印 in the tray menu, cancelled") << "tray" << false;
    // The page asks from inside its own script, which is still running while it prints.
    QTest::newRow("window.print(), to a PDF file") << "script" << true;
    QTest::newRow("打印 in the tray menu, to a PDF file") << "tray" << true;
}

void tst_PagePrint::dialogComesBeforeAfterprint()
{
    QFETCH(QString, how);
    QFETCH(bool, print);
    WebPage *page = main->webView();
    ScratchDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.path() + "/invoice.pdf";
    // The dialog runs modally: what it shows is read, and it is answered, from a timer.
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
        auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        if (print && fileName) {
            // As a user types it: the printer takes the dialog's fields when it is accepted.
            fileName->setText(file);
            dialog->accept();
        } else {
            dialog->reject();
        }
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
    QCOMPARE(QFileInfo::exists(file), print);
    if (print) {
        // The text fields are printed with what they hold.
        const QString words = pdfText(file);
        QVERIFY2(words.contains("Invoice 4711") && words.contains("Total due: 1234 yuan") &&
                     words.contains("Ref 99") && words.contains("Paid by transfer"),
                 qPrintable(words));
    }
}

void tst_PagePrint::printsThePageIntoAPdf()
{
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
    const QString words = pdfText(file);
    QVERIFY2(words.contains("Invoice 4711") && words.contains("Total due: 1234 yuan"),
             qPrintable(words));
}

QTEST_MAIN(tst_PagePrint)
#include "tst_pageprint.moc"
