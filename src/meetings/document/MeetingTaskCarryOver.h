#pragma once

#include "core/Result.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingTaskChanges.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/records/MeetingEdits.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// Keeps the user's work on the AI notes' action items when the notes are written again: the
// state stored under the earlier generation's keys moves to the items that continue them, the
// ones the new notes lack become the user's own tasks, and state of no current task is pruned.
// Pure functions of the values handed in; they run inside the store's jobs.
namespace MeetingTaskCarryOver {

struct Result {
    qint64 carried = 0;
    qint64 keptAsOwn = 0;
    bool operator==(const Result &) const = default;
};

enum class ReanchorMode { Update, EditText, Delete, Restore };

// What the summary corrections know about action items; without them no item has an anchor,
// so reworded and deleted items are matched by nothing but their anchors' absence.
struct Anchors {
    // A correction that identifies the action item at `index` of `notes`, now reading `text`.
    std::function<std::optional<MeetingSummaryCorrection>(const MeetingNotesDocument &notes, qsizetype index,
                                                          const QString &text)>
        correction;
    // The index of the action item of `notes` that `correction` addresses; none when it
    // addresses nothing, or another kind of field.
    std::function<std::optional<qsizetype>(const MeetingNotesDocument &notes, const MeetingSummaryCorrection &correction)>
        actionIndex;
};

Result apply(const std::optional<MeetingNotesDocument> &previous, const MeetingNotesDocument &current,
             const QHash<qsizetype, QString> &displayTexts, MeetingEdits &edits, const QDateTime &now,
             const Anchors &anchors = {});

// The task item a change applies to now, none when the change needs no further work for it.
// Fails with the summary save errors "unavailable" and "conflict".
qh::Result<std::optional<library::TaskItem>> reanchor(const library::TaskItem &item,
                                                      const std::optional<MeetingNotesDocument> &notes,
                                                      MeetingEdits &edits, ReanchorMode mode, const QDateTime &now,
                                                      const Anchors &anchors = {});

// The distinct words of a task text, speaker placeholders left out, case and accents folded.
QSet<QString> tokens(const QString &text);
// The new action item that continues `earlier`: the first free one citing the same first
// source, else the most similar free one by the Jaccard index of their words, at least 0.6.
std::optional<qsizetype> match(const MeetingNotesPayload::ActionItem &earlier,
                               const std::vector<MeetingNotesPayload::ActionItem> &items, const QSet<qsizetype> &used);
// Drops the action state that belongs to no task of `generation`.
void prune(MeetingEdits &edits, const QString &generation);

// The meeting store's carry-over port: the notes as stored, the display texts of the earlier
// action items ({"<index>": text}) and the time of saving; answers {"carried", "keptAsOwn"}.
std::function<meetingjson::Json(const std::optional<meetingjson::Json> &, const meetingjson::Json &, const meetingjson::Json &,
                                const meetingjson::Json &, MeetingEdits &)>
storePort(Anchors anchors = {});
// The re-anchoring that task changes across meetings run on every item before they change it.
TaskReanchor taskReanchor(Anchors anchors = {});
// The library's task changes' way to make an action item's correction, over stored notes.
TaskCorrection taskCorrection(Anchors anchors);

} // namespace MeetingTaskCarryOver
} // namespace qh
