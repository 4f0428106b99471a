#include "core/platform.h"
#include "core/proxycredentials.h"
#include "support/httptestserver.h"
#include "support/passwordproxy.h"
#include "web/webpage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

// The page behind a proxy that wants a password, on the build's engine: the test server plays
// the proxy, and the user's answer serves the page and the client's own requests alike.
class tst_PageProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneAnswerServesPageAndClient();
    void nameOutsideAsciiReachesTheProxy();

private:
    HttpTestServer proxy;
    QTemporaryDir storage;
    QWidget owner;
    QStringList answers;   // what the user gives next: "user:password"
    QStringList questions; // the proxy and prefilled user name of each question
};

void tst_PageProxy::initTestCase()
{
    QVERIFY(proxy.listen());
    playPasswordProxy(proxy,
                      "<html><head><title>through the proxy</title></head><body>in</body></html>",
                      "text/html");
    // Before the engine reads its proxy settings, which it does once.
    qputenv("http_proxy", proxy.url("/").toEncoded());
    qunsetenv("no_proxy");
    Platform::useSystemProxy();
    WebPage::setUpStorage(&owner, storage.path());
    ProxyCredentials::instance().setAsker([this](const QString &host, const QString &user) {
        questions << host + ' ' + user;
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        ProxyCredentials::instance().settle(host, !answer.isEmpty(), answer.section(':', 0, 0),
                                            answer.section(':', 1));
    });
}

void tst_PageProxy::cleanupTestCase()
{
    ProxyCredentials::instance().setAsker({});
    qunsetenv("http_proxy");
}

void tst_PageProxy::oneAnswerServesPageAndClient()
{
    // A wrong password first: the proxy turns it down and the user is asked again, with the
    // name kept; the right one then serves everything else of the run.
    answers = QStringList{"alice:guess", "alice:secret"};
    WebPage *page = WebPage::create(&owner);
    QSignalSpy finished(page, &WebPage::loadFinished);
    page->load(QUrl("http://app.tarnix.invalid/"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), true);
    // WebKitGTK passes a title on with the page's next rendering, which may come after the end
    // of the load.
    QTRY_COMPARE(page->title(), QString("through the proxy"));
    QCOMPARE(questions, (QStringList{"127.0.0.1 ", "127.0.0.1 alice"}));
    // Absolute addresses: the page went to the proxy, not to the host.
    QVERIFY(proxy.requests().contains("http://app.tarnix.invalid/"));

    QNetworkAccessManager version;
    ProxyCredentials::instance().watch(&version);
    QNetworkReply *reply = version.get(QNetworkRequest(QUrl("http://api.tarnix.invalid/services")));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;

    // A second page of the run, as a retried one, is not asked about either.
    WebPage *again = WebPage::create(&owner);
    QSignalSpy againFinished(again, &WebPage::loadFinished);
    again->load(QUrl("http://app.tarnix.invalid/again"));
    QVERIFY(againFinished.wait(60000));
    QTRY_COMPARE(again->title(), QString("through the proxy"));
    QCOMPARE(questions.size(), 2);
    delete again;
    delete page;
}

void tst_PageProxy::nameOutsideAsciiReachesTheProxy()
{
    // Sent as UTF-8 by every engine, as a browser sends it. The engine first tries the name
    // it has, which this address does not take, and the user then gives another one.
    questions.clear();
    answers = QStringList{"张伟:密码"};
    QScopedPointer<WebPage> page(WebPage::create(&owner));
    QSignalSpy finished(page.data(), &WebPage::loadFinished);
    page->load(QUrl("http://app.tarnix.invalid/utf8"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), true);
    QTRY_COMPARE(page->title(), QString("through the proxy"));
    QCOMPARE(questions, QStringList{"127.0.0.1 alice"});
}

QTEST_MAIN(tst_PageProxy)
#include "tst_pageproxy.moc"
