/*
 * Checks the process helpers in Platform. startInstaller runs a downloaded script as a program of
 * its own, ensureHome fills in HOME, and useSystemProxy makes Qt's proxy choice follow the proxy
 * variables in either case. Each test sets up the files or environment it needs and puts the
 * environment back before comparing.
 */
#include "core/platform.h"
#include "support/scratchdir.h"

#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void startInstallerRunsTheFileAsOneProgram_data();
    void startInstallerRunsTheFileAsOneProgram();
    void startInstallerReportsAMissingFile();
    void homeFromThePasswordDatabase_data();
    void homeFromThePasswordDatabase();
    void systemProxyFollowsTheEnvironmentInEitherCase_data();
    void systemProxyFollowsTheEnvironmentInEitherCase();
};

namespace
{
// Every proxy variable in both cases. They are cleared before and after each row, so neither the
// caller's environment nor an earlier row affects the choice.
const char *const ProxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                      "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
} // namespace

void tst_Platform::startInstallerRunsTheFileAsOneProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("given"); // the path handed to startInstaller
    QTest::newRow("relative path") << "setup.sh"
                                   << "./setup.sh";
    QTest::newRow("blanks in the name") << "my setup -x.sh"
                                        << "./my setup -x.sh";
    // A bare name still runs the file in the working directory, not a program of that name found
    // on PATH. The expected $0 is ./setup.sh in every row.
    QTest::newRow("bare name is not looked up on PATH") << "setup.sh"
                                                        << "setup.sh";
}

void tst_Platform::startInstallerRunsTheFileAsOneProgram()
{
    QFETCH(QString, name);
    QFETCH(QString, given);

    ScratchDir dir;
    QVERIFY(dir.isValid());

    QFile script(name);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script records its argument count and $0, so the check below sees that no arguments were
    // passed and that a name with blanks stayed one word.
    script.write("#!/bin/sh\nprintf '%s %s' \"$#\" \"$0\" > started\n");
    script.close();
    // As downloaded: readable, not executable.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const bool started = Platform::startInstaller(given);
    QFile marker("started");
    // The script runs in another process, so this polls for it. The redirect can create the file
    // before the text is written, hence the size check.
    QTRY_VERIFY(marker.exists() && marker.size() > 0);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray how = marker.readAll();

    QVERIFY(started);
    // startInstaller must have added the owner's execute bit that was cleared above.
    QVERIFY(QFileInfo(dir.filePath(name)).permissions() & QFileDevice::ExeOwner);
    QCOMPARE(how, QByteArray("0 ./") + name.toUtf8());
}

void tst_Platform::startInstallerReportsAMissingFile()
{
    QTemporaryDir dir;
    // A fresh QTemporaryDir is empty, so this path names no file.
    QVERIFY(!Platform::startInstaller(dir.filePath("missing.sh")));
}

void tst_Platform::homeFromThePasswordDatabase_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("home"); // HOME before
    QTest::newRow("unset") << false << QByteArray();
    QTest::newRow("empty") << true << QByteArray();
    QTest::newRow("set: kept") << true << QByteArray("/nonexistent/home");
}

// Without HOME, Qt puts the home, and with it web storage, at the root directory.
void tst_Platform::homeFromThePasswordDatabase()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, home);
    const passwd *entry = ::getpwuid(::getuid());
    QVERIFY(entry && entry->pw_dir);
    // An unset or empty HOME is expected to be replaced by the user's entry in the password
    // database. Any other value is kept as it is.
    const QByteArray expected = home.isEmpty() ? QByteArray(entry->pw_dir) : home;

    const QByteArray saved = qgetenv("HOME");
    if (set)
        qputenv("HOME", home);
    else
        qunsetenv("HOME");
    Platform::ensureHome();
    const QByteArray after = qgetenv("HOME");
    const QString homePath = QDir::homePath();
    // HOME is restored before the comparisons, since a failing QCOMPARE returns at once and would
    // leave the changed value for later tests.
    qputenv("HOME", saved);

    QCOMPARE(after, expected);
    QCOMPARE(homePath, QFile::decodeName(expected));
}

void tst_Platform::systemProxyFollowsTheEnvironmentInEitherCase_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // host:port, or "direct"

    const QString page = "http://app.corp.example:9998/";
    const QString api = "https://api.corp.example/services";
    QTest::newRow("lower case") << QStringList{"http_proxy=http://lower.example:3128"} << page
                                << "lower.example:3128";
    QTest::newRow("upper case") << QStringList{"HTTP_PROXY=http://upper.example:8080"} << page
                                << "upper.example:8080";
    // When both cases are set, the lower-case variable wins. In the no_proxy row, corp.example
    // covers app.corp.example, so the page goes direct.
    QTest::newRow("lower case wins")
        << QStringList{"http_proxy=http://lower.example:3128", "HTTP_PROXY=http://upper.example:1"}
        << page << "lower.example:3128";
    QTest::newRow("https in upper case")
        << QStringList{"HTTPS_PROXY=http://secure.example:3129"} << api << "secure.example:3129";
    QTest::newRow("no_proxy in upper case")
        << QStringList{"http_proxy=http://lower.example:3128", "NO_PROXY=localhost,corp.example"}
        << page << "direct";
    QTest::newRow("host not listed in no_proxy")
        << QStringList{"HTTPS_PROXY=http://secure.example:3129", "no_proxy=other.example"} << api
        << "secure.example:3129";
    QTest::newRow("nothing set") << QStringList{} << page << "direct";
}

void tst_Platform::systemProxyFollowsTheEnvironmentInEitherCase()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxy);

    for (const char *name : ProxyVariables)
        qunsetenv(name);
    for (const QString &entry : environment)
        qputenv(entry.section('=', 0, 0).toLatin1(), entry.section('=', 1).toLatin1());

    Platform::useSystemProxy();
    const QList<QNetworkProxy> chosen =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(url)));
    // Cleared before the checks, which return early on failure, so no variable outlives the row.
    for (const char *name : ProxyVariables)
        qunsetenv(name);

    QVERIFY(!chosen.isEmpty());
    const QNetworkProxy &first = chosen.first();
    // Only the first proxy in the list counts: NoProxy compares as "direct", and any other proxy
    // as host:port.
    QCOMPARE(first.type() == QNetworkProxy::NoProxy
                 ? QStringLiteral("direct")
                 : QStringLiteral("%1:%2").arg(first.hostName()).arg(first.port()),
             proxy);
}

QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
