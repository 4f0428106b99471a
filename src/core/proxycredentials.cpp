#include "core/proxycredentials.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

ProxyCredentials &ProxyCredentials::instance()
{
    static ProxyCredentials credentials;
    return credentials;
}

void ProxyCredentials::answer(const QString &proxy, QAuthenticator *authenticator,
                              const QObject *consumer)
{
    // Several requests may meet the proxy at once; while the user is being asked for one, the
    // others wait for that answer instead of asking again. The answer is settled from the
    // question's own event loop, so that a wait nested inside it ends first.
    const bool waited = asking.contains(proxy);
    if (waited) {
        QEventLoop loop;
        connect(this, &ProxyCredentials::settled, &loop, [&](const QString &which) {
            if (which == proxy)
                loop.quit();
        });
        loop.exec();
    }

    Entry &entry = entries[proxy];
    if (entry.declined)
        return;
    const bool turnedDown = !waited && entry.given.contains(consumer);
    if (entry.user.isEmpty() || turnedDown) {
        asking.insert(proxy);
        if (ask)
            ask(proxy, entry.user);
        // Closed without an answer.
        settle(proxy, false, QString(), QString());
    }

    Entry &current = entries[proxy];
    if (current.declined)
        return;
    current.given.insert(consumer);
    authenticator->setUser(current.user);
    authenticator->setPassword(current.password);
}

void ProxyCredentials::settle(const QString &proxy, bool answered, const QString &user,
                              const QString &password)
{
    if (!asking.remove(proxy))
        return;
    Entry &entry = entries[proxy];
    entry.given.clear();
    entry.declined = !answered;
    entry.user = answered ? user : QString();
    entry.password = answered ? password : QString();
    emit settled(proxy);
}

void ProxyCredentials::watch(QNetworkAccessManager *manager)
{
    connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this, manager](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                answer(proxy.hostName(), authenticator, manager);
            });
}

void ProxyCredentials::forget()
{
    entries.clear();
    asking.clear();
}
