/*
 * Builds the callback sets through which the meeting document, the summary drafts, the task
 * carry-over and the library index reach the summary engine. A callback that receives a text key
 * first turns it back into a structured address with field(); a key that does not parse gives none
 * or false from the queries and an Unavailable error from the two saving paths. The callbacks hold
 * little state: the draft save keeps a pointer to the store, and the library's anchor callback
 * shares one corrected copy of the notes.
 */
#include "meetings/feature/MeetingSummaryWiring.h"
#include "core/StoredJson.h"

#include "meetings/notes/MeetingSummaryProse.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/summary/MeetingSummaryAnchoring.h"
#include "meetings/summary/MeetingSummaryCorrections.h"
#include "meetings/summary/MeetingSummaryEdit.h"
#include "meetings/summary/MeetingSummaryRows.h"

namespace qh::MeetingSummaryWiring {

namespace {

// Narrows the engine's error to the two kinds the document is told about: Conflict stays Conflict,
// and anything else becomes Unavailable.
Error documentSaveError(MeetingSummarySaveError error)
{
    return MeetingSummarySaveErrors::make(error == MeetingSummarySaveError::Conflict ? MeetingSummarySaveErrors::Kind::Conflict
                                                                                     : MeetingSummarySaveErrors::Kind::Unavailable);
}

} // namespace

QString fieldKey(const MeetingSummaryField &field)
{
    // Must stay the exact counterpart of field(), because drafts and the document hand these
    // strings back to be parsed.
    return QString::fromStdString(field.toJson().dump());
}

std::optional<MeetingSummaryField> field(const QString &key)
{
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested below, instead of throwing.
    const auto parsed = meetingjson::Json::parse(key.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    // Well-formed JSON need not be a summary address, hence this second check.
    auto decoded = MeetingSummaryField::fromJson(parsed);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::vector<MeetingMentionRun> runs(const MeetingNotesDocument &notes, const MeetingSpeakerNames &names, const MeetingSummaryField &field)
{
    const auto text = MeetingSummaryRows::text(notes, field);
    if (!text)
        return {};
    // Recorded mentions win over reading the prose. A list that is present but empty still takes
    // this branch, so the text is then not searched for speakers.
    if (const auto mentions = MeetingSummaryRows::mentions(notes, field))
        return MeetingMentions::runs(*text, *mentions, [&names](const MeetingMentionSpan &span) { return MeetingSummaryRows::run(names, span); });
    return MeetingSummaryProse::runs(*text, names, MeetingSummaryRows::isVerbatim(notes, field));
}

MeetingDocument::Hooks documentHooks()
{
    MeetingDocument::Hooks hooks;
    hooks.applyingCorrections = [](const MeetingNotesDocument &notes, const MeetingEdits &edits) {
        return MeetingSummaryCorrections::applyingCorrections(notes, edits);
    };
    hooks.fieldText = [](const MeetingNotesDocument &notes, const QString &key) -> std::optional<QString> {
        const auto f = field(key);
        return f ? MeetingSummaryRows::text(notes, *f) : std::nullopt;
    };
    hooks.fieldMentions = [](const MeetingNotesDocument &notes, const QString &key) -> std::optional<std::vector<MeetingMentionSpan>> {
        const auto f = field(key);
        return f ? MeetingSummaryRows::mentions(notes, *f) : std::nullopt;
    };
    hooks.isVerbatim = [](const MeetingNotesDocument &notes, const QString &key) {
        const auto f = field(key);
        // A key that is no address counts as not verbatim, as it does in draftFields().
        return f && MeetingSummaryRows::isVerbatim(notes, *f);
    };
    hooks.proseRuns = [](const QString &text, const MeetingSpeakerNames &names, bool verbatim) {
        return MeetingSummaryProse::runs(text, names, verbatim);
    };
    // `edits` is changed in place. `seen` is the version of the notes the user was editing and
    // `disk` the one the correction is recorded against, so a difference between them can be
    // reported as a conflict.
    hooks.recordCorrection = [](MeetingEdits &edits, const QString &key, const QString &text, const MeetingNotesDocument &seen,
                                const QString &previousText, const std::vector<MeetingMentionSpan> &mentions, const QDateTime &now,
                                const MeetingNotesDocument &disk) -> Status {
        const auto f = field(key);
        if (!f)
            return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Unavailable);
        // Here `disk` comes first and `seen` sixth, while the hook receives `seen` before `disk`.
        // Both have the same type, so swapping them would still compile.
        const auto recorded = MeetingSummaryEdit::recordEdit(disk, *f, text, mentions, previousText, seen, edits, now);
        if (!recorded)
            return documentSaveError(recorded.error());
        return {};
    };
    return hooks;
}

// Only applyEdit uses `name`, which is therefore moved into it; the other callbacks depend on
// their arguments alone.
MeetingSummaryDraft::Fields draftFields(std::function<QString(const QString &)> name)
{
    MeetingSummaryDraft::Fields fields;
    // Asks whether edits to the piece are kept verbatim, which is a separate question from
    // isVerbatim below, whether the piece itself is verbatim. The two may differ for the same key.
    fields.isLiteral = [](const MeetingNotesDocument &notes, const QString &key) {
        const auto f = field(key);
        return f && MeetingSummaryRows::keepsEditsVerbatim(notes, *f);
    };
    fields.isVerbatim = [](const MeetingNotesDocument &notes, const QString &key) {
        const auto f = field(key);
        return f && MeetingSummaryRows::isVerbatim(notes, *f);
    };
    fields.text = [](const MeetingNotesDocument &notes, const QString &key) -> std::optional<QString> {
        const auto f = field(key);
        return f ? MeetingSummaryRows::text(notes, *f) : std::nullopt;
    };
    fields.relocatedField = [](const MeetingNotesDocument &newer, const QString &key,
                               const MeetingNotesDocument &older) -> std::optional<QString> {
        const auto f = field(key);
        if (!f)
            return std::nullopt;
        // Looks in `newer` for the piece that `key` addressed in `older`. The match is encoded as
        // a key again, so a piece found at another index gets a different key, and the old one
        // must not be used with the newer notes.
        const auto found = MeetingSummaryAnchoring::fieldMatching(newer, *f, older);
        return found ? std::optional(fieldKey(*found)) : std::nullopt;
    };
    fields.applyEdit = [name = std::move(name)](const QString &raw, const QString &oldDisplay, const QString &newDisplay,
                                                std::optional<MeetingTextRange> range) {
        return MeetingSummaryProse::editedRaw(raw, oldDisplay, newDisplay, range, name);
    };
    return fields;
}

MeetingSummaryDraft::SaveFunction draftSave(MeetingStore &store, const QUuid &meeting)
{
    // The store is captured by address and must outlive the returned function. Captures belong to
    // the function object, not to the coroutine's frame, so they are used before the co_await;
    // reading one after it would need that object to be still alive. The parameters are taken by
    // value for the same reason.
    return [store = &store, meeting](QString key, QString value, std::optional<MeetingSummaryDraft::Mentions> authored,
                                     MeetingNotesDocument base, QString expected) -> QCoro::Task<Result<MeetingNotesDocument>> {
        const auto f = field(key);
        if (!f)
            co_return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Unavailable);
        // The work carries copies of everything it needs and reaches the store only through `s`,
        // the reference run() gives it.
        auto saving = store->run([meeting, f = *f, value, authored, base, expected](MeetingStore &s) -> Result<MeetingNotesDocument> {
            using Kind = MeetingSummaryEdit::SaveFailure::Kind;
            auto saved = MeetingSummaryEdit::save(s, meeting, f, value, authored, expected, base);
            if (saved)
                return std::move(*saved);
            switch (saved.error().kind) {
            case Kind::Conflict:
                return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
            case Kind::Unavailable:
                return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Unavailable);
            case Kind::ReadOnly:
                return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
            // A storage failure has no fixed translation: it leaves the switch, and the error it
            // carries is returned unchanged below.
            case Kind::Storage:
                break;
            }
            return saved.error().error;
        });
        co_return co_await std::move(saving);
    };
}

// The two callbacks are a pair: `correction` makes an anchor for an action from its index and
// text, and `actionIndex` finds that anchor's action in other notes.
MeetingTaskCarryOver::Anchors taskAnchors()
{
    MeetingTaskCarryOver::Anchors anchors;
    anchors.correction = [](const MeetingNotesDocument &notes, qsizetype index,
                            const QString &text) -> std::optional<MeetingSummaryCorrection> {
        auto made = MeetingSummaryAnchoring::correction(notes, MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, index), text);
        if (!made)
            return std::nullopt;
        return *made;
    };
    anchors.actionIndex = [](const MeetingNotesDocument &notes, const MeetingSummaryCorrection &correction) -> std::optional<qsizetype> {
        // Checked before the rows are built, which spares that work for corrections of other
        // kinds.
        if (correction.field.kind != MeetingSummaryField::Kind::Action)
            return std::nullopt;
        const auto row = MeetingSummaryAnchoring::rowFor(notes, correction, MeetingSummaryRows::rows(notes));
        // The row found is tested too, since its number would mean something else for a piece that
        // is not an action.
        if (!row || row->field.kind != MeetingSummaryField::Kind::Action)
            return std::nullopt;
        return qsizetype(row->field.first);
    };
    return anchors;
}

MeetingLibraryIndex::CorrectNotes correctedNotes()
{
    return [](const meetingjson::Json &stored, const MeetingEdits &edits) -> MeetingLibraryIndex::CorrectedNotes {
        const auto notes = MeetingNotesDocument::fromJson(stored);
        // The stored JSON goes back untouched, with nothing detached and no actionAnchor set.
        if (!notes)
            return {stored, {}};
        // Notes and rows are held by shared pointers because actionAnchor uses them after this
        // call has returned. Copies of the callback share them as well.
        auto corrected =
            std::make_shared<const MeetingNotesDocument>(MeetingSummaryCorrections::applyingCorrections(*notes, edits));
        // Built once here, so that asking for the anchors of many actions does not list the rows
        // again each time.
        auto rows = std::make_shared<const std::vector<MeetingSummaryRow>>(MeetingSummaryRows::rows(*corrected));
        MeetingLibraryIndex::CorrectedNotes out{
            corrected->toJson(), corrected->summaryPresentation.detached, corrected->summaryPresentation.mentions, {}};
        out.actionAnchor = [corrected, rows](qsizetype index,
                                             const QString &text) -> std::optional<MeetingSummaryCorrection> {
            // The index counts actions in the corrected notes, not in the stored ones. `rows` must
            // come from those same notes, and the capture keeps it alive behind the raw pointer.
            auto made = MeetingSummaryAnchoring::correction(
                *corrected, MeetingSummaryField::indexed(MeetingSummaryField::Kind::Action, index), text, rows.get());
            return made ? std::optional(*made) : std::nullopt;
        };
        return out;
    };
}

} // namespace qh::MeetingSummaryWiring
