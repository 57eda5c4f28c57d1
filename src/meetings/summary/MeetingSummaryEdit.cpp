/*
 * Turns one edit of a summary piece into a change of the meeting's stored edits, and reports a
 * conflict when what is on disk is neither what the user started from nor what the user wants.
 * `save` reads the notes and edits, hands them to `recordEdit`, and writes the edits back if they
 * came out different. `recordEdit` weighs three states: the stored notes without corrections, the
 * same notes with the edits so far, and the document the user was looking at. Depending on the
 * piece, the result lands in a detached correction, an action override, a user task or a summary
 * correction.
 */
#include "meetings/summary/MeetingSummaryEdit.h"
#include "core/StoredJson.h"

#include "meetings/notes/MeetingSummaryProse.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/store/MeetingStoreFiles.h"
#include "meetings/summary/MeetingSummaryCorrections.h"

#include <algorithm>

namespace qh {

using Kind = MeetingSummaryField::Kind;
using meetingjson::sameText;
using Error_ = MeetingSummarySaveError;

namespace {

// No mentions at all and an empty list of mentions count as different, as the comparison is that
// of the optionals.
bool agree(const MeetingSummaryEdit::Mentions &a, const MeetingSummaryEdit::Mentions &b)
{
    return a == b;
}

// An absent text matches nothing, not even an empty string. The inner call must stay qualified:
// the plain name would find this overload, wrap the text in an optional again and recurse without
// end.
bool sameText(const std::optional<QString> &a, const QString &b)
{
    return a && meetingjson::sameText(*a, b);
}

// The pointer goes into the list itself, so callers can change the element in place, but it must
// not be used after the list grows or shrinks.
template<typename List, typename Pred>
auto firstWhere(List &list, Pred pred)
{
    const auto it = std::find_if(list.begin(), list.end(), pred);
    return it == list.end() ? nullptr : &*it;
}

} // namespace

// A task made by `recordEdit` takes over its correction's id, so the id settles most lookups. The
// second test finds a task that carries another id but was made for the same action of the same
// generation.
bool MeetingSummaryEdit::isFromAction(const MeetingUserTask &task, qint64 index, const MeetingSummaryCorrection &correction,
                                      const MeetingNotesDocument &shown)
{
    if (task.id == correction.id)
        return true;
    return task.summaryCorrection && meetingjson::sameText(task.summaryCorrection->generation, shown.generation)
           && task.summaryCorrection->field == MeetingSummaryField::indexed(Kind::Action, index);
}

Result<void, MeetingSummarySaveError> MeetingSummaryEdit::recordEdit(const MeetingNotesDocument &stored, const MeetingSummaryField &field,
                                                                     const QString &givenText, const Mentions &mentions,
                                                                     const QString &base, const MeetingNotesDocument &shown,
                                                                     MeetingEdits &edits, const QDateTime &now)
{
    namespace Rows = MeetingSummaryRows;
    namespace Anchor = MeetingSummaryAnchoring;
    const MeetingNotesDocument current = MeetingSummaryCorrections::applyingCorrections(stored, edits);
    // Addresses are positions within one generation of the notes, so only with equal generations
    // does `field` point to the same piece in both documents.
    const bool sameGeneration = meetingjson::sameText(stored.generation, shown.generation);

    // The mentions of the piece must not have changed on disk to something else.
    const Mentions shownMentions = Rows::mentions(shown, field);
    // In regenerated notes the piece has to be found again from the shown one. If it has no match
    // there, there is nothing to compare and the mention check is left out.
    const std::optional<MeetingSummaryField> inCurrent =
        meetingjson::sameText(shown.generation, current.generation) ? std::optional(field) : Anchor::fieldMatching(current, field, shown);
    if (inCurrent) {
        const Mentions now = Rows::mentions(current, *inCurrent);
        // Mentions that already equal the wanted ones pass too, so repeating a finished save is no
        // conflict.
        if (!agree(now, shownMentions) && !agree(now, mentions))
            return Error_::Conflict;
    }

    // Text of nothing but whitespace becomes empty, which means removal below. Other text keeps
    // its outer spaces: "  " turns into "", while " a " stays as it is.
    const QString text = givenText.trimmed().isEmpty() ? QString() : givenText;
    // All changes go into this copy, so a conflict found halfway leaves the caller's edits whole.
    MeetingEdits e = edits;

    // A detached correction has no row in the notes and is addressed by its own id. It must still
    // be detached, with either the text the edit began from or the text wanted now.
    if (field.kind == Kind::Correction) {
        const auto *detached = firstWhere(current.summaryPresentation.detached, [&](const auto &c) { return c.id == field.correction; });
        if (!detached || (!meetingjson::sameText(detached->text, base) && !meetingjson::sameText(detached->text, text)))
            return Error_::Conflict;
        // The id can belong to a user task or to a summary correction. An emptied task stays in
        // the list and is marked deleted by its key, whereas an emptied correction is erased.
        if (auto *task = firstWhere(e.userTasks, [&](const MeetingUserTask &t) { return t.id == field.correction; })) {
            if (text.isEmpty()) {
                e.deletedActions.insert(task->key());
            } else {
                task->text = text;
                if (task->summaryCorrection)
                    task->summaryCorrection->mentions = mentions;
            }
        } else if (const auto it = std::find_if(e.summaryCorrections.begin(), e.summaryCorrections.end(),
                                                [&](const auto &c) { return c.id == field.correction; });
                   it != e.summaryCorrections.end()) {
            if (text.isEmpty()) {
                e.summaryCorrections.erase(it);
            } else {
                it->text = text;
                it->mentions = mentions;
            }
        }
        edits = std::move(e);
        return {};
    }

    // The correction that carries the edit.
    const MeetingSummaryPresentation &shownP = shown.summaryPresentation;
    std::optional<QUuid> appliedID;
    if (const auto it = shownP.applied.constFind(field); it != shownP.applied.cend())
        appliedID = *it;
    // An action's correction is taken from the shown presentation by the action's index, the
    // others from the edits by the applied id.
    std::optional<MeetingSummaryCorrection> existing;
    if (field.kind == Kind::Action) {
        if (const auto it = shownP.actionOrigins.constFind(field.first); it != shownP.actionOrigins.cend())
            existing = *it;
    } else if (appliedID) {
        if (const auto *c = firstWhere(e.summaryCorrections, [&](const auto &c) { return c.id == *appliedID; }))
            existing = *c;
    }
    // Reusing the earlier correction keeps its id and anchor, so a second edit replaces the first
    // instead of standing beside it. Just the text and mentions are overwritten.
    MeetingSummaryCorrection k;
    if (existing) {
        k = *existing;
    } else {
        auto made = Anchor::correction(shown, field, text);
        if (!made)
            return made.error();
        k = *made;
    }
    k.text = text;
    k.mentions = mentions;

    // Where the edit belongs in the stored notes. After a regeneration the anchor is matched
    // against the uncorrected rows, and the target stays empty when none fits.
    std::optional<MeetingSummaryField> target;
    if (sameGeneration)
        target = field;
    else if (const auto row = Anchor::rowFor(stored, k, Rows::rows(stored)))
        target = row->field;

    const MeetingSummaryPresentation &currentP = current.summaryPresentation;
    // A correction the user saw must still exist, either on the target or among the detached ones.
    // If it is in neither place, it was removed or replaced since, and saving would bring it back
    // unasked.
    if (appliedID) {
        const bool standsThere = target && currentP.applied.contains(*target) && currentP.applied.value(*target) == *appliedID;
        const bool detached = std::any_of(currentP.detached.begin(), currentP.detached.end(), [&](const auto &c) { return c.id == *appliedID; });
        if (!standsThere && !detached)
            return Error_::Conflict;
    }

    // Regenerated words that carry no correction are not compared, because they can differ from
    // `base` without anyone having edited them.
    if (target && (sameGeneration || Rows::isCorrected(current, *target))) {
        const auto now = Rows::text(current, *target);
        if (!now)
            return Error_::Conflict;
        // An uncorrected action saved with a placeholder in its text has to be recorded even if
        // the words are equal, so the no-change exit below must not take it.
        const bool placeholder = target->kind == Kind::Action && !Rows::isCorrected(current, *target)
                                 && MeetingSummaryProse::containsPlaceholder(text);
        if (meetingjson::sameText(*now, text) && !placeholder && agree(Rows::mentions(current, *target), mentions))
            return {};
        // Example: with base "Send plan" and wanted text "Send draft", finding "Send draft" with
        // the same mentions has already succeeded above, "Send plan" goes on, and "Send budget" is
        // a conflict.
        if (!meetingjson::sameText(*now, base))
            return Error_::Conflict;
    }

    // The action still has a row, so its edit is kept under the key of the stored action rather
    // than as a correction of its own.
    if (field.kind == Kind::Action && target && target->kind == Kind::Action) {
        const QString key = stored.actionItemKey(target->first);
        if (text.isEmpty()) {
            e.deletedActions.insert(key);
        } else {
            // Saving text for an action that was deleted brings it back.
            e.deletedActions.remove(key);
            const QString own = stored.notes.actionItems[size_t(target->first)].text;
            // Going back to the notes' own words drops the override. Mentions or a placeholder
            // make the text more than those words, so then it is kept.
            if (meetingjson::sameText(text, own) && !mentions && !MeetingSummaryProse::containsPlaceholder(text))
                e.actionText.remove(key);
            else
                e.actionText.insert(key, text);
        }
        // An origin exists only as long as there is an override or a deletion for it to explain.
        if (e.actionText.contains(key) || e.deletedActions.contains(key)) {
            e.summaryActionOrigins.insert(key, k);
            e.version = 2;
        } else {
            e.summaryActionOrigins.remove(key);
        }
    } else if (field.kind == Kind::Action) {
        // The item is gone from the stored notes: its edit lives on as a task.
        auto *task = firstWhere(e.userTasks, [&](const MeetingUserTask &t) { return isFromAction(t, field.first, k, shown); });
        if (task) {
            // A task deleted in the meantime is not revived by an edit begun before that.
            if (e.deletedActions.contains(task->key()))
                return Error_::Conflict;
            if (!meetingjson::sameText(task->text, base) && !meetingjson::sameText(task->text, text))
                return Error_::Conflict;
            if (text.isEmpty()) {
                e.deletedActions.insert(task->key());
            } else {
                task->text = text;
                if (task->summaryCorrection) {
                    task->summaryCorrection->mentions = mentions;
                } else {
                    task->summaryCorrection = k;
                    e.version = 2;
                }
            }
        } else if (!text.isEmpty()) {
            MeetingUserTask added;
            // Sharing the correction's id lets `isFromAction` find this task when the same action
            // is edited again.
            added.id = k.id;
            added.text = text;
            added.createdAt = now;
            if (!k.sources.isEmpty())
                added.source = k.sources.first();
            const auto &item = shown.notes.actionItems;
            // Owner and due day come from the shown document, as the stored notes no longer have
            // the item. The index is checked because it addresses that document's list directly.
            if (field.first >= 0 && field.first < qint64(item.size())) {
                added.owner = item[size_t(field.first)].owner.value_or(QString());
                added.dueDay = item[size_t(field.first)].dueDate;
            } else {
                added.owner = QString();
            }
            added.summaryCorrection = k;
            e.userTasks.push_back(std::move(added));
            e.version = 2;
        } else if (!std::any_of(e.summaryCorrections.begin(), e.summaryCorrections.end(), [&](const auto &c) {
                       return meetingjson::sameText(c.generation, k.generation) && c.field == field;
                   })) {
            // Emptying an action that has neither row nor task leaves a correction with empty
            // text. The test above keeps a repeated save from adding a second one.
            e.summaryCorrections.push_back(k);
            e.version = 2;
        }
    } else {
        // Without a target there are no own words to return to, so the edit is then kept whatever
        // its text.
        const std::optional<QString> own = target ? Rows::text(stored, *target) : std::nullopt;
        const bool backToOwnWords = sameText(own, text) && !mentions;
        const auto byApplied = appliedID ? std::find_if(e.summaryCorrections.begin(), e.summaryCorrections.end(),
                                                        [&](const auto &c) { return c.id == *appliedID; })
                                         : e.summaryCorrections.end();
        if (byApplied != e.summaryCorrections.end()) {
            if (!meetingjson::sameText(byApplied->text, base) && !meetingjson::sameText(byApplied->text, text))
                return Error_::Conflict;
            if (backToOwnWords) {
                // With the correction gone, the notes' own words show again.
                e.summaryCorrections.erase(byApplied);
            } else {
                byApplied->text = text;
                byApplied->mentions = mentions;
            }
        } else if (backToOwnWords) {
            return {};
        } else if (auto *same = firstWhere(e.summaryCorrections, [&](const auto &c) {
                       return c.field == field && meetingjson::sameText(c.generation, shown.generation);
                   })) {
            // The edits already hold a correction for this piece that the user did not see
            // applied. It is changed in place, under the same base-or-wanted rule, so that the
            // piece does not get two.
            if (!meetingjson::sameText(same->text, base) && !meetingjson::sameText(same->text, text))
                return Error_::Conflict;
            same->text = text;
            same->mentions = mentions;
        } else {
            e.summaryCorrections.push_back(k);
            e.version = 2;
        }
    }
    edits = std::move(e);
    return {};
}

Result<MeetingNotesDocument, MeetingSummaryEdit::SaveFailure>
MeetingSummaryEdit::save(MeetingStore &store, const QUuid &meeting, const MeetingSummaryField &field, const QString &text,
                         const Mentions &mentions, const QString &base, const MeetingNotesDocument &shown)
{
    using F = SaveFailure::Kind;
    auto read = store.notesAndEdits(meeting);
    if (!read)
        return SaveFailure{F::Storage, read.error()};
    if (store.isReadOnly(meeting))
        return SaveFailure{F::ReadOnly, {}};
    if (!read->first)
        return SaveFailure{F::Unavailable, {}};
    auto stored = MeetingNotesDocument::fromJson(*read->first);
    if (!stored)
        return SaveFailure{F::Storage, stored.error()};
    MeetingEdits edits = read->second;
    const auto recorded = recordEdit(*stored, field, text, mentions, base, shown, edits, store.now());
    // Any refusal other than a conflict, such as no anchor being made for the piece, is reported
    // as unavailable. The storage error stays empty here.
    if (!recorded)
        return SaveFailure{recorded.error() == MeetingSummarySaveError::Conflict ? F::Conflict : F::Unavailable, {}};
    if (!(edits == read->second)) {
        const auto json = edits.toJson();
        if (Status written = store.writeFile(json, meetingstore::kEditsFile, meeting); !written)
            return SaveFailure{F::Storage, written.error()};
    }
    return MeetingSummaryCorrections::applyingCorrections(*stored, edits);
}

} // namespace qh
