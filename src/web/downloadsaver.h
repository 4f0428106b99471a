#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QNetworkReply;
class QFile;

// Saves what the page downloads into the user's download folder. Every file is written under
// a temporary name first, a new file that is never a link, and takes its real name only when
// complete, by a rename that takes a name only where none is: the first of "report.pdf",
// "report (1).pdf", … that is free. So no file is ever overwritten and no link followed, even
// in a folder that others may write. A failed transfer, and every transfer still running when
// the saver goes, leaves nothing behind. Several run at once.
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

    // For an engine that writes the file itself: a free temporary path to write the file
    // called name to, in a directory of the download folder that only this user may enter, or
    // an empty one if the folder cannot be used (the failure is then reported). finish() ends
    // it. The engine may keep its partial data beside it, in the same directory; that goes
    // with a failed file too.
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

    // A new temporary file in the download folder, its path in path.
    QFile *openTemporary(QString *path);
    static QString nameOf(const QNetworkReply *reply);
    void readFrom(QNetworkReply *reply);
    void end(QNetworkReply *reply);
    void drop(QNetworkReply *reply, bool report);
    // Ends the transfer of a reply that is being deleted, without touching it.
    void forget(QNetworkReply *reply);
    // Removes a reserved path, the engine's partial data beside it and their directory.
    static void discard(const QString &temporaryPath);
    // Gives a complete file the first free name; false if no name could be taken.
    bool keep(const QString &temporaryPath, const QString &name);

    QString folder;
    QHash<QNetworkReply *, Transfer *> transfers;
    QHash<QString, QString> reserved; // temporary path → name
};
