#include "web/browsing.h"

#include "web/downloadsaver.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSystemTrayIcon>

namespace
{
Browsing *theBrowsing = nullptr;

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}
} // namespace

Browsing::Browsing(const QUrl &appUrl, QObject *parent)
    : QObject(parent), app(appUrl), saver(new DownloadSaver(this))
{
    theBrowsing = this;
    connect(saver, &DownloadSaver::failed, this, &Browsing::downloadFailed);
    connect(saver, &DownloadSaver::saved, this, [this](const QString &path) {
        const QFileInfo file(path);
        emit balloonRequested(tr("下载完成"), file.fileName(), [folder = file.absolutePath()] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
    });
}

Browsing::~Browsing()
{
    if (theBrowsing == this)
        theBrowsing = nullptr;
}

Browsing *Browsing::current()
{
    return theBrowsing;
}

LinkPolicy::Decision Browsing::route(const QUrl &target, LinkPolicy::Navigation kind)
{
    const LinkPolicy::Decision decision = LinkPolicy::decide(target, app.host(), kind);
    if (decision == LinkPolicy::Browser)
        QDesktopServices::openUrl(target);
    return decision;
}

bool Browsing::allowsNotifications(const QUrl &origin) const
{
    return origin.scheme() == app.scheme() &&
           origin.host().compare(app.host(), Qt::CaseInsensitive) == 0 &&
           portOf(origin) == portOf(app);
}

bool Browsing::notify(const QString &title, const QString &body,
                      const std::function<void()> &clicked)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    emit balloonRequested(title, body, [this, clicked] {
        emit mainWindowWanted();
        if (clicked)
            clicked();
    });
    return true;
}
