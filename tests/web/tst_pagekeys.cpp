#include "core/endpoints.h"
#include "core/globals.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "support/pagescript.h"
#include "web/webpage.h"

#include <QTemporaryDir>
#include <QtTest>

// Every key reaches the page exactly once, whichever window had it: the page itself, the main
// window around it or the floating button.
class tst_PageKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyReachesPageOnce_data();
    void keyReachesPageOnce();

private:
    QTemporaryDir dir;
    QString previousDir;
    QScopedPointer<MainWin> main;
    FloatWigdet *button = nullptr;
};

namespace
{
// Counts every keydown the page sees, of any key.
const QString countingPage =
    QStringLiteral("<html><head><title>keys</title><script>var downs = [];"
                   "document.addEventListener('keydown', function (e) { downs.push(e.keyCode); });"
                   "</script></head><body>keys</body></html>");
} // namespace

void tst_PageKeys::init()
{
    // A floating button's release writes the window-state file into the working directory.
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    main.reset(new MainWin);
    main->applyGeometry(QRect(20, 30, 800, 560));
    button = new FloatWigdet(main.data());
    theFloatWidget = button;
    main->show();
    button->move(900, 100);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.data()));
}

void tst_PageKeys::cleanup()
{
    main.reset();
    theFloatWidget = nullptr;
    theMainWin = nullptr;
    Endpoints::clearOverrides();
    QDir::setCurrent(previousDir);
}

void tst_PageKeys::keyReachesPageOnce_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("keyCode");
    for (const char *origin : {"page", "main window", "floating button"}) {
        QTest::addRow("%s, letter", origin) << origin << int(Qt::Key_A) << 65;
        QTest::addRow("%s, F5", origin) << origin << int(Qt::Key_F5) << 116;
    }
}

void tst_PageKeys::keyReachesPageOnce()
{
    QFETCH(QString, origin);
    QFETCH(int, key);
    QFETCH(int, keyCode);
    WebPage *page = main->webView();
    QVERIFY(PageScript::showHtml(page, countingPage));

    QWidget *target = origin == "page"          ? page->inputWidget()
                      : origin == "main window" ? static_cast<QWidget *>(main.data())
                                                : static_cast<QWidget *>(button);
    QTest::keyClick(target, Qt::Key(key));

    const QString downs = QStringLiteral("downs.join(',')");
    QTRY_COMPARE(PageScript::evaluate(page, downs).toString(), QString::number(keyCode));
    // A second delivery would follow the first within moments, on either engine.
    QTest::qWait(300);
    QCOMPARE(PageScript::evaluate(page, downs).toString(), QString::number(keyCode));
}

QTEST_MAIN(tst_PageKeys)
#include "tst_pagekeys.moc"
