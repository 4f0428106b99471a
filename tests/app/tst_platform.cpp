/*
 * Tests Platform::startInstaller and Platform::ensureHome. The installer test writes a shell
 * script without its execute bit, starts it by the path given, then reads back a marker file the
 * script wrote to see that it became executable and how it ran. A missing file must give false.
 * The home test sets HOME, empties it or removes it, then checks that ensureHome takes the
 * password database's home only when HOME is empty or unset, and that QDir::homePath agrees.
 */
#include "app/platform.h"
#include "support/scratchdir.h"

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
};

void tst_Platform::startInstallerRunsTheFileAsOneProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("given"); // the path handed to startInstaller
    QTest::newRow("relative path") << "setup.sh"
                                   << "./setup.sh";
    QTest::newRow("blanks in the name") << "my setup -x.sh"
                                        << "./my setup -x.sh";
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
    // $# counts the arguments and $0 is the path the script ran as. Every row expects "0 ./" plus
    // the name, so a name with blanks is not split into arguments, and a bare name runs from the
    // current directory with ./ in front.
    script.write("#!/bin/sh\nprintf '%s %s' \"$#\" \"$0\" > started\n");
    script.close();
    // As downloaded: readable, not executable.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const bool started = Platform::startInstaller(given);
    QFile marker("started");
    // The shell creates the file before printf writes to it, so waiting for a non-empty file keeps
    // the test from reading it half written.
    QTRY_VERIFY(marker.exists() && marker.size() > 0);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    const QByteArray how = marker.readAll();

    QVERIFY(started);
    QVERIFY(QFileInfo(dir.filePath(name)).permissions() & QFileDevice::ExeOwner);
    QCOMPARE(how, QByteArray("0 ./") + name.toUtf8());
}

void tst_Platform::startInstallerReportsAMissingFile()
{
    QTemporaryDir dir;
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
    const QByteArray expected = home.isEmpty() ? QByteArray(entry->pw_dir) : home;

    // HOME is put back before the comparisons, because a failing QCOMPARE returns at once and
    // would otherwise leave the changed HOME for the rows that follow.
    const QByteArray saved = qgetenv("HOME");
    if (set)
        qputenv("HOME", home);
    else
        qunsetenv("HOME");
    Platform::ensureHome();
    const QByteArray after = qgetenv("HOME");
    const QString homePath = QDir::homePath();
    qputenv("HOME", saved);

    QCOMPARE(after, expected);
    QCOMPARE(homePath, QFile::decodeName(expected));
}

QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
