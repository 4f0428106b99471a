#include "core/screenreader.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The answer read from a real session bus of the test's own, with at-spi2-core's accessibility
// bus behind it once its service is installed there.
class tst_ScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void notRunningWithoutAnAccessibilityBus();
    void runningWhenEitherSwitchOfTheBusIsOn_data();
    void runningWhenEitherSwitchOfTheBusIsOn();

private:
    QDBusMessage statusCall(const QString &method);
    void setStatus(const QString &name, bool on);
    QVariantMap status();

    QTemporaryDir dir;
    QProcess daemon;
};

namespace
{
const char *const LauncherService = "/usr/share/dbus-1/services/org.a11y.Bus.service";
} // namespace

void tst_ScreenReader::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("services"));
    QVERIFY(QDir(dir.path()).mkpath("runtime"));
    // A bus whose services are only those put into its own folder, so that it starts with no
    // accessibility bus at all.
    QFile config(dir.filePath("session.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><keep_umask/><listen>unix:dir=%1</listen>"
            "<auth>EXTERNAL</auth><servicedir>%1/services</servicedir>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(dir.path())
            .toUtf8());
    config.close();
    // The accessibility bus's launcher keeps its socket in the runtime folder and its switches
    // in memory (there is no dconf here); it ends when this bus does.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("GSETTINGS_BACKEND", "memory");
    env.remove("DISPLAY");
    daemon.setProcessEnvironment(env);
    daemon.start("dbus-daemon",
                 {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
    QVERIFY2(daemon.waitForStarted(), "dbus-daemon is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(daemon.canReadLine(), 30000);
    const QByteArray address = daemon.readLine().trimmed();
    QVERIFY(address.startsWith("unix:"));
    // Before the first use of the session bus, which the process then keeps.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void tst_ScreenReader::cleanupTestCase()
{
    daemon.terminate();
    daemon.waitForFinished(10000);
}

QDBusMessage tst_ScreenReader::statusCall(const QString &method)
{
    return QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                          "org.freedesktop.DBus.Properties", method);
}

void tst_ScreenReader::setStatus(const QString &name, bool on)
{
    QDBusMessage call = statusCall("Set");
    call << QString("org.a11y.Status") << name << QVariant::fromValue(QDBusVariant(on));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

QVariantMap tst_ScreenReader::status()
{
    QDBusMessage call = statusCall("GetAll");
    call << QString("org.a11y.Status");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariantMap();
    return qdbus_cast<QVariantMap>(reply.arguments().first());
}

void tst_ScreenReader::notRunningWithoutAnAccessibilityBus()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.a11y.Bus"));
    QVERIFY(!ScreenReader::running());
}

void tst_ScreenReader::runningWhenEitherSwitchOfTheBusIsOn_data()
{
    QTest::addColumn<bool>("screenReaderEnabled");
    QTest::addColumn<bool>("isEnabled");
    QTest::addColumn<bool>("running");
    QTest::newRow("neither") << false << false << false;
    QTest::newRow("a screen reader") << true << true << true;
    QTest::newRow("another assistive technology, IsEnabled alone") << false << true << true;
    QTest::newRow("ScreenReaderEnabled alone") << true << false << true;
}

void tst_ScreenReader::runningWhenEitherSwitchOfTheBusIsOn()
{
    QFETCH(bool, screenReaderEnabled);
    QFETCH(bool, isEnabled);
    QFETCH(bool, running);
    // The accessibility bus becomes available as on a desktop with at-spi2-core.
    const QString service = dir.filePath("services/org.a11y.Bus.service");
    if (!QFile::exists(service)) {
        if (!QFile::exists(LauncherService))
            QSKIP("at-spi2-core is not installed (run tools/install-deps.sh)");
        QVERIFY(QFile::copy(LauncherService, service));
        const QDBusMessage reload = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "ReloadConfig"),
            QDBus::Block, 30000);
        QCOMPARE(reload.type(), QDBusMessage::ReplyMessage);
    }
    // Turning ScreenReaderEnabled on turns IsEnabled on too, so IsEnabled is set last.
    setStatus("ScreenReaderEnabled", screenReaderEnabled);
    setStatus("IsEnabled", isEnabled);
    const QVariantMap now = status();
    QCOMPARE(now.value("ScreenReaderEnabled").toBool(), screenReaderEnabled);
    QCOMPARE(now.value("IsEnabled").toBool(), isEnabled);
    QCOMPARE(ScreenReader::running(), running);
}

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_screenreader.moc"
