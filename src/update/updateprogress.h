#pragma once

#include "dialogs/framelessdialog.h"
#include "update/installerwarrant.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Ui
{
class UpdateProgress;
}

class QThread;
class QTimer;
class InstallerDownload;

// Downloads the installer of a new client version into the working directory with a progress
// bar, then starts it and asks for the client to end. Only a complete transfer is kept and
// started, and, when the build has an update key, only one that the offer's warrant names. The
// transfer runs on a thread of its own (InstallerDownload); this dialog shows its
// progress and its end.
class UpdateProgress : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UpdateProgress(QWidget *parent = nullptr);
    ~UpdateProgress() override;

    // Lays the dialog out for one download and remembers its address, version and the base64
    // warrant the installer must match.
    void setUpdateInfo(const QString &url, const QString &version, bool cancellable,
                       const InstallerWarrant &warrant = InstallerWarrant());

    // Starts the download and, if it could start, runs the dialog modally.
    void execDownload();

    // Opens the target file and sends the request; false when the file cannot be written.
    bool startDownload();

    // How long the first data may take after the request went out.
    void setFirstDataTimeout(int ms) { firstDataTimeoutMs = ms; }

    // What the user reads when an installer is not the one the update key stands behind.
    static QString refusedInstallerText();

    // Cancels the download, whether by the cancel button, Escape or a close.
    void reject() override;

signals:
    // The installer runs; the client is to end so that it can be replaced.
    void installerStarted();
    // A forced update's download began (true), or ended without starting its installer
    // (false): the user can do nothing in the page meanwhile.
    void forcedDownloadRunning(bool running);

private slots:
    void handleTimeout();
    void updateDataReadProgress(qint64 bytesRead, qint64 totalBytes);
    void on_update_pro_cancel_clicked();

private:
    void transferFinished(int id, int outcome);
    void showProgress();
    void discardTransfer();
    // Drops the transfer, closes the dialog and tells the user why.
    void failDownload(const char *text = QT_TR_NOOP("下载失败，请稍后再试！"));

    // Ends a forced download that did not start its installer, for whoever waits on it.
    void endForcedDownload();

    Ui::UpdateProgress *ui;
    QUrl url;
    QString saveDir;
    // Made with the first download; the download object lives on the thread and is deleted
    // there when the thread ends.
    QThread *transferThread = nullptr;
    InstallerDownload *transfer = nullptr;
    // Numbers the downloads, so that word from one that was dropped is not taken for the next.
    int transferId = 0;
    bool transferRunning = false;
    // A forced update's download runs, and nobody has yet been told that it ended.
    bool forcedRunning = false;
    // Spaces the progress bar's steps.
    QTimer *progressTimer;
    qint64 progressRead = 0;
    qint64 progressTotal = 0;
    bool progressPending = false;
    int firstDataTimeoutMs = 5000;
};
