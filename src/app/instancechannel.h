#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// The line between the running instance and a later start of the client: the later start asks
// the running one to show its main window, over a local socket that lives beside the
// single-instance lock, and waits for its answer.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(QObject *parent = nullptr);

    // Serves show requests at path. Only the guard's holder calls this, so a socket found there
    // was left by an instance that was killed and is replaced. False, with the reason in
    // errorString(), when the server cannot be set up.
    bool listen(const QString &path);
    QString errorString() const { return server.errorString(); }

    // Asks the instance serving at path to show its main window and waits for it to answer:
    // true once it has taken the request, false when there is no answer within timeoutMs. An
    // instance that has just taken the guard and is not listening yet is tried again until then.
    static bool requestShow(const QString &path, int timeoutMs);

signals:
    // A later start asks for the main window; it has had its answer by then.
    void showRequested();

private:
    void serve(QLocalSocket *peer);

    QLocalServer server;
};
