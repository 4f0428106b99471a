/*
 * Table-driven test of InstallerName::fromUrl: each row pairs an address with the file name it
 * must give, and an empty expected name means the address is refused. The rows cover
 * percent-decoding, hidden and dot names, the window-state file, invisible and control characters,
 * and addresses without an HTTP(S) host.
 */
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

    const struct {
        const char *tag;
        const char *url;
        const char *name;
    } cases[] = {
        {"plain", "http://h/files/setup.exe", "setup.exe"},
        {"https, query and fragment ignored", "https://h/a/setup.sh?v=2#x", "setup.sh"},
        {"blank decoded", "http://h/my%20setup.sh", "my setup.sh"},
        {"non-ASCII decoded", "http://h/%E5%AE%89%E8%A3%85.sh", "安装.sh"},
        {"encoded slashes cannot climb out", "http://h/a/..%2F..%2F..%2Fetc%2Fx", "x"},
        {"hidden name", "http://h/.setup", ""},
        {"shell start-up file", "http://h/files/.bashrc", ""},
        {"encoded dot name", "http://h/files/%2Eprofile", ""},
        {"the window-state file", "http://h/files/config.dat", ""},
        {"a name that only ends like the state file", "http://h/my-config.dat", "my-config.dat"},
        {"a dot inside the name", "http://h/setup.1.07.sh", "setup.1.07.sh"},
        {"ends in a slash", "http://h/files/", ""},
        {"no path", "http://h", ""},
        {"dot", "http://h/files/.", ""},
        {"dot dot", "http://h/files/..", ""},
        {"encoded dot dot", "http://h/files/%2E%2E", ""},
        // Characters that would make the name show other than it is go, one class a row.
        {"NUL", "http://h/setup.sh%00.txt", "setup.sh.txt"},
        {"line feed", "http://h/set%0Aup.sh", "setup.sh"},
        {"DEL", "http://h/setup%7F", "setup"},
        {"C1 control", "http://h/set%C2%9Bup.sh", "setup.sh"},
        {"right-to-left override", "http://h/setup%E2%80%AEexe.sh", "setupexe.sh"},
        {"left-to-right embedding and pop", "http://h/%E2%80%AAsetup%E2%80%AC.sh", "setup.sh"},
        {"isolates", "http://h/%E2%81%A6setup%E2%81%A9.sh", "setup.sh"},
        {"zero-width space", "http://h/set%E2%80%8Bup.sh", "setup.sh"},
        {"zero-width joiner", "http://h/set%E2%80%8Dup.sh", "setup.sh"},
        {"byte order mark", "http://h/%EF%BB%BFsetup.sh", "setup.sh"},
        {"soft hyphen", "http://h/set%C2%ADup.sh", "setup.sh"},
        {"only format characters", "http://h/%E2%80%AE%E2%80%8B", ""},
        {"a dot name behind a zero-width space", "http://h/%E2%80%8B.bashrc", ""},
        {"backslash", "http://h/..%5C..%5Csetup.exe", ""},
        {"file scheme", "file:///bin/sh", ""},
        {"data scheme", "data:text/plain,echo%20hi", ""},
        {"ftp scheme", "ftp://h/setup.sh", ""},
        {"no host", "https:setup.sh", ""},
        {"relative", "setup.sh", ""},
        {"empty", "", ""},
    };
    // QString::fromUtf8 keeps the non-ASCII names, such as the decoded one in the "non-ASCII
    // decoded" row, intact on every compiler's narrow character set.
    for (const auto &c : cases)
        QTest::newRow(c.tag) << QString::fromUtf8(c.url) << QString::fromUtf8(c.name);
}

void tst_InstallerName::nameFromAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    // fromUrl takes the address as text, so each row also covers how the address is parsed, not
    // only how the name is picked.
    QCOMPARE(InstallerName::fromUrl(url), name);
}

// No QApplication is built, since fromUrl needs neither an event loop nor widgets.
QTEST_APPLESS_MAIN(tst_InstallerName)
#include "tst_installername.moc"
