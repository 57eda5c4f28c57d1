/*
 * Builds the bounded text around the caret from accessibility reads or from screen text.
 * readWindows() works out which ranges to read; assemble() takes the texts read, together with the
 * metrics, repairs and trims their cut edges, and recognises a field that shows only its
 * placeholder. The metrics must be those the ranges came from, because assemble() recomputes the
 * windows to learn which edges were cut. Both ways of building a context end in scrubbed().
 */
#include "insertion/context/InsertionContext.h"

#include "insertion/context/SecretScrubber.h"
#include "insertion/context/TextUnits.h"

#include <algorithm>

namespace qh {

namespace {
// One unit more than the 1000 kept before the caret, and below one more than the 200 after it. The
// extra unit can be the space that proves the outermost kept word is whole.
constexpr qint64 kBeforeWindow = 1001;
constexpr qint64 kAfterWindow = 201;
constexpr qint64 kMaxSelection = 300;
// The longest stretch given up to reach a word edge. Text without a space that near, such as a
// long token or a script written without spaces, is kept uncut.
constexpr qsizetype kMaxWordCut = 64;

struct Bounds {
    qint64 location;
    qint64 length;
    qint64 end;
};

// Forces reported numbers into the text: a count of 10 with a selection at 8 of length 5 gives end
// 10. The length itself stays 5, as reported, unless negative.
Bounds boundsOf(const TextMetrics &m)
{
    const qint64 count = std::max<qint64>(m.characterCount, 0);
    const qint64 location = std::clamp<qint64>(m.selectionLocation, 0, count);
    const qint64 length = std::max<qint64>(m.selectionLength, 0);
    const qint64 end = std::min(location + length, count);
    return {location, length, end};
}
} // namespace

InsertionContext::Windows InsertionContext::readWindows(const TextMetrics &metrics)
{
    const qint64 count = std::max<qint64>(metrics.characterCount, 0);
    const Bounds b = boundsOf(metrics);
    Windows w;
    // With the caret at 1500 the window starts at 499 and is 1001 long; near the start of the text
    // it shrinks and never begins below 0.
    const qint64 beforeStart = std::max<qint64>(b.location - kBeforeWindow, 0);
    w.before = {beforeStart, b.location - beforeStart};
    const qint64 selLength = b.end - b.location;
    // An empty or overlong selection is not requested, but the windows still lie on either side of
    // it.
    if (selLength >= 1 && selLength <= kMaxSelection)
        w.selection = TextRange{b.location, selLength};
    w.after = {b.end, std::min(b.end + kAfterWindow, count) - b.end};
    return w;
}

// Keeps the space it finds: "lo world" becomes " world".
QString InsertionContext::droppingPartialLeadingWord(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            return i <= kMaxWordCut ? text.mid(i) : text;
    }
    return text;
}

// The mirror case: "hello wor" becomes "hello ".
QString InsertionContext::droppingPartialTrailingWord(const QString &text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i).isSpace())
            return text.size() - i <= kMaxWordCut ? text.left(i + 1) : text;
    }
    return text;
}

std::optional<InsertionContext> InsertionContext::assemble(const CaretTexts &reads, const TextMetrics &metrics,
                                                           const std::optional<QString> &placeholder,
                                                           DestinationKind kind)
{
    // One failed read discards the whole context, while an empty text counts as a successful read.
    if (!reads.before || !reads.after)
        return std::nullopt;
    const qint64 count = std::max<qint64>(metrics.characterCount, 0);
    const Bounds b = boundsOf(metrics);
    const Windows w = readWindows(metrics);

    QString before = *reads.before;
    QString after = *reads.after;
    // A window edge can split a surrogate pair; the leftover half, or the replacement character
    // standing for it, is removed before words are cut.
    if (!before.isEmpty() && (before.at(0).isLowSurrogate() || before.at(0) == QChar::ReplacementCharacter))
        before.remove(0, TextUnits::firstCharacter(before).size());
    if (!after.isEmpty()
        && (after.back().isHighSurrogate() || after.back() == QChar::ReplacementCharacter))
        after.chop(TextUnits::lastCharacter(after).size());

    const bool beforeAtStart = b.location <= kBeforeWindow;
    const bool afterAtEnd = !(b.end + w.after.length < count);
    // A window that reaches the text's edge ends in a whole word, so nothing is trimmed there.
    if (!beforeAtStart)
        before = droppingPartialLeadingWord(before);
    if (!afterAtEnd)
        after = droppingPartialTrailingWord(after);
    before = TextUnits::suffix(before, 1000);
    after = TextUnits::prefix(after, 200);

    InsertionContext c;
    c.source = Source::Accessibility;
    // Some fields report their placeholder as content. Only when both windows reach the edges can
    // the joined texts be the entire content, and on a match the context stays empty and starts
    // the field.
    if (placeholder && !placeholder->isEmpty() && beforeAtStart && afterAtEnd
        && before + reads.selection.value_or(QString()) + after == *placeholder) {
        c.startsField = true;
    } else {
        c.before = before;
        c.after = after;
        c.selection = reads.selection;
        // Kept even when the selection was too long for its text to be read.
        c.selectionLength = b.length;
        c.startsField = beforeAtStart;
    }
    if (kind == DestinationKind::Terminal)
        c = c.currentLineOnly();
    return c.scrubbed();
}

std::optional<InsertionContext> InsertionContext::fromScreenText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    InsertionContext c;
    c.before = *text;
    c.source = Source::Screen;
    return c.scrubbed();
}

InsertionContext InsertionContext::currentLineOnly() const
{
    qsizetype lastBreak = -1;
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        if (TextUnits::isLineBreak(before.at(i).unicode())) {
            lastBreak = i;
            break;
        }
    }
    InsertionContext c = *this;
    // After the last line break, or from the start when there is none.
    c.before = TextUnits::suffix(lastBreak < 0 ? before : before.mid(lastBreak + 1), 200);
    c.after.clear();
    c.selection.reset();
    c.startsField = startsField && lastBreak < 0;
    return c;
}

InsertionContext InsertionContext::scrubbed() const
{
    InsertionContext c = *this;
    c.before = SecretScrubber::scrub(before);
    c.after = SecretScrubber::scrub(after);
    if (selection)
        c.selection = SecretScrubber::scrub(*selection);
    return c;
}

bool InsertionContext::isEmpty() const
{
    return before.isEmpty() && after.isEmpty() && (!selection || selection->isEmpty());
}

QString InsertionContext::sourceCode(Source source)
{
    return source == Source::Screen ? QStringLiteral("screen") : QStringLiteral("accessibility");
}

} // namespace qh
