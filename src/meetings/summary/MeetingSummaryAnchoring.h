#pragma once

#include "core/Result.h"
#include "meetings/summary/MeetingSummaryRows.h"

#include <optional>
#include <vector>

namespace qh {

// Why a summary edit cannot be saved: the piece changed on disk in a way the edit would
// overwrite, or the edited piece cannot be addressed.
enum class MeetingSummarySaveError { Conflict, Unavailable };
QString meetingSummarySaveErrorName(MeetingSummarySaveError error);

// Making corrections and finding their piece again, on the same notes and on regenerated ones.
// Pure functions over values.
namespace MeetingSummaryAnchoring {

// The identifier of a correction of an action item: the first 16 bytes of the SHA-256 of the
// item's key, so that every correction of one item shares it.
QUuid actionCorrectionID(const QString &actionItemKey);

// A new correction of `field` carrying `text`; Unavailable when the document has no row for it.
Result<MeetingSummaryCorrection, MeetingSummarySaveError> correction(const MeetingNotesDocument &document,
                                                                     const MeetingSummaryField &field, const QString &text,
                                                                     const std::vector<MeetingSummaryRow> *rows = nullptr);
// Whether `row` of `document` is the piece `correction` was made for.
bool matches(const MeetingSummaryRow &row, const MeetingSummaryCorrection &correction, const MeetingNotesDocument &document);
// The row `correction` lands on among `rows` of `document`, or none.
std::optional<MeetingSummaryRow> rowFor(const MeetingNotesDocument &document, const MeetingSummaryCorrection &correction,
                                        const std::vector<MeetingSummaryRow> &rows);
// The field of `target` that holds the piece at `field` of `source`, or none.
std::optional<MeetingSummaryField> fieldMatching(const MeetingNotesDocument &target, const MeetingSummaryField &field,
                                                 const MeetingNotesDocument &source);

} // namespace MeetingSummaryAnchoring

} // namespace qh
