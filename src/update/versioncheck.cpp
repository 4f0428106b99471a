#include "update/versioncheck.h"

#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "update/installerwarrant.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versionreply.h"

#include <QAction>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

QNetworkAccessManager *versionManager = nullptr;
bool manualCheck = false;
int versionRequestTimeoutMs = 30000;

namespace
{
// A version answer is a few hundred bytes; anything past this is not one.
constexpr qint64 MaxReplySize = 1024 * 1024;

void report(const QString &text)
{
    if (manualCheck)
        theMsgDialog->showMessage(MsgDialog::Error, text);
}

void setUpdateIcon(QAction *updateAction, bool newer)
{
    updateAction->setIcon(QIcon(newer ? QStringLiteral(":/skin/skin/new_version.png")
                                      : QStringLiteral(":/skin/skin/none.png")));
}

void limitReplySize(QNetworkReply *reply)
{
    const auto tooLarge = [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((length.isValid() && length.toLongLong() > MaxReplySize) ||
            reply->bytesAvailable() > MaxReplySize)
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, tooLarge);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, tooLarge);
}
} // namespace

void checkVersion()
{
    QNetworkRequest request(QUrl(Endpoints::versionApiUrl(), QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // A company cache between here and the API asks the API again every time, so that a new
    // version is never hidden behind a stored answer.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    QNetworkReply *reply = versionManager->get(request);
    limitReplySize(reply);
    // A limit on the whole request, not only on silence: a body that trickles in a byte at a
    // time would otherwise keep the check, and a connection to the host, busy for ever.
    QTimer::singleShot(versionRequestTimeoutMs, reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
}

void manualCheckVersion()
{
    manualCheck = true;
    if (theUpdateProgress->isHidden())
        checkVersion();
}

void handleVersionReply(QNetworkReply *reply, QAction *updateAction)
{
    // Released however the processing ends, after any dialog it opened has closed.
    struct Release {
        QNetworkReply *reply;
        ~Release() { reply->deleteLater(); }
    } release{reply};

    if (reply->error() != QNetworkReply::NoError) {
        report(VersionReply::networkErrorText());
        return;
    }

    const VersionReply answer = VersionReply::decide(reply->readAll(), manualCheck);
    if (answer.outcome == VersionReply::Failed) {
        report(answer.text);
        return;
    }
    if (answer.outcome == VersionReply::UpToDate) {
        setUpdateIcon(updateAction, false);
        if (manualCheck)
            theMsgDialog->showMessage(MsgDialog::Success, answer.text);
        return;
    }

    // A newer version counts only with an installer this build can believe in; the signed word
    // decides whether it is forced, not the versions the reply lists.
    const InstallerWarrant warrant =
        InstallerWarrant::forReply(answer, QDateTime::currentSecsSinceEpoch());
    if (warrant.refused()) {
        if (answer.outcome != VersionReply::Newer)
            theMsgDialog->showMessage(MsgDialog::Error, UpdateProgress::refusedInstallerText());
        return;
    }
    setUpdateIcon(updateAction, true);
    const bool forced = warrant.forced(answer.outcome == VersionReply::Forced);
    if (forced || answer.outcome != VersionReply::Newer)
        theUpdateDetail->showUpdateInfo(answer.url, answer.description, answer.currentText, !forced,
                                        warrant);
}
