/*
 * Checks SpellLanguages::pick, which turns a locale name and the installed dictionary names into
 * the dictionaries to use: the system language's, then American English. The _data method lists
 * each case as a row, and the test method compares pick's result with that row.
 */
#include "web/spelllanguages.h"

#include <QtTest>

class tst_SpellLanguages : public QObject
{
    Q_OBJECT

private slots:
    void picksSystemLanguageAndEnglish_data();
    void picksSystemLanguageAndEnglish();
};

void tst_SpellLanguages::picksSystemLanguageAndEnglish_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("picked");

    const QStringList debian{"de_AT", "de_DE", "en_GB", "en_US", "fr_FR"};
    QTest::newRow("German") << "de_DE" << debian << QStringList{"de_DE", "en_US"};
    // With no dictionary for the exact locale, another dictionary of the same language is picked.
    QTest::newRow("Swiss German, another German")
        << "de_CH" << debian << QStringList{"de_AT", "en_US"};
    QTest::newRow("British English, once each")
        << "en_GB" << debian << QStringList{"en_GB", "en_US"};
    // en_US is added after the system language's dictionary, but never twice.
    QTest::newRow("American English, once") << "en_US" << debian << QStringList{"en_US"};
    QTest::newRow("C locale") << "C" << debian << QStringList{"en_US"};
    QTest::newRow("no dictionary of the language") << "zh_CN" << debian << QStringList{"en_US"};
    // Hyphenated names are matched and returned in their own form.
    QTest::newRow("Chromium's names")
        << "fr_FR" << QStringList{"en-US", "fr-FR"} << QStringList{"fr-FR", "en-US"};
    // With no en_US, the only English dictionary present is picked.
    QTest::newRow("only British English")
        << "de_DE" << QStringList{"en_GB"} << QStringList{"en_GB"};
    QTest::newRow("nothing installed") << "de_DE" << QStringList() << QStringList();
}

void tst_SpellLanguages::picksSystemLanguageAndEnglish()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, available);
    QFETCH(QStringList, picked);
    QCOMPARE(SpellLanguages::pick(locale, available), picked);
}

// Runs the slots with no QApplication object.
QTEST_APPLESS_MAIN(tst_SpellLanguages)
#include "tst_spelllanguages.moc"
