#pragma once

#include "dialogs/framelessdialog.h"

#include <QString>
#include <QUrl>

namespace Ui
{
class UpdateProgress;
}

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// Downloads the installer of a new client version into the working directory with a progress
// bar, then starts it and ends the client. Only a complete transfer is kept and started.
class UpdateProgress : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UpdateProgress(QWidget *parent = nullptr);
    ~UpdateProgress() override;

    // Lays the dialog out for one download and remembers its address and version.
    void setUpdateInfo(const QString &url, const QString &version, bool cancellable);

    // Starts the download and, if it could start, runs the dialog modally.
    void execDownload();

    // Opens the target file and sends the request; false when the file cannot be written.
    bool startDownload();

    // How long the first data may take after the request went out.
    void setFirstDataTimeout(int ms) { firstDataTimeoutMs = ms; }

private slots:
    void handleTimeout();
    void httpFinished();
    void httpReadyRead();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void on_update_pro_cancel_clicked();

private:
    void checkHeaders();
    bool transferComplete() const;
    void discardTransfer();
    void failDownload();

    Ui::UpdateProgress *ui;
    QNetworkAccessManager *manager;
    QNetworkReply *reply = nullptr;
    QUrl url;
    QString saveDir;
    QSaveFile *file = nullptr;
    QTimer *timer;
    qint64 written = 0;
    int firstDataTimeoutMs = 5000;
};
