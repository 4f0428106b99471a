#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class InstallerCheck;
class InstallerFile;

// One installer download, run on a thread of its own so that neither the transfer nor the
// writes wait for the GUI thread: the network manager, the file and the check all live there.
// A transfer that breaks after data has arrived asks for the rest of the same file (Range and
// If-Range) a few times, with a short pause between; a server whose file has changed answers
// with the whole new file, which then starts over from its first byte, never spliced.
// The owner talks to it only through queued calls and hears back through its signals.
class InstallerDownload : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        Started,    // complete, checked, under the installer's name, and running
        NotStarted, // complete, checked and under the installer's name, but it did not start
        Failed,     // broken for good, an error answer, or not written
        TimedOut,   // no data within the first-data limit
        Refused,    // redirected to an address installers may not come from
        Rejected,   // complete, but the final check refused it
    };
    Q_ENUM(Outcome)

    // How often a broken transfer is resumed before the download fails.
    static constexpr int MaxResumes = 3;

    explicit InstallerDownload(QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Starts download number id of url into file, checked at the end by check; both are handed
    // over. A complete, checked file is started as installerPath, from this thread: a GUI
    // thread still busy with the page behind the dialog would keep the installer waiting.
    // On the download's own thread.
    void start(int id, const QUrl &url, InstallerFile *file, InstallerCheck *check,
               const QString &installerPath, int firstDataTimeoutMs);
    // Drops the running download and its file; nothing more is heard of it.
    void cancel();
    // From any thread, at once: download number id is not to start its installer, even if it
    // completes before the queued cancel() arrives.
    void forbidStart(int id) { forbiddenId.store(id); }

    // The pause before resume number n (from 1): short, growing.
    static int resumeDelayMs(int n) { return 100 << (2 * (n - 1)); }

signals:
    // Bytes in the file so far and the file's whole size (-1: unknown).
    void progress(int id, qint64 received, qint64 total);
    void finished(int id, int outcome);

private:
    void send();
    void onHeaders();
    void onReadyRead();
    void onFinished();
    void onFirstDataTimeout();
    bool beginAgain();
    void reportProgress(bool now);
    void end(Outcome outcome);
    void drop();

    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QTimer *firstDataTimer;
    QTimer *resumeTimer;
    std::unique_ptr<InstallerFile> file;
    std::unique_ptr<InstallerCheck> check;
    int id = 0;
    QUrl url;
    QString installerPath;
    std::atomic<int> forbiddenId{0};
    int firstDataTimeoutMs = 5000;
    qint64 written = 0;
    qint64 total = -1;
    // Names the file the bytes so far came from, for If-Range: a strong ETag, else the date.
    QByteArray validator;
    int resumes = 0;
    bool ranged = false; // the running request asks for the rest only
    bool dataArrived = false;
    bool acceptBody = true; // false once the running answer turned out not to be wanted
    QElapsedTimer sinceProgress;
};
