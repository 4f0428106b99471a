/*
 * Implements the per-run Browsing that pages reach through current(). It routes navigations
 * through LinkPolicy and the popup blocker, and it lets windows and downloads go ahead only near a
 * gesture. Saver results, notifications and blocked pop-ups all become balloonRequested signals.
 * The static pointer is set by the newest constructor and cleared only by that same object's
 * destructor. Download answers are kept per page widget and dropped once the widget is destroyed.
 */
#include "web/browsing.h"

#include "core/quitguard.h"
#include "dialogs/pagedialog.h"
#include "web/downloadsaver.h"
#include "web/permissions.h"
#include "web/popupwindow.h"
#include "web/sitememory.h"
#include "web/webpage.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QWidget>

namespace
{
Browsing *theBrowsing = nullptr;
} // namespace

// The initializers follow the members' declaration order, which puts memory before asked, so
// Permissions receives a SiteMemory that already exists.
Browsing::Browsing(const QUrl &appUrl, QObject *parent, const QString &sitesPath)
    : QObject(parent), app(appUrl), saver(new DownloadSaver(this)),
      memory(new SiteMemory(sitesPath.isEmpty() ? SiteMemory::defaultPath() : sitesPath)),
      asked(new Permissions(appUrl, memory, this))
{
    theBrowsing = this;
    connect(saver, &DownloadSaver::failed, this, &Browsing::downloadFailed);
    connect(saver, &DownloadSaver::saved, this, [this](const QString &path) {
        const QFileInfo file(path);
        // The folder is captured by value, so clicking the balloon still opens it after this
        // handler has returned.
        emit balloonRequested(tr("下载完成"), file.fileName(), [folder = file.absolutePath()] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
    });
}

Browsing::~Browsing()
{
    // The pointer is cleared only if it is still ours, so a newer Browsing made in the meantime
    // stays current.
    if (theBrowsing == this)
        theBrowsing = nullptr;
    // Permissions holds memory, so it is deleted first. Deleting it here also removes it from the
    // children that QObject deletes afterwards.
    delete asked;
    delete memory;
}

Browsing *Browsing::current()
{
    return theBrowsing;
}

LinkPolicy::Decision Browsing::route(const QUrl &target, LinkPolicy::Navigation kind)
{
    LinkPolicy::Decision decision = LinkPolicy::decide(target, app.host(), kind);
    // A Browser decision without an allowed launch turns into Refuse, so the caller never learns
    // that the browser was chosen.
    if (decision == LinkPolicy::Browser) {
        if (blocker.mayLaunch()) {
            QDesktopServices::openUrl(target);
        } else {
            tellBlocked();
            decision = LinkPolicy::Refuse;
        }
    }
    if (decision == LinkPolicy::Refuse) {
        // The address is cut to 200 characters to keep the log line short.
        qDebug("refused navigation to %s", qPrintable(target.toDisplayString().left(200)));
        emit navigationRefused(target);
    }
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
        // The main window is asked for before the page's own handler runs.
        emit mainWindowWanted();
        if (clicked)
            clicked();
    });
    return true;
}

void Browsing::noteGesture()
{
    blocker.noteGesture();
}

bool Browsing::mayOpenWindow()
{
    if (blocker.mayOpenWindow(PopupWindow::openCount()))
        return true;
    tellBlocked();
    return false;
}

bool Browsing::mayDownload(QWidget *page)
{
    // The destroyed connection is made only the first time a page is seen. Its entry is removed
    // through the bare QObject pointer that the signal carries.
    if (!pageDownloads.contains(page)) {
        connect(page, &QObject::destroyed, this,
                [this](QObject *gone) { pageDownloads.remove(gone); });
    }
    PopupBlocker::PageDownloads &downloads = pageDownloads[page];
    const PopupBlocker::DownloadVerdict verdict = blocker.download(downloads);
    if (verdict != PopupBlocker::Ask)
        return verdict == PopupBlocker::Allow;
    // Nobody can be asked while another question of a page is open, or once the client quits:
    // refused, and asked again next time.
    if (PageDialog::isOpen() || QuitGuard::quitting())
        return false;
    const auto *web = qobject_cast<const WebPage *>(page);
    const bool allowed =
        PageDialog::ask(page->window(), PageDialog::Confirm, tr("此页面想下载多个文件"), nullptr,
                        web ? web->url() : QUrl());
    // The page may have gone while the question was open.
    const auto asked = pageDownloads.find(page);
    if (asked != pageDownloads.end())
        asked->answer =
            allowed ? PopupBlocker::PageDownloads::Allowed : PopupBlocker::PageDownloads::Refused;
    return allowed;
}

void Browsing::tellBlocked()
{
    qDebug("blocked a pop-up without a click");
    // noticeDue limits how often the balloon appears, while each blocked attempt is still logged.
    if (blocker.noticeDue())
        emit balloonRequested(tr("已阻止弹出窗口"),
                              tr("此页面未经您点击就想打开新窗口或其他程序。"), {});
}
