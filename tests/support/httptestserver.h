#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests: each request is handed to a handler that
// answers through a Response, which can also stall, cut or reset the connection on purpose.
// Given a certificate it speaks HTTPS instead.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    class Response
    {
    public:
        explicit Response(QTcpSocket *socket) : socket(socket) {}
        // A complete reply with Content-Length, Connection: close.
        void send(int status, const QByteArray &body, const QByteArray &contentType = "text/plain",
                  const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
        // The status line and headers only; the body follows through write().
        void sendHead(int status, qint64 contentLength,
                      const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
        void write(const QByteArray &bytes);
        void close(); // orderly close after what was written
        void reset(); // connection reset
        bool alive() const { return !socket.isNull(); }
        QTcpSocket *connection() const { return socket; }

    private:
        QPointer<QTcpSocket> socket;
    };

    using Handler = std::function<void(const Request &, Response &)>;

    explicit HttpTestServer(QObject *parent = nullptr);
    bool listen();
    // HTTPS with this PEM certificate and key; false when they cannot be read.
    bool listenTls(const QString &certificateFile, const QString &keyFile);
    quint16 port() const { return server.serverPort(); }
    // The address of pathAndQuery on this server, reached by the given host name.
    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const;

    // Connections accepted so far, whether or not a request came over them.
    int connections() const { return server.accepted; }

    void setHandler(Handler h) { handler = std::move(h); }

    // Every request target seen, in order of arrival.
    QList<QByteArray> requests() const { return seen; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    // Declared before the server, so they outlive the connections it deletes as it goes:
    // a closing connection still removes its buffer.
    Handler handler;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<QByteArray> seen;

    class Listener : public QTcpServer
    {
    public:
        QSslCertificate certificate; // null: plain HTTP
        QSslKey key;
        int accepted = 0;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };
    Listener server;
};
