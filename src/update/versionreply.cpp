/*
 * Turns one body of the version API into a VersionReply without touching any window. The parse
 * checks run in a fixed order, and each failing check gives its own numbered message. A status
 * code other than 200 fails with that code appended to the message. Otherwise the result's fields
 * are read as text, and the version fields are compared as numbers with the client's version.
 */
#include "update/versionreply.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace
{
// Every message is looked up under the "MainWin" translation context, not under a context of this
// file's own.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWin", text);
}

VersionReply failed(const char *text)
{
    VersionReply reply;
    reply.text = tr(text);
    return reply;
}

// Strings only: any other JSON type reads as the empty text and so as the number 0.
QString textValue(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

double VersionReply::versionNumber(const QString &text)
{
    bool ok = false;
    // Versions compare as decimal numbers, not part by part: "2.10" reads as 2.1, so it counts as
    // older than "2.9".
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

QString VersionReply::networkErrorText()
{
    return tr("网络错误，请稍后再试！");
}

VersionReply VersionReply::decide(const QByteArray &body, bool manual, double clientVersion)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The checks run in this order, so the first one that fails picks the number: unparsable bytes
    // give 1, a root that is no object 2, a missing key 3, and a key that is no object 4.
    if (parseError.error != QJsonParseError::NoError)
        return failed("数据错误1，请稍后再试！");
    if (!document.isObject())
        return failed("数据错误2，请稍后再试！");
    const QJsonObject root = document.object();
    if (!root.contains(QLatin1String("status")) || !root.contains(QLatin1String("result")))
        return failed("数据错误3，请稍后再试！");
    if (!root.value(QLatin1String("result")).isObject() ||
        !root.value(QLatin1String("status")).isObject())
        return failed("数据错误4，请稍后再试！");

    const QJsonObject status = root.value(QLatin1String("status")).toObject();
    // The code must come as a string. A JSON number 200 reads as empty text, so toInt gives 0 and
    // the reply fails with code 0.
    const int code = textValue(status, "code").toInt(nullptr, 10);
    if (code != 200) {
        VersionReply reply = failed("网络异常，错误代码：");
        reply.text += QString::number(code);
        return reply;
    }

    const QJsonObject result = root.value(QLatin1String("result")).toObject();
    VersionReply reply;
    reply.currentText = textValue(result, "current_version");
    reply.current = versionNumber(reply.currentText);
    reply.minimum = versionNumber(textValue(result, "min_version"));
    reply.middle = versionNumber(textValue(result, "middle_version"));
    reply.description = textValue(result, "app_description");
    reply.url = textValue(result, "download_url");
    reply.signature = textValue(result, "download_signature");
    reply.statement = textValue(result, "release_statement").toUtf8();
    reply.statementSignature = textValue(result, "release_signature").toLatin1();

    // The minimum is checked first, so it wins over the others. With client 1.5, minimum 1.6 and
    // current 2.0, the outcome is Forced. With minimum 0, current 2.0 and middle 1.4, it is Newer,
    // or Offered if manual. A missing field reads as 0, so it never forces.
    if (reply.minimum > clientVersion) {
        reply.outcome = Forced;
    } else if (reply.current > clientVersion) {
        reply.outcome = manual || reply.middle > clientVersion ? Offered : Newer;
    } else {
        reply.outcome = UpToDate;
        // Only this outcome sets text. Forced, Offered and Newer leave it empty.
        reply.text = tr("当前已是最新版本！");
    }
    return reply;
}
