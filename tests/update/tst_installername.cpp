#include "update/installername.h"

#include <QtTest>

class tst_InstallerName : public QObject
{
    Q_OBJECT

private slots:
    void nameFromAddress_data();
    void nameFromAddress();
};

void tst_InstallerName::nameFromAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "http://h/files/setup.exe"
                           << "setup.exe";
    QTest::newRow("https, query and fragment ignored") << "https://h/a/setup.sh?v=2#x"
                                                       << "setup.sh";
    QTest::newRow("blank decoded") << "http://h/my%20setup.sh"
                                   << "my setup.sh";
    QTest::newRow("non-ASCII decoded") << "http://h/%E5%AE%89%E8%A3%85.sh"
                                       << "安装.sh";
    QTest::newRow("encoded slashes cannot climb out") << "http://h/a/..%2F..%2F..%2Fetc%2Fx"
                                                      << "x";
    QTest::newRow("hidden name") << "http://h/.setup"
                                 << ".setup";
    QTest::newRow("ends in a slash") << "http://h/files/"
                                     << "";
    QTest::newRow("no path") << "http://h"
                             << "";
    QTest::newRow("dot") << "http://h/files/."
                         << "";
    QTest::newRow("dot dot") << "http://h/files/.."
                             << "";
    QTest::newRow("encoded dot dot") << "http://h/files/%2E%2E"
                                     << "";
    QTest::newRow("NUL") << "http://h/setup.sh%00.txt"
                         << "";
    QTest::newRow("line feed") << "http://h/set%0Aup.sh"
                               << "";
    QTest::newRow("DEL") << "http://h/setup%7F"
                         << "";
    QTest::newRow("backslash") << "http://h/..%5C..%5Csetup.exe"
                               << "";
    QTest::newRow("file scheme") << "file:///bin/sh"
                                 << "";
    QTest::newRow("data scheme") << "data:text/plain,echo%20hi"
                                 << "";
    QTest::newRow("ftp scheme") << "ftp://h/setup.sh"
                                << "";
    QTest::newRow("relative") << "setup.sh"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_InstallerName::nameFromAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(InstallerName::fromUrl(url), name);
}

QTEST_APPLESS_MAIN(tst_InstallerName)
#include "tst_installername.moc"
