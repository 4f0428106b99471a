#include "core/endpoints.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "mainwin/unreadbadge.h"
#include "support/pagescript.h"
#include "web/webpage.h"

#include <QImage>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

// The unread count a page puts in its title, on the tray icon, and the main window's title.
class tst_UnreadBadge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badgeText_data();
    void badgeText();
    void badgeIsDrawnInTheCorner();
    void windowAndTrayFollowThePageTitle();
};

void tst_UnreadBadge::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_UnreadBadge::badgeText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("badge");
    QTest::newRow("count and name") << "(3) Inbox"
                                    << "3";
    QTest::newRow("count alone") << "(12)"
                                 << "12";
    QTest::newRow("blank before it") << "  (5) Inbox"
                                     << "5";
    QTest::newRow("no blank after it") << "(7)Inbox"
                                       << "7";
    QTest::newRow("leading zeros") << "(007) Inbox"
                                   << "7";
    QTest::newRow("99 still fits") << "(99) Inbox"
                                   << "99";
    QTest::newRow("100 and more") << "(100) Inbox"
                                  << "99+";
    QTest::newRow("far too many digits") << "(123456789012345678901234567890) x"
                                         << "99+";
    QTest::newRow("zero clears") << "(0) Inbox"
                                 << "";
    QTest::newRow("plain title") << "Inbox"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("count at the end") << "Inbox (3)"
                                      << "";
    QTest::newRow("blank inside") << "( 3) Inbox"
                                  << "";
    QTest::newRow("not a number") << "(3a) Inbox"
                                  << "";
    QTest::newRow("negative") << "(-3) Inbox"
                              << "";
    QTest::newRow("unclosed") << "(3 Inbox"
                              << "";
    QTest::newRow("empty brackets") << "() Inbox"
                                    << "";
    QTest::newRow("full-width digits") << "(３) Inbox"
                                       << "";
}

void tst_UnreadBadge::badgeText()
{
    QFETCH(QString, title);
    QFETCH(QString, badge);
    QCOMPARE(UnreadBadge::text(UnreadBadge::countIn(title)), badge);
}

namespace
{
// How many pixels of the image are the badge's red.
int redPixels(const QImage &image, const QRect &area)
{
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.alpha() > 200 && c.red() > 170 && c.green() < 80 && c.blue() < 80;
        }
    return red;
}
} // namespace

void tst_UnreadBadge::badgeIsDrawnInTheCorner()
{
    const QIcon plain(QStringLiteral(":/icon/skin/trayico.ico"));
    const QImage before = plain.pixmap(32, 32).toImage();
    QVERIFY(!before.isNull());
    const QImage after = UnreadBadge::draw(plain, 3).pixmap(32, 32).toImage();
    const QRect corner(20, 2, 10, 12);
    const QRect opposite(2, 20, 10, 10);
    QCOMPARE(redPixels(before, corner), 0);
    QVERIFY2(redPixels(after, corner) > 40, qPrintable(QString::number(redPixels(after, corner))));
    // The rest of the icon stays as it was.
    QCOMPARE(after.copy(opposite), before.copy(opposite).convertToFormat(after.format()));
    QCOMPARE(UnreadBadge::draw(plain, 0).cacheKey(), plain.cacheKey());
}

void tst_UnreadBadge::windowAndTrayFollowThePageTitle()
{
    Endpoints::setOverride(Endpoints::StartPage, "about:blank");
    MainWin main;
    QCOMPARE(main.objectName(), QString("MainWin"));
    Tray *tray = main.tray();
    const QString idle = QStringLiteral("Tarnix为您服务！");
    QTRY_COMPARE(main.windowTitle(), QString("Tarnix"));

    const struct {
        const char *title;
        const char *window;
        int unread;
    } steps[] = {
        {"(3) Inbox", "(3) Inbox - Tarnix", 3},
        {"(120) Inbox", "(120) Inbox - Tarnix", 120},
        {"Inbox", "Inbox - Tarnix", 0},
        {"", "Tarnix", 0},
    };
    for (const auto &step : steps) {
        const QString title = QString::fromUtf8(step.title);
        QVERIFY(PageScript::evaluate(main.webView(), QString("document.title = '%1'; 1").arg(title))
                    .isValid());
        QTRY_COMPARE(main.windowTitle(), QString::fromUtf8(step.window));
        QCOMPARE(tray->unreadCount(), step.unread);
        const QString tip = tray->icon()->toolTip();
        if (step.unread == 0)
            QCOMPARE(tip, idle);
        else
            QVERIFY2(tip.startsWith(idle) && tip.contains(UnreadBadge::text(step.unread)),
                     qPrintable(tip));
    }
    Endpoints::clearOverrides();
}

QTEST_MAIN(tst_UnreadBadge)
#include "tst_unreadbadge.moc"
