// QtWebKit shows a page's notifications, and checks spelling, through a platform plugin when it
// finds one; this one is linked in statically, hands the notifications to the client's browsing
// rules, which show them as tray balloons, and checks spelling with hunspell. Built without RTTI:
// QtWebKit does not export the type information of the presenter's base class.
#define QT_STATICPLUGIN

#include "web/browsing.h"
#include "web/webkitspellchecker.h"

#include <QPointer>
#include <QWebKitPlatformPlugin>
#include <QtPlugin>

namespace
{
class NotificationPresenter : public QWebNotificationPresenter
{
public:
    void showNotification(const QWebNotificationData *data) override
    {
        Browsing *browsing = Browsing::current();
        if (!browsing)
            return;
        // The page's onclick runs when the user clicks the balloon, if the notification is
        // still there.
        QPointer<NotificationPresenter> self(this);
        browsing->notify(data->title(), data->message(), [self] {
            if (self)
                emit self->notificationClicked();
        });
    }
};
} // namespace

class WebKitNotifications : public QObject, public QWebKitPlatformPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.WebKit.PlatformPlugin/1.9")
    Q_INTERFACES(QWebKitPlatformPlugin)

public:
    bool supportsExtension(Extension extension) const override
    {
        return extension == Notifications || extension == SpellChecker;
    }

    QObject *createExtension(Extension extension) const override
    {
        if (extension == SpellChecker)
            return new WebKitSpellChecker;
        return extension == Notifications ? new NotificationPresenter : nullptr;
    }
};

#include "webkitnotifications.moc"
