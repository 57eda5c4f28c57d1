#include "ui/meetings/summary/SummaryEditing.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/summary/MeetingSummaryRows.h"

#include <QPointer>

namespace qh {

namespace {

QCoro::Task<Result<MeetingNotesDocument>> pageSave(MeetingSummaryDraft::SaveFunction save, QPointer<MeetingDocument> document,
                                                   QPointer<MeetingsLibrary> library, QUuid meeting, QString field, QString value,
                                                   std::optional<MeetingSummaryDraft::Mentions> authored, MeetingNotesDocument base,
                                                   QString expected)
{
    if (library)
        co_await library->pendingWrites();
    auto saving = save(std::move(field), std::move(value), std::move(authored), std::move(base), std::move(expected));
    Result<MeetingNotesDocument> result = co_await std::move(saving);
    if (document)
        co_await document->adoptSummarySave(bool(result));
    if (result && library)
        co_await library->refreshEdited(meeting);
    co_return result;
}

MeetingSummaryDraft::SaveFunction pageWriter(MeetingStore &store, MeetingDocument &document, MeetingsLibrary *library)
{
    return [save = MeetingSummaryWiring::draftSave(store, document.id()), document = QPointer<MeetingDocument>(&document),
            library = QPointer<MeetingsLibrary>(library), meeting = document.id()](
               QString field, QString value, std::optional<MeetingSummaryDraft::Mentions> authored, MeetingNotesDocument base,
               QString expected) {
        return pageSave(save, document, library, meeting, std::move(field), std::move(value), std::move(authored), std::move(base),
                        std::move(expected));
    };
}

} // namespace

std::shared_ptr<MeetingSummaryDraft> SummaryEditing::begin(const MeetingSummaryField &field) const
{
    if (!document || !drafts || !store || !clock || document->isReadOnly() || !document->notes())
        return nullptr;
    const MeetingNotesDocument &notes = *document->notes();
    const QString key = MeetingSummaryWiring::fieldKey(field);
    if (auto reused = drafts->reusable(document->id(), key, notes.generation))
        return reused;
    const auto raw = MeetingSummaryRows::text(notes, field);
    if (!raw)
        return nullptr;
    const MeetingSpeakerNames names = document->makeSpeakerNames();
    const bool verbatim = MeetingSummaryRows::isVerbatim(notes, field);
    const auto render = [names, verbatim](const QString &text) { return verbatim ? text : names.displayText(text); };
    const auto name = [names](const QString &placeholder) { return names.displayText(placeholder); };
    // An action item renamed on the Tasks tab reads in the Summary as its task does, and is
    // edited from that wording: the one the store holds (as typed, so kept verbatim), which this
    // document's notes may not have read yet.
    // Compared with the field as the Summary shows it, its stored mentions under their current
    // names: a mention whose speaker or person was renamed since reads so in the task as well,
    // and is no renaming of the task.
    QString shown;
    for (const MeetingMentionRun &run : document->runs(key))
        shown += run.text;
    if (const auto renamed = renamedTask(field); renamed && *renamed != shown) {
        const auto asTyped = [](const QString &text) { return text; };
        auto draft = std::make_shared<MeetingSummaryDraft>(document->id(), key, notes, *renamed, *renamed, asTyped,
                                                           pageWriter(*store, *document, library), *clock,
                                                           MeetingSummaryWiring::draftFields(name));
        draft->attachReferences({MeetingMentionRun{*renamed, std::nullopt, {}, false, false}}, std::nullopt,
                                pageWriter(*store, *document, library));
        drafts->add(draft, document);
        return draft;
    }
    auto draft = std::make_shared<MeetingSummaryDraft>(document->id(), key, notes, *raw, render(*raw), render,
                                                       pageWriter(*store, *document, library), *clock,
                                                       MeetingSummaryWiring::draftFields(name));
    draft->attachReferences(document->runs(key), MeetingSummaryRows::mentions(notes, field), pageWriter(*store, *document, library));
    drafts->add(draft, document);
    return draft;
}

std::optional<QString> SummaryEditing::renamedTask(const MeetingSummaryField &field) const
{
    if (field.kind != MeetingSummaryField::Kind::Action || !library || !document || !document->notes())
        return std::nullopt;
    // By the item's key, not its place: a task the library read from notes written before holds
    // the old wording of whatever item stood there.
    const QString key = document->notes()->actionItemKey(field.first);
    for (const library::TaskItem &task : library->tasks(document->id()))
        if (task.origin.kind == library::TaskItem::Origin::Kind::Notes && task.key == key)
            return task.text;
    return std::nullopt;
}

} // namespace qh
