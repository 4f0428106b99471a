#include "support/httptestserver.h"
#include "support/scratchdir.h"
#include "web/browsing.h"
#include "web/webpage.h"

#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>

// Whatever way the web application's page tries to leave the web (a script setting its
// address, a redirect of the server), it never shows itself as a local file, inline data, the
// client's own resources or one of the engine's pages; other web addresses it reaches as before.
class tst_PageNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyWebAddressesReachTheTopLevel_data();
    void onlyWebAddressesReachTheTopLevel();

private:
    HttpTestServer server;
    ScratchDir storage;
    QScopedPointer<Browsing> browsing;
};

namespace
{
// How long an engine may take to load or decide, on a busy machine.
constexpr int Patience = 30000;
// How long an engine takes at most to go ahead with a navigation a script started.
constexpr int EngineDecidesMs = 3000;

} // namespace

void tst_PageNavigation::initTestCase()
{
    QVERIFY(storage.isValid());
    WebPage::setUpStorage(this, storage.path());
    QVERIFY(server.listen());
    browsing.reset(new Browsing(server.url("/start")));
    server.setHandler([](const HttpTestServer::Request &request,
                         HttpTestServer::Response &response) {
        const QByteArray redirect = "/redirect?to=";
        if (request.target.startsWith(redirect))
            response.send(302, "", "text/plain",
                          {{"Location",
                            QByteArray::fromPercentEncoding(request.target.mid(redirect.size()))}});
        else
            response.send(200, "<title>" + request.target + "</title><p>" + request.target,
                          "text/html");
    });
}

void tst_PageNavigation::onlyWebAddressesReachTheTopLevel_data()
{
    QTest::addColumn<bool>("redirect");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("arrives");

    // PORT stands for the test server's port.
    const struct {
        const char *what;
        const char *target;
        bool arrives;
    } targets[] = {
        {"data", "data:text/html,<title>data</title><p>inline", false},
        {"qrc", "qrc:/sheet/style.txt", false},
        {"file", "file:///etc/hostname", false},
        {"view-source", "view-source:http://127.0.0.1:PORT/start", false},
        {"engine page", "chrome://version/", false},
        {"about page", "about:version", false},
        {"own host", "http://127.0.0.1:PORT/landed", true},
        {"other host", "http://localhost:PORT/landed", true},
    };
    for (const bool redirect : {false, true}) {
        for (const auto &t : targets) {
            QTest::addRow("%s, %s", redirect ? "redirect" : "script", t.what)
                << redirect << QString::fromUtf8(t.target) << t.arrives;
        }
    }
}

void tst_PageNavigation::onlyWebAddressesReachTheTopLevel()
{
    QFETCH(bool, redirect);
    QFETCH(QString, target);
    QFETCH(bool, arrives);
    target.replace("PORT", QString::number(server.port()));
    const QUrl goal(target);

    QWidget holder;
    holder.resize(400, 300);
    WebPage *page = WebPage::create(&holder);
    page->resize(holder.size());
    holder.show();
    QSignalSpy loaded(page, &WebPage::loadFinished);
    page->load(server.url("/start"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), Patience);
    QVERIFY(loaded.last().at(0).toBool());

    QList<QUrl> shown;
    connect(page, &WebPage::urlChanged, [&shown](const QUrl &url) { shown << url; });
    QSignalSpy refused(browsing.data(), &Browsing::navigationRefused);
    const QUrl address =
        redirect ? server.url("/redirect?to=" + QUrl::toPercentEncoding(target)) : goal;
    page->runJavaScript(
        QStringLiteral("location.href = '%1';").arg(address.toString(QUrl::FullyEncoded)));

    if (arrives) {
        QTRY_COMPARE_WITH_TIMEOUT(page->url(), goal, Patience);
        QVERIFY(refused.isEmpty());
        return;
    }
    const auto landed = [&] {
        for (const QUrl &url : qAsConst(shown)) {
            if (url.matches(goal, QUrl::StripTrailingSlash))
                return true;
        }
        return false;
    };
    // The client's policy tells when it refuses; an engine that refuses on its own (QtWebKit
    // lets no web page reach a local scheme) says nothing, and has long decided by the end of
    // this wait.
    static_cast<void>(
        QTest::qWaitFor([&] { return !refused.isEmpty() || landed(); }, EngineDecidesMs));
    QVERIFY2(!landed(), qPrintable("the page showed " + page->url().toString()));
    if (!refused.isEmpty())
        QCOMPARE(refused.first().at(0).toUrl(), goal);
    // The page is still there, and goes where the client takes it.
    page->load(server.url("/after"));
    QTRY_COMPARE_WITH_TIMEOUT(page->url(), server.url("/after"), Patience);
    QVERIFY2(!landed(), qPrintable("the page showed " + goal.toString()));
}

QTEST_MAIN(tst_PageNavigation)
#include "tst_pagenavigation.moc"
