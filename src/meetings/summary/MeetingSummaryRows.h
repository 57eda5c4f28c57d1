#pragma once

#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/records/MeetingSummaryField.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qh {

class MeetingSpeakerNames;

// Where one summary piece's text lives in a notes payload: the field's kind with positions, the
// addition of a user-note line addressed by its position, not by its line identifier.
struct MeetingSummaryPath {
    MeetingSummaryField::Kind kind = MeetingSummaryField::Kind::Overview;
    qint64 first = 0;
    qint64 second = 0;
    qint64 third = 0;

    const QString *text(const MeetingNotesPayload &notes) const;
    QString *text(MeetingNotesPayload &notes) const;
    bool operator==(const MeetingSummaryPath &) const = default;
};

// One editable piece of a summary. Valid only for the document it was made from.
struct MeetingSummaryRow {
    MeetingSummaryField field;
    std::optional<MeetingSummaryPath> path; // none only for the gist
    QStringList sources;
    std::optional<QString> subject;
};

// The editable pieces of a notes document and the readers of one piece's current text. Pure
// functions; the readers see corrections when the document had them applied.
namespace MeetingSummaryRows {

std::vector<MeetingSummaryRow> rows(const MeetingNotesDocument &document);
// The text at a row's place in the notes: the gist for the gist row; none when the row has no
// text there.
std::optional<QString> textAt(const MeetingNotesDocument &document, const MeetingSummaryRow &row);
std::optional<QString> text(const MeetingNotesDocument &document, const MeetingSummaryField &field);
std::optional<std::vector<MeetingMentionSpan>> mentions(const MeetingNotesDocument &document, const MeetingSummaryField &field);
bool isCorrected(const MeetingNotesDocument &document, const MeetingSummaryField &field);
// Whether the field's current text shows as written rather than as prose with speaker names.
bool isVerbatim(const MeetingNotesDocument &document, const MeetingSummaryField &field);
// Whether the user's edits of the field are stored as typed.
bool keepsEditsVerbatim(const MeetingNotesDocument &document, const MeetingSummaryField &field);
// The display run of one stored mention.
MeetingMentionRun run(const MeetingSpeakerNames &names, const MeetingMentionSpan &span);

} // namespace MeetingSummaryRows

} // namespace qh
