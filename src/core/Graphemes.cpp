#include "core/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace qh::graphemes {

namespace {

// ICU's character breaks: Qt 6.4's own finder splits a flag that follows an emoji sequence.
// One iterator per thread, over the text without a copy.
icu::BreakIterator *characters(QStringView text, icu::UnicodeString &holder)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            iterator.reset();
    }
    if (!iterator)
        return nullptr;
    holder.setTo(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    iterator->setText(holder);
    return iterator.get();
}

// Calls `boundary` with each boundary after 0 until it answers false.
template<typename F>
void forEachBoundary(QStringView text, F boundary)
{
    if (text.isEmpty())
        return;
    icu::UnicodeString holder;
    icu::BreakIterator *it = characters(text, holder);
    if (!it) {
        // Without ICU's data every unit stands alone: nothing is lost, some pairs split.
        for (qsizetype at = 1; at <= text.size(); ++at)
            if (!boundary(at))
                return;
        return;
    }
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next())
        if (!boundary(qsizetype(at)))
            return;
}

} // namespace

qsizetype count(QStringView text)
{
    qsizetype n = 0;
    forEachBoundary(text, [&n](qsizetype) {
        ++n;
        return true;
    });
    return n;
}

QStringList split(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    forEachBoundary(text, [&](qsizetype end) {
        out.append(text.mid(start, end - start));
        start = end;
        return true;
    });
    return out;
}

qsizetype prefixLength(QStringView text, qsizetype limit)
{
    if (limit <= 0)
        return 0;
    // Every cluster takes at least one unit: a text no longer than the limit is kept whole.
    if (text.size() <= limit)
        return text.size();
    qsizetype end = 0;
    qsizetype n = 0;
    forEachBoundary(text, [&](qsizetype at) {
        end = at;
        return ++n < limit;
    });
    return end;
}

QString prefix(const QString &text, qsizetype limit)
{
    return text.left(prefixLength(text, limit));
}

QString truncated(const QString &text, qsizetype limit, QStringView ellipsis)
{
    const qsizetype end = prefixLength(text, limit);
    if (end >= text.size())
        return text;
    return text.left(end) + ellipsis;
}

qsizetype prefixLengthWithinUnits(QStringView text, qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return 0;
    if (text.size() <= maxUnits)
        return text.size();
    qsizetype end = 0;
    forEachBoundary(text, [&](qsizetype at) {
        if (at > maxUnits)
            return false;
        end = at;
        return true;
    });
    return end;
}

} // namespace qh::graphemes
