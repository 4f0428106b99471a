#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QNetworkReply;
class QFile;

// Saves what the page downloads into the user's download folder. Every file is written under
// a temporary name first and takes its real name only when complete, the first of "report.pdf",
// "report (1).pdf", … that is free, so no file is ever overwritten. A failed transfer, and
// every transfer still running when the saver goes, leaves nothing behind. Several run at once.
class DownloadSaver : public QObject
{
    Q_OBJECT

public:
    explicit DownloadSaver(QObject *parent = nullptr);
    ~DownloadSaver() override;

    // The user's download folder unless set otherwise; made when the first file needs it.
    void setDirectory(const QString &path) { folder = path; }
    QString directory() const { return folder; }

    // Saves what the reply brings, running or already finished, under the name the response
    // gives once it is complete. The saver deletes the reply when done with it; a reply that
    // its network manager deletes first ends its transfer without a file and unreported.
    void save(QNetworkReply *reply);

    // For an engine that writes the file itself: a free temporary path in the download folder
    // to write the file called name to, or an empty one if the folder cannot be used (the
    // failure is then reported). finish() ends it. The engine may keep its partial data beside
    // it, under the same name with an ending of its own; that goes with a failed file too.
    QString reservePath(const QString &name);
    // The engine is done with a reserved path: a complete file takes its name, anything else
    // is removed and reported.
    void finish(const QString &temporaryPath, bool complete);

    // Transfers that have not ended yet.
    int running() const { return transfers.size() + reserved.size(); }

signals:
    // A complete file under its final path.
    void saved(const QString &path);
    // A transfer that left no file; name is the one it would have had.
    void failed(const QString &name);

private:
    struct Transfer;

    QFile *openTemporary();
    static QString nameOf(const QNetworkReply *reply);
    void readFrom(QNetworkReply *reply);
    void end(QNetworkReply *reply);
    void drop(QNetworkReply *reply, bool report);
    // Ends the transfer of a reply that is being deleted, without touching it.
    void forget(QNetworkReply *reply);
    // Removes a reserved path and the engine's partial data beside it.
    static void discard(const QString &temporaryPath);
    // Gives a complete file the first free name; false if no name could be taken.
    bool keep(const QString &temporaryPath, const QString &name);

    QString folder;
    QHash<QNetworkReply *, Transfer *> transfers;
    QHash<QString, QString> reserved; // temporary path → name
};
