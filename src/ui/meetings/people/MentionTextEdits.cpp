/*
 * Works on note text as plain UTF-16 strings: one function swaps a range for new text, the other
 * deals a text's mentions out to the lines it was split into. Neither keeps state, and all
 * positions and lengths count UTF-16 units.
 */
#include "ui/meetings/people/MentionTextEdits.h"

namespace qh {

std::optional<QString> replacingSubrange(const QString &text, MeetingTextRange range, const QString &replacement)
{
    // An empty range at the very end passes, so this can also append.
    if (range.location < 0 || range.length < 0 || range.location + range.length > text.size())
        return std::nullopt;
    auto splitsPair = [&](qsizetype at) { return at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate(); };
    if (splitsPair(range.location) || splitsPair(range.location + range.length))
        return std::nullopt;
    return text.left(range.location) + replacement + text.mid(range.location + range.length);
}

std::vector<std::vector<MeetingMentionSpan>> mentionSpansByLine(const std::vector<MeetingMentionSpan> &spans, const QString &text,
                                                               const QStringList &lines)
{
    // With no mentions every line gets an empty entry, without splitting the text.
    if (spans.empty())
        return std::vector<std::vector<MeetingMentionSpan>>(size_t(lines.size()));
    std::vector<std::vector<MeetingMentionSpan>> out;
    // Newlines as the platform counts them: LF, CR, and the Unicode line and paragraph separators.
    QStringList components;
    qsizetype from = 0;
    // CR LF yields an empty component between the two characters, which is skipped below as blank.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085) || c == QChar(0x000B) ||
            c == QChar(0x000C)) {
            components << text.mid(from, i - from);
            from = i + 1;
        }
    }
    components << text.mid(from);

    qsizetype next = 0;
    qsizetype componentStart = 0;
    for (qsizetype c = 0; c < components.size(); ++c) {
        const QString &component = components.at(c);
        // Spaces and tabs only: the whitespace that is not a newline.
        auto isBlank = [](const QString &s) {
            return std::all_of(s.begin(), s.end(), [](QChar ch) { return ch == u' ' || ch == u'\t' || ch.category() == QChar::Separator_Space; });
        };
        // The first component takes a line even when blank.
        if (next < lines.size() && (c == 0 || !isBlank(component))) {
            const QString &line = lines.at(next);
            // A line that is empty or not found still pushes an empty entry, so later entries keep
            // their line's index.
            const qsizetype found = line.isEmpty() ? -1 : component.indexOf(line);
            std::vector<MeetingMentionSpan> entry;
            if (found >= 0) {
                const qsizetype lineStart = componentStart + found;
                const qsizetype lineEnd = lineStart + line.size();
                for (const MeetingMentionSpan &span : spans) {
                    // Only mentions lying wholly inside the line are kept. In "Hi\n\n  Bob Lee"
                    // the third component starts at 4 and the line "Bob Lee" at 6, so a mention
                    // "Lee" at 10 moves to 4.
                    if (span.location >= lineStart && span.location + span.label.size() <= lineEnd) {
                        MeetingMentionSpan moved = span;
                        moved.location -= lineStart;
                        entry.push_back(moved);
                    }
                }
            }
            out.push_back(std::move(entry));
            ++next;
        }
        // Skipped components count too, plus one for the separator.
        componentStart += component.size() + 1;
    }
    return out;
}

} // namespace qh
