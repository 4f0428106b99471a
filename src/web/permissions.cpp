/*
 * Decides what a page may use. Only requests from the application's origin, compared by scheme,
 * host and port, get an answer, taken from the kept ones or from a question, and each answer is
 * stored per origin text and feature name. decide asks synchronously. request queues the work, and
 * next runs it one at a time from the event loop, waiting while a synchronous question is open.
 * Both paths share the asking flag, so two questions never stand open at once.
 */
#include "web/permissions.h"

#include "dialogs/permissiondialog.h"
#include "web/sitememory.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace
{
int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

QString originText(const QUrl &url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() +
           QLatin1Char(':') + QString::number(portOf(url));
}

// What the memory keeps an answer under; camera and microphone together are kept as both.
QStringList keysOf(Permissions::Feature feature)
{
    switch (feature) {
    case Permissions::Camera:
        return {QStringLiteral("camera")};
    case Permissions::Microphone:
        return {QStringLiteral("microphone")};
    case Permissions::CameraAndMicrophone:
        return {QStringLiteral("camera"), QStringLiteral("microphone")};
    case Permissions::Location:
        return {QStringLiteral("location")};
    case Permissions::ClipboardRead:
        return {QStringLiteral("clipboard-read")};
    }
    return {};
}
} // namespace

Permissions::Permissions(const QUrl &appUrl, SiteMemory *memory, QObject *parent)
    : QObject(parent), app(appUrl), memory(memory),
      ask([](QWidget *window, const QString &question, int timeoutMs) {
          return PermissionDialog::ask(window, question, timeoutMs);
      })
{
}

QString Permissions::question(const QString &host, Feature feature)
{
    switch (feature) {
    case Camera:
        return tr("允许 %1 使用摄像头？").arg(host);
    case Microphone:
        return tr("允许 %1 使用麦克风？").arg(host);
    case CameraAndMicrophone:
        return tr("允许 %1 使用摄像头和麦克风？").arg(host);
    case Location:
        return tr("允许 %1 使用位置？").arg(host);
    case ClipboardRead:
        return tr("允许 %1 使用剪贴板？").arg(host);
    }
    return QString();
}

bool Permissions::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool Permissions::decide(QWidget *window, const QUrl &origin, Feature feature)
{
    if (!sameOrigin(origin, app))
        return false;
    const QString key = originText(origin);
    const QStringList features = keysOf(feature);
    // One Denied refuses at once, and every key must be Allowed to skip the question, so camera
    // kept but microphone unknown asks again for both.
    bool allKept = true;
    for (const QString &name : features) {
        const SiteMemory::Answer kept = memory->answer(key, name);
        if (kept == SiteMemory::Denied)
            return false;
        allKept = allKept && kept == SiteMemory::Allowed;
    }
    if (allKept)
        return true;
    if (asking)
        return false;
    asking = true;
    // The answer is stored under every key of the feature, a timed-out refusal included.
    const bool allowed = ask(window, question(origin.host(), feature), answerMs);
    asking = false;
    for (const QString &name : features)
        memory->setAnswer(key, name, allowed);
    return allowed;
}

void Permissions::request(QWidget *window, const QUrl &origin, Feature feature,
                          const std::function<void(bool)> &done)
{
    pending.enqueue({window, origin, feature, done});
    // Only the first queued request schedules next; next picks up the later ones itself.
    if (pending.size() == 1)
        QTimer::singleShot(0, this, &Permissions::next);
}

void Permissions::next()
{
    if (pending.isEmpty())
        return;
    // Busy with a question asked synchronously: this one comes when that is answered.
    if (asking) {
        QTimer::singleShot(100, this, &Permissions::next);
        return;
    }
    const Pending request = pending.head();
    const bool allowed = decide(request.window, request.origin, request.feature);
    // Dequeued only after decide returns, so a request arriving meanwhile sees two entries and
    // schedules no second run.
    pending.dequeue();
    if (request.done)
        request.done(allowed);
    if (!pending.isEmpty())
        QTimer::singleShot(0, this, &Permissions::next);
}

void Permissions::forgetAnswers()
{
    memory->clearAnswers();
}
