#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QAuthenticator;
class QNetworkAccessManager;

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

    // Fills in the authenticator for one request of consumer (a network manager or a page) to
    // the proxy, named by its host as the page's engine names it too. Leaving it empty makes
    // the request fail.
    void answer(const QString &proxy, QAuthenticator *authenticator, const QObject *consumer);

    // Answers the proxy requests of a network manager.
    void watch(QNetworkAccessManager *manager);

    // Forgets every answer; for tests.
    void forget();

public slots:
    // The user's answer to the open question about proxy.
    void settle(const QString &proxy, bool answered, const QString &user, const QString &password);

signals:
    void settled(const QString &proxy);

private:
    struct Entry {
        QString user;
        QString password;
        bool declined = false;
        // Those who were given the current answer: asking again means it was turned down.
        QSet<const QObject *> given;
    };

    Asker ask;
    QHash<QString, Entry> entries;
    QSet<QString> asking;
};
