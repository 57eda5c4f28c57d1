#pragma once

#include "meetings/records/MeetingMentions.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// The text with `range` (UTF-16) replaced; none when the range does not fit the text or cuts a
// surrogate pair.
std::optional<QString> replacingSubrange(const QString &text, MeetingTextRange range, const QString &replacement);

// The mentions of a text that the owner split into `lines`, each line's mentions located from
// the line's start. Blank components after the first do not take a line, so the result may have
// fewer entries than there are lines: callers use the entry of a line only when there is one.
std::vector<std::vector<MeetingMentionSpan>> mentionSpansByLine(const std::vector<MeetingMentionSpan> &spans, const QString &text,
                                                               const QStringList &lines);

// The index of the line `id` among a list of note lines; -1 where it is not one of them.
template<typename Line>
qsizetype lineIndex(const std::vector<Line> &lines, const QUuid &id)
{
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
        if (lines[size_t(i)].id == id)
            return i;
    return -1;
}

// Where `text` with its mentions `spans` was written into the note line `from` and spread over
// the lines up to `to` (indices into `lines`): the lines whose mentions change, each with the
// mentions it now holds.
template<typename Line>
std::vector<std::pair<QUuid, std::vector<MeetingMentionSpan>>> changedLineMentions(const std::vector<Line> &lines, qsizetype from,
                                                                                   qsizetype to, const QString &text,
                                                                                   const std::vector<MeetingMentionSpan> &spans)
{
    QStringList texts;
    for (qsizetype i = from; i <= to; ++i)
        texts << lines[size_t(i)].text;
    const auto shares = mentionSpansByLine(spans, text, texts);
    std::vector<std::pair<QUuid, std::vector<MeetingMentionSpan>>> changes;
    for (qsizetype i = from; i <= to && size_t(i - from) < shares.size(); ++i) {
        const auto &share = shares[size_t(i - from)];
        if (lines[size_t(i)].mentions != share)
            changes.emplace_back(lines[size_t(i)].id, share);
    }
    return changes;
}

} // namespace qh
