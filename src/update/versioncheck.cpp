#include "update/versioncheck.h"

#include "app/endpoints.h"
#include "app/globals.h"
#include "dialogs/msgdialog.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QNetworkAccessManager *versionManager = nullptr;
bool manualCheck = false;
int versionTransferTimeoutMs = 30000;

namespace
{
// A version answer is a few hundred bytes; anything past this is not one.
constexpr qint64 MaxReplySize = 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("MainWin", text);
}

void report(const QString &text)
{
    if (manualCheck)
        theMsgDialog->showMessage(MsgDialog::Error, text);
}

// Strings only: any other JSON type reads as the empty text and so as the number 0.
QString textValue(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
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
    request.setTransferTimeout(versionTransferTimeoutMs);
    limitReplySize(versionManager->get(request));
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
        report(tr("网络错误，请稍后再试！"));
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        report(tr("数据错误1，请稍后再试！"));
        return;
    }
    if (!document.isObject()) {
        report(tr("数据错误2，请稍后再试！"));
        return;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QLatin1String("status")) || !root.contains(QLatin1String("result"))) {
        report(tr("数据错误3，请稍后再试！"));
        return;
    }
    if (!root.value(QLatin1String("result")).isObject() ||
        !root.value(QLatin1String("status")).isObject()) {
        report(tr("数据错误4，请稍后再试！"));
        return;
    }
    const QJsonObject status = root.value(QLatin1String("status")).toObject();
    const int code = textValue(status, "code").toInt(nullptr, 10);
    if (code != 200) {
        report(tr("网络异常，错误代码：") + QString::number(code));
        return;
    }

    const QJsonObject result = root.value(QLatin1String("result")).toObject();
    const QString currentText = textValue(result, "current_version");
    const double current = currentText.toDouble();
    const double minimum = textValue(result, "min_version").toDouble();
    const double middle = textValue(result, "middle_version").toDouble();
    const QString description = textValue(result, "app_description");
    const QString url = textValue(result, "download_url");

    if (minimum > CLIENT_VERSION) {
        setUpdateIcon(updateAction, true);
        theUpdateDetail->showUpdateInfo(url, description, currentText, false);
    } else if (current > CLIENT_VERSION) {
        setUpdateIcon(updateAction, true);
        if (manualCheck || middle > CLIENT_VERSION)
            theUpdateDetail->showUpdateInfo(url, description, currentText, true);
    } else {
        setUpdateIcon(updateAction, false);
        if (manualCheck)
            theMsgDialog->showMessage(MsgDialog::Success, tr("当前已是最新版本！"));
    }
}
