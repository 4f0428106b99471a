#include "web/browsing.h"

#include "web/downloadsaver.h"
#include "web/permissions.h"
#include "web/sitememory.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSystemTrayIcon>

namespace
{
Browsing *theBrowsing = nullptr;
} // namespace

Browsing::Browsing(const QUrl &appUrl, QObject *parent, const QString &sitesPath)
    : QObject(parent), app(appUrl), saver(new DownloadSaver(this)),
      memory(new SiteMemory(sitesPath.isEmpty() ? SiteMemory::defaultPath() : sitesPath)),
      asked(new Permissions(appUrl, memory, this))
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
    delete asked;
    delete memory;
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
    return Permissions::sameOrigin(origin, app);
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
