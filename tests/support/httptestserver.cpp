/*
 * The server accepts connections, over TLS when a certificate was loaded, and buffers each
 * socket's bytes until the header block ends. It then parses method, target and headers into a
 * Request and passes it with a Response to the handler. Response writes through a QPointer, so it
 * goes quiet once the socket is deleted. Every reply asks for Connection: close, so each
 * connection carries one request.
 */
#include "support/httptestserver.h"

#include <QFile>
#include <QSslSocket>

namespace
{
// A status code not listed here gets a generic phrase, and clients read only the number.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

void HttpTestServer::Response::send(int status, const QByteArray &body,
                                    const QByteArray &contentType,
                                    const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    // Content-Type goes after the caller's extra headers.
    auto headers = extraHeaders;
    headers.append({"Content-Type", contentType});
    sendHead(status, body.size(), headers);
    write(body);
    close();
}

void HttpTestServer::Response::sendHead(int status, qint64 contentLength,
                                        const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // A negative length leaves out Content-Length, so the body ends when the connection closes.
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    for (const auto &h : extraHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    write(head);
}

void HttpTestServer::Response::write(const QByteArray &bytes)
{
    // The socket is deleted on disconnect, and the QPointer then reads null, so a write after the
    // peer left is dropped.
    if (socket) {
        socket->write(bytes);
        socket->flush();
    }
}

void HttpTestServer::Response::close()
{
    if (socket)
        socket->disconnectFromHost();
}

void HttpTestServer::Response::reset()
{
    if (socket) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // abort drops the connection at once and discards unsent data, unlike close().
        socket->abort();
    }
}

HttpTestServer::HttpTestServer(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
}

bool HttpTestServer::listen()
{
    // Port 0 lets the system choose a free port, which port() reads back.
    return server.listen(QHostAddress::LocalHost, 0);
}

bool HttpTestServer::listenTls(const QString &certificateFile, const QString &keyFile)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    server.certificate = QSslCertificate(&certificate, QSsl::Pem);
    // The key is parsed as an elliptic-curve PEM key, so another key type comes out null and
    // listenTls returns false.
    server.key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
    return !server.certificate.isNull() && !server.key.isNull() && listen();
}

QUrl HttpTestServer::url(const QString &pathAndQuery, const QString &host) const
{
    // The scheme depends only on whether a certificate was loaded.
    const QString scheme = server.certificate.isNull() ? "http" : "https";
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port()).arg(pathAndQuery));
}

void HttpTestServer::Listener::incomingConnection(qintptr descriptor)
{
    // The count rises before any handshake, so it includes connections that later fail or never
    // send a request.
    ++accepted;
    if (certificate.isNull()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The socket is queued before the handshake starts, and readyRead fires only for decrypted
    // data.
    addPendingConnection(socket);
    socket->startServerEncryption();
}

void HttpTestServer::onConnection()
{
    // One newConnection signal can stand for several queued sockets, so the loop drains them all.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer entry goes when the socket is destroyed, keyed by its pointer value.
        connect(socket, &QObject::destroyed, this, [this, socket] { buffers.remove(socket); });
    }
}

void HttpTestServer::onReadable(QTcpSocket *socket)
{
    // Bytes accumulate per socket across reads until the blank line that ends the headers arrives.
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // The buffer is cleared after parsing, so any request body is discarded.
    buffer.clear();

    Request request;
    // A request line like "GET /a?b HTTP/1.1" gives method GET and target /a?b, and trimmed()
    // strips the trailing \r.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // A repeated header keeps only its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // The target is recorded before the handler runs, even if the handler never answers.
    seen.append(request.target);

    Response response(socket);
    if (handler)
        handler(request, response);
    else
        response.send(404, "no handler");
}
