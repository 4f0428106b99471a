/*
 * A running instance serves a local socket where a later start sends one show line and waits for
 * one answer line. The serving side checks each peer's line, answers, disconnects and only then
 * emits showRequested. The asking side retries until a single deadline runs out.
 */
#include "app/instancechannel.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace
{
const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray ShowAnswer = QByteArrayLiteral("shown\n");
} // namespace

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent)
{
    // Loops so that every peer waiting when the signal arrives is served.
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server.nextPendingConnection())
            serve(peer);
    });
}

bool InstanceChannel::listen(const QString &path)
{
    // UserAccessOption limits the socket to the current user. removeServer clears a file left by a
    // killed instance, which would otherwise make listen fail.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    return server.listen(path);
}

void InstanceChannel::serve(QLocalSocket *peer)
{
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine()) {
            // Nothing but the one short request is expected.
            if (peer->bytesAvailable() > ShowRequest.size())
                peer->abort();
            return;
        }
        // Any other line, a longer one included, fails the comparison and the peer is cut off.
        if (peer->readLine(ShowRequest.size() + 1) != ShowRequest) {
            peer->abort();
            return;
        }
        // Answered before the window is shown: the later start waits only for its request to
        // be taken, not for a window composited by the web engine to be drawn.
        peer->write(ShowAnswer);
        peer->flush();
        peer->disconnectFromServer();
        emit showRequested();
    });
}

bool InstanceChannel::requestShow(const QString &path, int timeoutMs)
{
    // One deadline covers connecting, writing and reading, so the whole exchange stays within
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(ShowAnswer.size() + 1) == ShowAnswer;
}
