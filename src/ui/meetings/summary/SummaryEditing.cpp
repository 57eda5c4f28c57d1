#include "ui/meetings/summary/SummaryEditing.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/summary/MeetingSummaryRows.h"

namespace qh {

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
    auto draft = std::make_shared<MeetingSummaryDraft>(document->id(), key, notes, *raw, render(*raw), render,
                                                       MeetingSummaryWiring::draftSave(*store, document->id()), *clock,
                                                       MeetingSummaryWiring::draftFields(name));
    draft->attachReferences(document->runs(key), MeetingSummaryRows::mentions(notes, field),
                            MeetingSummaryWiring::draftSave(*store, document->id()));
    drafts->add(draft, document);
    return draft;
}

} // namespace qh
