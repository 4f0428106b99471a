/*
 * Spell checking for QtWebKit through Hunspell. The constructor loads one speller for each
 * dictionary name picked from the installed ones for the system locale, each paired with the codec
 * its dictionary declares. A word is known when it is on the session's ignore list or when any
 * dictionary accepts it. checkSpellingOfString walks word boundaries and reports the first unknown
 * word, while guessesForWord gathers suggestions from every dictionary in turn.
 */
#include "web/webkitspellchecker.h"

#include "web/spelllanguages.h"

#include <QFile>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTextCodec>

#include <hunspell.hxx>

WebKitSpellChecker::WebKitSpellChecker()
{
    const QString directory = SpellLanguages::hunspellDirectory();
    const QStringList names =
        SpellLanguages::pick(QLocale::system().name(), SpellLanguages::installed(directory));
    for (const QString &name : names) {
        // Hunspell takes 8-bit paths, so the path is put into the file system's encoding first.
        const QByteArray base = QFile::encodeName(directory + QLatin1Char('/') + name);
        auto speller =
            std::make_unique<Hunspell>((base + ".aff").constData(), (base + ".dic").constData());
        // A dictionary whose encoding Qt does not know falls back to UTF-8.
        QTextCodec *codec = QTextCodec::codecForName(speller->get_dic_encoding());
        dictionaries.push_back(
            {std::move(speller), codec ? codec : QTextCodec::codecForName("UTF-8")});
    }
}

WebKitSpellChecker::~WebKitSpellChecker() = default;

bool WebKitSpellChecker::isContinousSpellCheckingEnabled() const
{
    // With no dictionary loaded, checking reads as off whatever the toggle says.
    return enabled && !dictionaries.empty();
}

void WebKitSpellChecker::toggleContinousSpellChecking()
{
    enabled = !enabled;
}

void WebKitSpellChecker::learnWord(const QString &word)
{
    // Learned words stay in memory for the checker's life only, just like ignored ones.
    ignored.append(word);
}

void WebKitSpellChecker::ignoreWordInSpellDocument(const QString &word)
{
    ignored.append(word);
}

bool WebKitSpellChecker::isKnown(const QString &word) const
{
    if (ignored.contains(word))
        return true;
    for (const Dictionary &dictionary : dictionaries) {
        // Each dictionary is asked in its own encoding.
        if (dictionary.speller->spell(dictionary.codec->fromUnicode(word).toStdString()))
            return true;
    }
    return false;
}

void WebKitSpellChecker::checkSpellingOfString(const QString &text, int *misspellingLocation,
                                               int *misspellingLength)
{
    *misspellingLocation = -1;
    *misspellingLength = 0;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    int start = 0;
    while (words.toNextBoundary() >= 0) {
        const int end = words.position();
        const QString word = text.mid(start, end - start);
        // Only a boundary that ends an item closes a word. In "Hi 2nd", the stretch 0–2 "Hi" is
        // checked and the space 2–3 is skipped.
        const bool isWord = words.boundaryReasons() & QTextBoundaryFinder::EndOfItem;
        // Numbers and words with digits are no words to spell.
        bool letters = isWord;
        for (const QChar c : word)
            letters = letters && !c.isDigit();
        // A word that starts with a non-letter, such as an underscore, is never reported.
        if (letters && !word.isEmpty() && word.at(0).isLetter() && !isKnown(word)) {
            *misspellingLocation = start;
            *misspellingLength = end - start;
            return;
        }
        start = end;
    }
}

QString WebKitSpellChecker::autoCorrectSuggestionForMisspelledWord(const QString &)
{
    return QString();
}

void WebKitSpellChecker::guessesForWord(const QString &word, const QString &, QStringList &guesses)
{
    for (const Dictionary &dictionary : dictionaries) {
        for (const std::string &guess :
             dictionary.speller->suggest(dictionary.codec->fromUnicode(word).toStdString()))
            guesses.append(dictionary.codec->toUnicode(guess.c_str()));
    }
}

bool WebKitSpellChecker::isGrammarCheckingEnabled()
{
    return false;
}

void WebKitSpellChecker::toggleGrammarChecking() {}

void WebKitSpellChecker::checkGrammarOfString(const QString &, QList<GrammarDetail> &,
                                              int *badGrammarLocation, int *badGrammarLength)
{
    *badGrammarLocation = -1;
    *badGrammarLength = 0;
}
