#pragma once

#include <QWebKitPlatformPlugin>

#include <memory>
#include <vector>

class Hunspell;
class QTextCodec;

// Spell checking for QtWebKit's text areas and editable content, with Debian's hunspell
// dictionaries of the system language and English. QtWebKit asks the client's platform plugin
// for it (webkitnotifications.cpp). Built without RTTI, as its base class's type information
// is not exported.
class WebKitSpellChecker : public QWebSpellChecker
{
public:
    WebKitSpellChecker();
    ~WebKitSpellChecker() override;

    bool isContinousSpellCheckingEnabled() const override;
    void toggleContinousSpellChecking() override;
    void learnWord(const QString &word) override;
    void ignoreWordInSpellDocument(const QString &word) override;
    void checkSpellingOfString(const QString &text, int *misspellingLocation,
                               int *misspellingLength) override;
    QString autoCorrectSuggestionForMisspelledWord(const QString &word) override;
    void guessesForWord(const QString &word, const QString &context, QStringList &guesses) override;
    bool isGrammarCheckingEnabled() override;
    void toggleGrammarChecking() override;
    void checkGrammarOfString(const QString &, QList<GrammarDetail> &, int *badGrammarLocation,
                              int *badGrammarLength) override;

private:
    struct Dictionary {
        std::unique_ptr<Hunspell> speller;
        QTextCodec *codec;
    };

    bool isKnown(const QString &word) const;

    std::vector<Dictionary> dictionaries;
    QStringList ignored;
    bool enabled = true;
};
