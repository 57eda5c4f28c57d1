#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QObject;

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

    // The misspelled words of `text` as (start, length) in UTF-16 units, in text order; none
    // when the language has no dictionary. Words are the text's word segments with a letter.
    virtual QList<std::pair<qsizetype, qsizetype>> misspelledRanges(const QString &text, const QString &language) const;

    // Whether a check in the language is answered now, without opening a dictionary first (a
    // language without one is ready too). A caller on the main thread asks before it checks, and
    // else calls prepare(), so that typing never waits for a dictionary to be read. Default: ready.
    virtual bool isReady(const QString &language) const;
    // Opens the language's dictionary off the calling thread, then calls `ready` on the main
    // thread (not when `context` is gone by then). Default: `ready` at once.
    virtual void prepare(const QString &language, QObject *context, std::function<void()> ready) const;
    // Closes the open dictionaries and gives their memory back; the next check opens them again.
    // Called once nobody who spells is on screen. Default: nothing is held.
    virtual void releaseDictionaries() const;
};

// True when the word has no letter at all, or the spell checker finds no misspelling in it.
bool isKnownWord(const QString &word, const QString &language, const SpellChecker &checker);

} // namespace qh
