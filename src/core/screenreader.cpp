#include "core/screenreader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

bool ScreenReader::running()
{
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Both of the bus's switches in one round trip: a screen reader sets ScreenReaderEnabled,
    // other assistive technologies (magnifiers, switch access) only IsEnabled.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.a11y.Status");
    // A desktop without the accessibility bus answers at once that the name has no owner.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariantMap status = qdbus_cast<QVariantMap>(reply.arguments().first());
    return status.value(QStringLiteral("IsEnabled")).toBool() ||
           status.value(QStringLiteral("ScreenReaderEnabled")).toBool();
}
