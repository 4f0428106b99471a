#pragma once

#include <QAuthenticator>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// The proxy signal's argument crosses threads when a download's manager asks.
Q_DECLARE_METATYPE(QAuthenticator *)

// The user names and passwords that proxies ask for, kept in memory for this run only and
// never written anywhere. The user is asked once per proxy; again only when the proxy turns
// the answer down. After the user declines, requests to that proxy go unanswered for the
// rest of the run instead of asking once more for every request of the page.
class ProxyCredentials : public QObject
{
    Q_OBJECT

public:
    // Asks the user about the proxy host, user being the last name tried, and returns once the
    // question is closed. The answer comes through settle, as soon as the user gives it.
    using Asker = std::function<void(const QString &proxy, const QString &user)>;

    static ProxyCredentials &instance();

    void setAsker(Asker asker) { ask = std::move(asker); }

    // Fills in the authenticator for one request of consumer (a network manager or a page's
    // engine) to the proxy, named by its host as the page's engine names it too; false when it
    // is left empty, which makes the request fail. A consumer that asks again was turned down,
    // unless it names the request: then only a second question about the same request was.
    bool answer(const QString &proxy, QAuthenticator *authenticator, const QObject *consumer,
                const QString &request = QString());

    // Answers the proxy requests of a network manager, also of one that lives on another
    // thread, which waits for the answer. Called on the manager's thread.
    void watch(QNetworkAccessManager *manager);

    // Forgets every answer; for tests.
    void forget();

public slots:
    // The user's answer to the open question about proxy.
    void settle(const QString &proxy, bool answered, const QString &user, const QString &password);

signals:
    void settled(const QString &proxy);

private:
    ProxyCredentials();
    static void sendAsUtf8(QAuthenticator *authenticator);

    struct Entry {
        QString user;
        QString password;
        bool declined = false;
        // Those who were given the current answer, with the request they asked about: asking
        // again means it was turned down.
        QSet<QPair<const QObject *, QString>> given;
    };

    Asker ask;
    QHash<QString, Entry> entries;
    QSet<QString> asking;
};
