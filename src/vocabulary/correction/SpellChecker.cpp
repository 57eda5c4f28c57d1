#include "vocabulary/correction/SpellChecker.h"

#include "core/UnicodeText.h"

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

} // namespace qh
