#include "core/proxycredentials.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

ProxyCredentials &ProxyCredentials::instance()
{
    static ProxyCredentials credentials;
    return credentials;
}

ProxyCredentials::ProxyCredentials()
{
    // The user is asked on the GUI thread, whichever thread first needed an answer.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    qRegisterMetaType<QNetworkProxy>();
    qRegisterMetaType<QAuthenticator *>();
}

bool ProxyCredentials::answer(const QString &proxy, QAuthenticator *authenticator,
                              const QObject *consumer, const QString &request)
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

    const QPair<const QObject *, QString> asker(consumer, request);
    Entry &entry = entries[proxy];
    if (entry.declined)
        return false;
    const bool turnedDown = !waited && entry.given.contains(asker);
    if (entry.user.isEmpty() || turnedDown) {
        asking.insert(proxy);
        if (ask)
            ask(proxy, entry.user);
        // Closed without an answer.
        settle(proxy, false, QString(), QString());
    }

    Entry &current = entries[proxy];
    if (current.declined)
        return false;
    current.given.insert(asker);
    authenticator->setUser(current.user);
    authenticator->setPassword(current.password);
    return true;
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

void ProxyCredentials::sendAsUtf8(QAuthenticator *authenticator)
{
    // Qt's own network sends the name and password of Basic and Digest as Latin-1, and turns
    // whatever is outside it into "?": a name like "张伟" could never log in. Proxies expect
    // UTF-8, as browsers send it, so Qt is handed the UTF-8 bytes as Latin-1 characters. NTLM,
    // which has no realm, encodes names itself and is left alone.
    if (!authenticator->options().contains(QStringLiteral("realm")))
        return;
    authenticator->setUser(QString::fromLatin1(authenticator->user().toUtf8()));
    authenticator->setPassword(QString::fromLatin1(authenticator->password().toUtf8()));
}

void ProxyCredentials::watch(QNetworkAccessManager *manager)
{
    // A manager on another thread waits there while the answer is found on this object's
    // thread: the authenticator must be filled in before the signal returns.
    const Qt::ConnectionType type =
        manager->thread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    connect(
        manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
        [this, manager](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
            if (answer(proxy.hostName(), authenticator, manager))
                sendAsUtf8(authenticator);
        },
        type);
}

void ProxyCredentials::forget()
{
    entries.clear();
    asking.clear();
}
