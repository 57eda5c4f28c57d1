#pragma once

#include "meetings/records/MeetingMentions.h"

#include <QString>
#include <QStringList>

#include <optional>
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

} // namespace qh
