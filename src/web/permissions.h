#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QUrl>

#include <functional>

class QWidget;
class SiteMemory;

// What a page may use beyond showing itself: camera, microphone, location, reading the
// clipboard. The web application's own origin gets asked for each once, in the client's own
// question, and the answer is kept for that origin and feature until the user clears the
// answers from the tray; every other origin is refused without a question. A question nobody
// answers counts as refused after a minute, so a page never waits for ever.
class Permissions : public QObject
{
    Q_OBJECT

public:
    enum Feature { Camera, Microphone, CameraAndMicrophone, Location, ClipboardRead };

    // Asks the user the question over window and returns whether they allowed it; refuses on
    // its own after timeoutMs.
    using Asker = std::function<bool(QWidget *window, const QString &question, int timeoutMs)>;

    Permissions(const QUrl &appUrl, SiteMemory *memory, QObject *parent = nullptr);

    // The question for a host: "允许 HOST 使用摄像头？" and the like.
    static QString question(const QString &host, Feature feature);
    // Whether two addresses share scheme, host and port (the default one when none is given).
    static bool sameOrigin(const QUrl &a, const QUrl &b);

    // The answer for origin, asked now if it has to be, modally over window. A request made
    // while a question is open is refused, as the user cannot answer two at once.
    bool decide(QWidget *window, const QUrl &origin, Feature feature);
    // The same from the event loop, one question after the other; done gets the answer.
    void request(QWidget *window, const QUrl &origin, Feature feature,
                 const std::function<void(bool)> &done);

    // Forgets every answer kept.
    void forgetAnswers();

    // Who asks the user: the client's permission dialog unless a test puts itself there.
    void setAsker(const Asker &asker) { ask = asker; }
    // How long a question waits for its answer: a minute unless a test shortens it.
    void setAnswerTime(int ms) { answerMs = ms; }

private:
    struct Pending {
        QPointer<QWidget> window;
        QUrl origin;
        Feature feature;
        std::function<void(bool)> done;
    };

    void next();

    QUrl app;
    SiteMemory *memory;
    Asker ask;
    int answerMs = 60000;
    bool asking = false;
    QQueue<Pending> pending;
};
