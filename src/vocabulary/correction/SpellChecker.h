#pragma once

#include <QString>
#include <QStringList>

namespace qh {

// The system spell checker as term correction and correction learning use it. Implementations
// live under src/platform (Hunspell); tests use a fake. Language codes are "en" and "es".
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // True when no word of `text` is misspelled in the language (also when the language has no
    // dictionary, so that a missing dictionary never makes words look wrong).
    virtual bool hasNoMisspelling(const QString &text, const QString &language) const = 0;

    // Suggested spellings for a misspelled word, best first; empty when there are none.
    virtual QStringList guesses(const QString &word, const QString &language) const = 0;
};

// True when the word has no letter at all, or the spell checker finds no misspelling in it.
bool isKnownWord(const QString &word, const QString &language, const SpellChecker &checker);

} // namespace qh
