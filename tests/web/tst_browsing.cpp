/*
 * Checks that Browsing sends links, notifications and download reports where they belong. A
 * Browser registered as the URL handler for http, https, mailto and file records the URLs handed
 * to QDesktopServices, so each test compares what was routed with what was caught. One Browsing
 * member serves all tests; init clears the record and notes a user gesture before each. Downloads
 * go through the DownloadSaver that Browsing hands out, and their results come back as Browsing
 * signals.
 */
#include "support/browser.h"
#include "web/browsing.h"
#include "web/downloadsaver.h"

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

class tst_Browsing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void onlyBrowserDecisionsLeaveTheClient_data();
    void onlyBrowserDecisionsLeaveTheClient();
    void notificationsOnlyForTheAppOrigin_data();
    void notificationsOnlyForTheAppOrigin();
    void notificationWithoutTrayIsDropped();
    void savedDownloadBalloonOpensItsFolder();
    void failedDownloadIsReported();

private:
    Browser browser;
    Browsing browsing{QUrl("http://app.example:9998/#/login/1.06")};
};

Q_DECLARE_METATYPE(LinkPolicy::Navigation)
Q_DECLARE_METATYPE(LinkPolicy::Decision)

void tst_Browsing::initTestCase()
{
    // QDesktopServices then calls the browser's openUrl slot for these schemes, so opening a URL
    // lands in browser.opened instead of starting another program.
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(scheme, &browser, "openUrl");
    // The member constructed above is the instance that Browsing::current() reports.
    QCOMPARE(Browsing::current(), &browsing);
}

void tst_Browsing::init()
{
    // Without this, URLs caught by an earlier test would fail the next comparison.
    browser.opened.clear();
    // As if the user had just clicked: the page acts on their behalf.
    browsing.noteGesture();
}

void tst_Browsing::cleanupTestCase()
{
    // Removes the handlers before the member they point at is destroyed with the test object.
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void tst_Browsing::onlyBrowserDecisionsLeaveTheClient_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<LinkPolicy::Navigation>("kind");
    QTest::addColumn<LinkPolicy::Decision>("decision");

    QTest::newRow("other host") << "http://www.example/" << LinkPolicy::LinkClick
                                << LinkPolicy::Browser;
    QTest::newRow("own pop-up") << "http://app.example:9998/p" << LinkPolicy::NewWindow
                                << LinkPolicy::OwnWindow;
    QTest::newRow("refused file") << "file:///etc/passwd" << LinkPolicy::LinkClick
                                  << LinkPolicy::Refuse;
}

void tst_Browsing::onlyBrowserDecisionsLeaveTheClient()
{
    QFETCH(QString, target);
    QFETCH(LinkPolicy::Navigation, kind);
    QFETCH(LinkPolicy::Decision, decision);

    // Only the Browser decision may hand the URL on; OwnWindow and Refuse must leave
    // browser.opened empty.
    QCOMPARE(browsing.route(QUrl(target), kind), decision);
    const QList<QUrl> expected =
        decision == LinkPolicy::Browser ? QList<QUrl>{QUrl(target)} : QList<QUrl>{};
    QCOMPARE(browser.opened, expected);
}

void tst_Browsing::notificationsOnlyForTheAppOrigin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("own origin") << "http://app.example:9998" << true;
    // The host matches without regard to case, as URL hosts do.
    QTest::newRow("own origin, host in capitals") << "http://APP.example:9998" << true;
    QTest::newRow("other port") << "http://app.example:8080" << false;
    // The port must match exactly: a missing port means the scheme's default, not 9998.
    QTest::newRow("default port") << "http://app.example" << false;
    QTest::newRow("https") << "https://app.example:9998" << false;
    QTest::newRow("other host") << "http://www.example:9998" << false;
    // An empty URL has no origin and is refused.
    QTest::newRow("no origin") << "" << false;
}

void tst_Browsing::notificationsOnlyForTheAppOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    QCOMPARE(browsing.allowsNotifications(QUrl(origin)), allowed);
}

void tst_Browsing::notificationWithoutTrayIsDropped()
{
    // On a platform with a tray the notification could be shown, so the case tested here cannot
    // occur there.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this platform has a tray");
    int balloons = 0;
    QMetaObject::Connection counting =
        connect(&browsing, &Browsing::balloonRequested, this, [&] { ++balloons; });
    bool clicked = false;
    // notify returns false when nothing is shown, and the click callback must not run either.
    QVERIFY(!browsing.notify("Order", "Ready", [&] { clicked = true; }));
    disconnect(counting);
    QCOMPARE(balloons, 0);
    QVERIFY(!clicked);
}

void tst_Browsing::savedDownloadBalloonOpensItsFolder()
{
    QTemporaryDir folder;
    browsing.downloads()->setDirectory(folder.path());
    QString title, text;
    std::function<void()> click;
    QMetaObject::Connection recording =
        connect(&browsing, &Browsing::balloonRequested, this,
                [&](const QString &t, const QString &x, const std::function<void()> &c) {
                    title = t;
                    text = x;
                    click = c;
                });
    // reservePath hands out a path in the chosen folder; the test writes the file there itself
    // before finish reports it saved.
    const QString path = browsing.downloads()->reservePath("报告.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    browsing.downloads()->finish(path, true);
    disconnect(recording);

    QCOMPARE(title, QString("下载完成"));
    QCOMPARE(text, QString("报告.pdf"));
    // Nothing is opened until the balloon is clicked.
    QVERIFY(browser.opened.isEmpty());
    // Invoking the stored callback opens the download's folder, not the file, through the URL
    // handler.
    click();
    QCOMPARE(browser.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

void tst_Browsing::failedDownloadIsReported()
{
    QTemporaryDir folder;
    browsing.downloads()->setDirectory(folder.path());
    QSignalSpy failed(&browsing, &Browsing::downloadFailed);
    // Failing without the file ever being created still reports the file name, not the full path.
    browsing.downloads()->finish(browsing.downloads()->reservePath("a.csv"), false);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QString("a.csv"));
}

QTEST_MAIN(tst_Browsing)
#include "tst_browsing.moc"
