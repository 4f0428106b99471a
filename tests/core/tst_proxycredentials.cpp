#include "core/platform.h"
#include "core/proxycredentials.h"
#include "dialogs/proxyauthdialog.h"
#include "support/httptestserver.h"
#include "support/passwordproxy.h"

#include <QApplication>
#include <QAuthenticator>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QThread>
#include <QtTest>

// The client's requests through a real HTTP proxy that wants a password: the test server
// plays the proxy, and the user answers the client's own proxy dialog.
class tst_ProxyCredentials : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void userIsAskedOncePerRun_data();
    void userIsAskedOncePerRun();
    void requestsAtOnceShareOneQuestion();
    void engineRequestsShareOneAnswer_data();
    void engineRequestsShareOneAnswer();
    void managerOnAnotherThreadIsAnsweredFromTheGuiThread();

private:
    // Sends a GET through the manager and waits for its end; the HTTP status, or 0 on an error.
    int fetch(QNetworkAccessManager &manager, const QString &url);

    HttpTestServer proxy;
    QWidget owner;
    ProxyAuthDialog *dialog = nullptr;
    QStringList answers;   // what the user types next: "user:password", or "cancel"
    QStringList questions; // the proxy and prefilled user name of each time the dialog showed
    int authRequests = 0;  // the managers' questions about the proxy
    int answerAfter = 0;
    QThread *askedOn = nullptr; // the thread the last question was asked on
};

namespace
{
// Types text into field: keys for ASCII, and for anything else what an input method commits.
void type(QLineEdit *field, const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(field, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}
} // namespace

void tst_ProxyCredentials::initTestCase()
{
    QVERIFY(proxy.listen());
    playPasswordProxy(proxy, "through the proxy");
    qputenv("http_proxy", proxy.url("/").toEncoded());
    qunsetenv("no_proxy");
    Platform::useSystemProxy();

    dialog = new ProxyAuthDialog(&owner);
    connect(dialog, &ProxyAuthDialog::answered, &ProxyCredentials::instance(),
            &ProxyCredentials::settle);
    ProxyCredentials::instance().setAsker([this](const QString &host, const QString &name) {
        askedOn = QThread::currentThread();
        // The user answers only once every manager that is to meet the proxy has asked. Each
        // look is an event of its own, as a person's keys are: the innermost event loop,
        // whichever that is, gets it.
        auto *user = new QTimer(dialog);
        connect(user, &QTimer::timeout, dialog, [this, host, user] {
            if (authRequests < answerAfter)
                return;
            user->deleteLater();
            auto *userField = dialog->findChild<QLineEdit *>("proxy_user");
            questions << host + ' ' + userField->text();
            const QString answer = answers.isEmpty() ? "cancel" : answers.takeFirst();
            if (answer == "cancel") {
                QTest::mouseClick(dialog->findChild<QPushButton *>("update_cancel"),
                                  Qt::LeftButton);
                return;
            }
            userField->clear();
            type(userField, answer.section(':', 0, 0));
            auto *passwordField = dialog->findChild<QLineEdit *>("proxy_password");
            type(passwordField, answer.section(':', 1));
            QTest::keyClick(passwordField, Qt::Key_Return);
        });
        user->start(10);
        dialog->ask(host, name);
    });
}

void tst_ProxyCredentials::init()
{
    ProxyCredentials::instance().forget();
    answers.clear();
    questions.clear();
    authRequests = 0;
    answerAfter = 0;
}

void tst_ProxyCredentials::cleanupTestCase()
{
    ProxyCredentials::instance().setAsker({});
    qunsetenv("http_proxy");
}

int tst_ProxyCredentials::fetch(QNetworkAccessManager &manager, const QString &url)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(10000))
        return -1;
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError
               ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
               : 0;
}

void tst_ProxyCredentials::userIsAskedOncePerRun_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("statuses"); // of a request from each of two managers
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("right at once, shared by both managers")
        << QStringList{"alice:secret"} << QList<int>{200, 200} << QStringList{"127.0.0.1 "};
    QTest::newRow("wrong password, asked again with the name kept")
        << QStringList{"alice:guess", "alice:secret"} << QList<int>{200, 200}
        << QStringList{"127.0.0.1 ", "127.0.0.1 alice"};
    QTest::newRow("a name and password outside ASCII")
        << QStringList{"张伟:密码"} << QList<int>{200, 200} << QStringList{"127.0.0.1 "};
    QTest::newRow("declined: never asked again this run")
        << QStringList{"cancel"} << QList<int>{0, 0} << QStringList{"127.0.0.1 "};
}

void tst_ProxyCredentials::userIsAskedOncePerRun()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, statuses);
    QFETCH(QStringList, asked);

    answers = typed;
    const int before = proxy.requests().size();
    QNetworkAccessManager version, download;
    ProxyCredentials::instance().watch(&version);
    ProxyCredentials::instance().watch(&download);

    QCOMPARE(fetch(version, "http://api.tarnix.invalid/services"), statuses.at(0));
    QCOMPARE(fetch(download, "http://api.tarnix.invalid/download/setup.sh"), statuses.at(1));
    QCOMPARE(questions, asked);
    // Absolute addresses: the requests went to the proxy, not to the host.
    QVERIFY(proxy.requests().size() > before);
    QCOMPARE(proxy.requests().at(before), QByteArray("http://api.tarnix.invalid/services"));
    // The dialog keeps no password once answered.
    QVERIFY(dialog->findChild<QLineEdit *>("proxy_password")->text().isEmpty());
}

void tst_ProxyCredentials::requestsAtOnceShareOneQuestion()
{
    // As at start-up, when the page and the version check both meet the proxy.
    answers = QStringList{"alice:secret"};
    QNetworkAccessManager page, version;
    for (QNetworkAccessManager *manager : {&page, &version}) {
        connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
                [this] { ++authRequests; });
        ProxyCredentials::instance().watch(manager);
    }
    answerAfter = 2;
    QList<QNetworkReply *> replies;
    for (int i = 0; i < 3; ++i) {
        const QString url = QStringLiteral("http://app.tarnix.invalid/%1").arg(i);
        replies << page.get(QNetworkRequest(QUrl(url))) << version.get(QNetworkRequest(QUrl(url)));
    }
    for (QNetworkReply *reply : replies) {
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
    QCOMPARE(questions, QStringList{"127.0.0.1 "});
}

void tst_ProxyCredentials::engineRequestsShareOneAnswer_data()
{
    // A page's engine keeps the answer it was given for all its requests, and asks about a
    // request again only when the proxy turned the answer down.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("requests"); // what the engine asks about, in turn
    QTest::addColumn<QStringList>("given");    // "user:password" for each, empty when none
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("every request of the engine, one question")
        << QStringList{"alice:secret"} << QStringList{"/a", "/b", "/c"}
        << QStringList{"alice:secret", "alice:secret", "alice:secret"}
        << QStringList{"proxy.corp "};
    QTest::newRow("the same request again: turned down, asked again")
        << QStringList{"alice:guess", "alice:secret"} << QStringList{"/a", "/b", "/a", "/b"}
        << QStringList{"alice:guess", "alice:guess", "alice:secret", "alice:secret"}
        << QStringList{"proxy.corp ", "proxy.corp alice"};
    QTest::newRow("declined: every request fails unasked")
        << QStringList{"cancel"} << QStringList{"/a", "/b", "/a"} << QStringList{"", "", ""}
        << QStringList{"proxy.corp "};
}

void tst_ProxyCredentials::engineRequestsShareOneAnswer()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, given);
    QFETCH(QStringList, asked);

    answers = typed;
    QObject engine;
    QStringList results;
    for (const QString &request : requests) {
        QAuthenticator authenticator;
        const bool answered = ProxyCredentials::instance().answer(
            "proxy.corp", &authenticator, &engine, "http://app.tarnix.invalid" + request);
        QCOMPARE(answered, !authenticator.user().isEmpty());
        results << (answered ? authenticator.user() + ':' + authenticator.password() : QString());
    }
    QCOMPARE(results, given);
    QCOMPARE(questions, asked);
}

void tst_ProxyCredentials::managerOnAnotherThreadIsAnsweredFromTheGuiThread()
{
    // As the installer download's manager, which lives on a thread of its own: that thread
    // waits while the user is asked on the GUI thread, and its request goes on with the answer.
    answers = QStringList{"alice:secret"};
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    thread.start();
    QAtomicInt status = -1;
    QMetaObject::invokeMethod(
        &worker,
        [&worker, &status] {
            auto *manager = new QNetworkAccessManager(&worker);
            ProxyCredentials::instance().watch(manager);
            QNetworkReply *reply =
                manager->get(QNetworkRequest(QUrl("http://api.tarnix.invalid/download/setup.sh")));
            connect(reply, &QNetworkReply::finished, [reply, &status] {
                status = reply->error() == QNetworkReply::NoError
                             ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                             : 0;
            });
        },
        Qt::QueuedConnection);

    QTRY_VERIFY_WITH_TIMEOUT(status.loadRelaxed() != -1, 10000);
    QMetaObject::invokeMethod(
        &worker, [&worker] { qDeleteAll(worker.children()); }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(10000));
    QCOMPARE(status.loadRelaxed(), 200);
    QCOMPARE(questions, QStringList{"127.0.0.1 "});
    QCOMPARE(askedOn, qApp->thread());
}

QTEST_MAIN(tst_ProxyCredentials)
#include "tst_proxycredentials.moc"
