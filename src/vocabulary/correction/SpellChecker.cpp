/*
 * Defaults for a checker that holds no dictionaries: misspelled ranges come from asking
 * hasNoMisspelling() about one word segment at a time, and the dictionary calls have nothing to
 * load or free.
 */
#include "vocabulary/correction/SpellChecker.h"

#include "core/UnicodeText.h"

#include <QObject>

namespace qh {

QList<std::pair<qsizetype, qsizetype>> SpellChecker::misspelledRanges(const QString &text, const QString &language) const
{
    QList<std::pair<qsizetype, qsizetype>> out;
    for (const unicode::WordSpan &span : unicode::wordSegments(text)) {
        const QString word = text.mid(span.start, span.end - span.start);
        bool hasLetter = false;
        for (QChar c : word)
            hasLetter = hasLetter || c.isLetter();
        if (hasLetter && !hasNoMisspelling(word, language))
            out.append({span.start, span.end - span.start});
    }
    return out;
}

bool SpellChecker::isReady(const QString &) const
{
    return true;
}

void SpellChecker::prepare(const QString &, QObject *context, std::function<void()> ready) const
{
    // The callback runs before prepare() returns, so the caller's state must be set up beforehand.
    if (context && ready)
        ready();
}

void SpellChecker::releaseDictionaries() const
{
}

} // namespace qh
