#pragma once

#include "meetings/records/MeetingMentions.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class MeetingSpeakerNames;

// Stored summary text that names speakers by placeholders ("{{S2}}"), so that a renamed speaker
// shows under the new name. The escaped form (the marker first, then "\\" and "\{" escapes)
// keeps typed text that merely looks like a placeholder literal. Pure functions.
namespace MeetingSummaryProse {

inline const QString marker = QStringLiteral("\u001EQuillhaven.Summary.1\u001E");

struct Part {
    enum class Kind { Literal, Speaker };
    Kind kind = Kind::Literal;
    QString text; // a speaker part keeps its placeholder whole, braces included

    static Part literal(const QString &text) { return {Kind::Literal, text}; }
    static Part speaker(const QString &placeholder) { return {Kind::Speaker, placeholder}; }
    bool isSpeaker() const { return kind == Kind::Speaker; }
    // The speaker identifier of a speaker part ("S2").
    QString speakerID() const { return text.mid(2, text.size() - 4); }
    bool operator==(const Part &) const = default;
};

// Never empty: literals between (and around) placeholders are kept, also when empty.
QList<Part> parts(const QString &text);
QString text(const QList<Part> &parts);
bool containsPlaceholder(const QString &text);
// Display runs: one plain run when verbatim, else literals and speaker mentions by current name.
std::vector<MeetingMentionRun> runs(const QString &text, const MeetingSpeakerNames &names, bool verbatim);
// The stretch of `before` an edit replaced, by whole characters, in UTF-16 units.
MeetingTextRange replacedRange(const QString &before, const QString &after);
// The stored prose after the displayed text changed from `oldDisplay` to `newDisplay`:
// placeholders whose names the edit did not touch survive. `name` shows a placeholder ("{{S2}}").
QString editedRaw(const QString &raw, const QString &oldDisplay, const QString &newDisplay,
                  std::optional<MeetingTextRange> changedRange, const std::function<QString(const QString &)> &name);
bool sameBytes(const QString &a, const QString &b);

} // namespace MeetingSummaryProse

} // namespace qh
