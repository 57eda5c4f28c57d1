#include "ui/meetings/mynotes/MyNotesPageTabs.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/mynotes/LiveNotesTab.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/page/MeetingPageModel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qh::MyNotesPageTabs {

namespace {

// There are notes to write again, as the Summary's own offer asks.
bool canRewrite(const MeetingPageModel &model)
{
    const MeetingDocument *document = model.document();
    return document && document->notes() && model.notesAvailability() == AIFeatureAvailability::on && !model.isRewriting();
}

} // namespace

QWidget *editor(MeetingPageModel &model, MeetingPageCommands &commands, Pasteboard &pasteboard, MeetingsLibrary &library,
                QWidget *parent)
{
    MeetingDocument *document = model.document();
    if (!document)
        return nullptr;
    QPointer<MeetingDocument> shown(document);
    MeetingCitedLineLookup lookup = [shown](const QString &source) -> std::optional<MeetingCitedLine> {
        if (!shown)
            return std::nullopt;
        const auto line = shown->line(source);
        if (!line)
            return std::nullopt;
        return MeetingCitedLine{line->speaker, line->start, line->text};
    };
    auto *editor = new MyNotesEditor(*document, std::move(lookup), model.clock(), pasteboard, library, parent);
    editor->setCanRewrite(canRewrite(model));
    QPointer<MeetingPageModel> page(&model);
    QPointer<MeetingPageCommands> actions(&commands);
    QObject::connect(&model, &MeetingPageModel::changed, editor, [editor, page] {
        if (page)
            editor->setCanRewrite(canRewrite(*page));
    });
    QObject::connect(editor, &MyNotesEditor::rewriteRequested, editor, [actions] {
        if (actions)
            actions->writeAgain();
    });
    QObject::connect(editor, &MyNotesEditor::cited, editor, [page](const QString &source, const QString &anchor) {
        if (page)
            page->citeFrom(MeetingPageTab::Thoughts, anchor, source);
    });
    // The application's ways out save what was typed within the delayed save's two seconds.
    if (MeetingSummaryDrafts *drafts = model.services().drafts) {
        QPointer<MyNotesEditorModel> notes(editor->model());
        const QUuid meeting = document->id();
        drafts->addDelayedSave(
            editor->model(), [meeting](const QUuid &id) { return id == meeting; }, [notes] { return notes && notes->hasPendingSave(); },
            [notes]() -> QCoro::Task<void> {
                const QPointer<MyNotesEditorModel> held = notes;
                if (held)
                    co_await held->saveNow();
            });
    }
    return editor;
}

QWidget *live(MeetingPageModel &model, MeetingNotepad *notepad, std::function<void()> showNotepad, QWidget *parent)
{
    if (!notepad)
        return nullptr;
    auto *tab = new LiveNotesTab(*notepad, model.lastTime(), parent);
    QPointer<MeetingPageModel> page(&model);
    // The recap arrives after the page opens.
    QObject::connect(&model, &MeetingPageModel::changed, tab, [tab, page] {
        if (page)
            tab->setLastTime(page->lastTime());
    });
    QObject::connect(tab, &LiveNotesTab::openNotepadRequested, tab, [showNotepad = std::move(showNotepad)] {
        if (showNotepad)
            showNotepad();
    });
    return tab;
}

QWidget *liveTranscript(MeetingPageModel &model, MeetingLiveTranscript *transcript, QWidget *parent)
{
    if (!transcript)
        return nullptr;
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 0, 0, 0);
    auto *content = new LiveTranscriptContent(transcript, box, &model.clipboard());
    content->setHighlighted(model.highlighted());
    column->addWidget(content);
    column->addStretch(1);
    QPointer<MeetingPageModel> page(&model);
    QObject::connect(&model, &MeetingPageModel::highlightedChanged, content, [content, page] {
        if (page)
            content->setHighlighted(page->highlighted());
    });
    // New lines are followed only while the user is at the end.
    QObject::connect(content, &LiveTranscriptContent::newLines, content, [page] {
        if (page && page->isNearBottom())
            page->requestLiveScroll();
    });
    return box;
}

} // namespace qh::MyNotesPageTabs
