/*
 * Chooses spell-check dictionaries by name. installed lists each NAME.dic that has a NAME.aff
 * beside it. pick tries the given locale and then en_US, each through bestFor. bestFor compares
 * names after normal drops the encoding and modifier and unifies dashes and case.
 */
#include "web/spelllanguages.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// "de_DE", "de-DE" and "de_DE.UTF-8" all become "de_de"; "de" stays "de".
QString normal(QString name)
{
    // "de_DE@euro" also becomes "de_DE" before the lowercasing.
    name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return name.replace(QLatin1Char('-'), QLatin1Char('_')).toLower();
}

QString languageOf(const QString &name)
{
    return normal(name).section(QLatin1Char('_'), 0, 0);
}

// The dictionary for a locale: the exact one, else the first of its language.
QString bestFor(const QString &locale, const QStringList &available)
{
    for (const QString &name : available) {
        if (normal(name) == normal(locale))
            return name;
    }
    for (const QString &name : available) {
        if (languageOf(name) == languageOf(locale))
            return name;
    }
    return QString();
}
} // namespace

QString SpellLanguages::hunspellDirectory()
{
    return QStringLiteral("/usr/share/hunspell");
}

QStringList SpellLanguages::installed(const QString &directory)
{
    QStringList names;
    const QDir dir(directory);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files)) {
        // completeBaseName keeps inner dots, so "de_DE.x.dic" needs "de_DE.x.aff".
        if (dir.exists(file.completeBaseName() + QStringLiteral(".aff")))
            names.append(file.completeBaseName());
    }
    return names;
}

QStringList SpellLanguages::pick(const QString &localeName, const QStringList &available)
{
    QStringList chosen;
    // With "en_GB" and available "en-US", "en-GB" the answer is "en-GB", "en-US"; with only
    // "en-US" both rounds find it and it is kept once.
    for (const QString &locale : {localeName, QStringLiteral("en_US")}) {
        const QString name = bestFor(locale, available);
        if (!name.isEmpty() && !chosen.contains(name))
            chosen.append(name);
    }
    return chosen;
}
