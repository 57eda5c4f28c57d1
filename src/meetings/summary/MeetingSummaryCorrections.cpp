/*
 * Lays the user's edits over a copy of the notes. Corrections are first assigned to rows; then
 * actions take their text from the edits stored under their key, and other rows from the one
 * correction that landed on them. Corrections that could not be applied are listed as detached,
 * along with user tasks that carry a correction. Original words come from the untouched input, new
 * ones go into the copy.
 */
#include "meetings/summary/MeetingSummaryCorrections.h"

#include "meetings/summary/MeetingSummaryAnchoring.h"

#include <QSet>

namespace qh {

using Kind = MeetingSummaryField::Kind;

MeetingNotesDocument MeetingSummaryCorrections::applyingCorrections(const MeetingNotesDocument &document, const MeetingEdits &edits)
{
    MeetingNotesDocument result = document;
    MeetingSummaryPresentation &p = result.summaryPresentation;
    const std::vector<MeetingSummaryRow> rows = MeetingSummaryRows::rows(document);

    // The groups point into the edits, which stay unchanged for the whole call.
    QHash<MeetingSummaryField, std::vector<const MeetingSummaryCorrection *>> groups;
    for (const auto &c : edits.summaryCorrections) {
        if (const auto row = MeetingSummaryAnchoring::rowFor(document, c, rows))
            groups[row->field].push_back(&c);
    }

    for (const MeetingSummaryRow &row : rows) {
        if (row.field.kind == Kind::Action) {
            const qint64 i = row.field.first;
            const QString key = document.actionItemKey(i);
            std::optional<QString> text;
            // Deletion wins over a rewording of the same action and shows as empty text.
            if (edits.deletedActions.contains(key))
                text = QString();
            else if (const auto it = edits.actionText.constFind(key); it != edits.actionText.cend())
                text = *it;
            if (!text)
                continue;
            p.originalWords.insert(row.field, *row.path->text(document.notes));
            *row.path->text(result.notes) = *text;
            p.editedActions.insert(i);
            // The copy may bring an origin and mentions from earlier edits. Those are removed when
            // the current edit has none, so they do not describe the wrong text.
            const auto origin = edits.summaryActionOrigins.constFind(key);
            if (origin != edits.summaryActionOrigins.cend())
                p.actionOrigins.insert(i, *origin);
            else
                p.actionOrigins.remove(i);
            if (origin != edits.summaryActionOrigins.cend() && origin->mentions)
                p.mentions.insert(row.field, *origin->mentions);
            else
                p.mentions.remove(row.field);
            continue;
        }
        const auto group = groups.constFind(row.field);
        // With two corrections on one row neither is applied; those with text end up detached.
        if (group == groups.cend() || group->size() != 1)
            continue;
        const MeetingSummaryCorrection &c = *group->front();
        if (row.path) {
            p.originalWords.insert(row.field, *row.path->text(document.notes));
            *row.path->text(result.notes) = c.text;
        } else {
            // A row without a path is written to the gist.
            p.originalWords.insert(row.field, document.notes.gist.value_or(QString()));
            result.notes.gist = c.text;
        }
        p.applied.insert(row.field, c.id);
        if (c.mentions)
            p.mentions.insert(row.field, *c.mentions);
        else
            p.mentions.remove(row.field);
    }

    // Includes ids the document already brought as applied, so these are not listed as detached as
    // well.
    const QSet<QUuid> applied(p.applied.cbegin(), p.applied.cend());
    std::vector<MeetingSummaryCorrection> detached;
    for (const auto &c : edits.summaryCorrections) {
        // An unapplied correction with empty text is dropped, as it has nothing to show.
        if (!applied.contains(c.id) && !c.text.isEmpty())
            detached.push_back(c);
    }
    for (const auto &task : edits.userTasks) {
        if (edits.deletedActions.contains(task.key()) || !task.summaryCorrection)
            continue;
        MeetingSummaryCorrection c = *task.summaryCorrection;
        // The task's present text replaces the one stored in its correction.
        c.text = task.text;
        detached.push_back(std::move(c));
    }
    p.detached = std::move(detached);
    return result;
}

} // namespace qh
