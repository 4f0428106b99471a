#pragma once

#include <QStringList>

// Which dictionaries check the spelling in the page's text areas and editable content: the
// system language's and English, from the hunspell dictionaries Debian installs
// (/usr/share/hunspell, one NAME.dic and NAME.aff per language, NAME as in "de_DE").
class SpellLanguages
{
public:
    // Where Debian keeps the hunspell dictionaries.
    static QString hunspellDirectory();
    // The dictionary names in a directory, from its NAME.dic files that have their NAME.aff.
    static QStringList installed(const QString &directory);

    // The names to check with, from those available ("de_DE", or "de-DE" as Chromium names
    // them; the answer keeps their spelling): the system locale's own (its region's if there,
    // else another of its language), then English (American if there); none twice.
    static QStringList pick(const QString &localeName, const QStringList &available);
};
