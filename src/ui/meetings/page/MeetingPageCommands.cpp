#include "ui/meetings/page/MeetingPageCommands.h"

#include "ui/meetings/page/MeetingPageText.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotesRichCopy.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "insertion/paste/UserClipboard.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageUndo.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUndoStack>

namespace qh {

namespace {

// Puts the Markdown's text, HTML and RTF on the page's clipboard; false without Markdown.
bool copyRichly(Pasteboard &clipboard, const std::optional<QString> &markdown)
{
    const auto data = meetingrichcopy::mimeData(markdown);
    return data && copyMimeData(clipboard, *data);
}

// Asks before a step that can't be taken back. The dialog is the window's and may outlive the
// page that asked: the step takes nothing from the page but what it carries.
void confirmThen(QHDialogCenter &dialogs, const QString &title, const QString &message, const QString &action,
                 QHDialogCenter::Action::Role role, std::function<void()> step)
{
    dialogs.present(QHDialogCenter::Dialog::confirmation(title, message, pageTr("Cancel"), action, role, std::move(step)));
}

} // namespace

MeetingPageCommands::MeetingPageCommands(MeetingPageModel &model, QObject *parent) : QObject(parent), m_model(&model)
{
}

MeetingPageModel::HeaderActions MeetingPageCommands::headerActions()
{
    QPointer<MeetingPageCommands> self(this);
    const auto start = [self](QCoro::Task<void> (MeetingPageCommands::*command)()) {
        return [self, command] {
            if (self)
                [[maybe_unused]] auto task = (self->*command)();
        };
    };
    MeetingPageModel::HeaderActions actions;
    actions.copyNotes = start(&MeetingPageCommands::copyNotes);
    actions.copyMarkdown = start(&MeetingPageCommands::copyMarkdown);
    actions.exportNotes = start(&MeetingPageCommands::exportMarkdown);
    actions.writeAgain = [self] {
        if (self)
            self->writeAgain();
    };
    actions.deleteAudio = [self] {
        if (self)
            self->deleteAudio();
    };
    actions.deleteMeeting = start(&MeetingPageCommands::deleteMeeting);
    return actions;
}

MeetingPageCommands::Settling MeetingPageCommands::settling() const
{
    Settling s;
    if (!m_model)
        return s;
    s.model = m_model;
    s.document = m_model->document();
    s.id = s.document ? s.document->id() : QUuid();
    s.services = m_model->services();
    s.clipboard = &m_model->clipboard();
    return s;
}

// Reads only what `s` holds after each wait: the commands, the page and its document may have
// gone. The meeting as it is on disk: the page's document read again, or, once that went, the
// meeting opened afresh by its id.
QCoro::Task<MeetingPageCommands::Settled> MeetingPageCommands::settle(Settling s)
{
    Settled out;
    // Without a meeting there is nothing to read, which the copy then says.
    if (s.id.isNull()) {
        out.settled = true;
        co_return out;
    }
    if (s.services.drafts && !co_await s.services.drafts->flush(s.id)) {
        if (s.model)
            s.model->setTab(MeetingPageTab::Summary);
        co_return out;
    }
    out.settled = true;
    if (s.services.library)
        co_await s.services.library->pendingWrites();
    if (s.document)
        co_await s.document->load();
    if (s.document) {
        out.shown = s.document;
        co_return out;
    }
    if (s.services.openDocument)
        out.reopened = s.services.openDocument(s.id);
    if (out.reopened)
        co_await out.reopened->load();
    co_return out;
}

const MeetingDocument *MeetingPageCommands::Settled::document() const
{
    return reopened ? reopened.get() : shown.data();
}

QCoro::Task<bool> MeetingPageCommands::settleSummaryEdits()
{
    const Settled settled = co_await settle(settling());
    co_return settled.settled && settled.document();
}

// A meeting that can no longer be read says so as a copy that finds no notes does.
QCoro::Task<void> MeetingPageCommands::copyFromMeeting(CopyFrom copy)
{
    QPointer<MeetingPageCommands> self(this);
    const Settling s = settling();
    const Settled settled = co_await settle(s);
    if (settled.settled) {
        const Copied result = copy(settled.document(), s.clipboard);
        if (s.services.toasts)
            showCopyNotesResult(result.copied, result.message, *s.services.toasts);
    }
    if (self)
        Q_EMIT self->finished();
}

QCoro::Task<void> MeetingPageCommands::copyNotes()
{
    return copyFromMeeting([](const MeetingDocument *document, Pasteboard *clipboard) {
        return Copied{document && clipboard && copyRichly(*clipboard, document->notesText()),
                      document && document->notes() ? pageTr("Notes copied") : pageTr("Transcript copied")};
    });
}

QCoro::Task<void> MeetingPageCommands::copyMarkdown()
{
    // The notes as the settled document holds them, as Markdown text alone: a rich editor
    // pastes the marks, not formatted notes.
    return copyFromMeeting([](const MeetingDocument *document, Pasteboard *clipboard) {
        const std::optional<QString> markdown = document ? document->notesText() : std::nullopt;
        return Copied{markdown && clipboard && copyText(*clipboard, *markdown), pageTr("Copied as Markdown")};
    });
}

QCoro::Task<void> MeetingPageCommands::copySection(QString key)
{
    return copyFromMeeting([key](const MeetingDocument *document, Pasteboard *clipboard) {
        return Copied{document && clipboard && copyRichly(*clipboard, document->sectionText(key)), pageTr("Section copied")};
    });
}

void MeetingPageCommands::startCopyNotes()
{
    [[maybe_unused]] auto task = copyNotes();
}

void MeetingPageCommands::startCopySection(const QString &sectionID)
{
    [[maybe_unused]] auto task = copySection(sectionID);
}

// A meeting that can no longer be read gets the export's own failure dialog.
QCoro::Task<void> MeetingPageCommands::exportMarkdown()
{
    QPointer<MeetingPageCommands> self(this);
    const Settling s = settling();
    const Settled settled = co_await settle(s);
    if (settled.settled && s.services.dialogs) {
        std::optional<MeetingMarkdownFile> file;
        if (const MeetingDocument *document = settled.document())
            if (const auto exported = document->markdownExport())
                file = MeetingMarkdownFile{exported->first, exported->second};
        exportMeetingMarkdown(file, *s.services.dialogs,
                              s.services.chooseFile ? s.services.chooseFile : markdownSaveFileChooser(nullptr));
    }
    if (self)
        Q_EMIT self->finished();
}

void MeetingPageCommands::writeAgain()
{
    if (!m_model || !m_model->document() || m_model->isRewriting() || !m_model->services().dialogs)
        return;
    const MeetingDocument &document = *m_model->document();
    if (document.transcript()
        && (!document.transcript()->hasWordsForNotes() || !document.transcript()->hasLinesLeft(document.edits()))) {
        // Nothing would be written: the reason now, rather than a wait that ends in nothing.
        if (ToastCenter *toasts = m_model->services().toasts) {
            ToastCenter::Toast toast;
            toast.message = pageTr("Too little was said to write notes.");
            toast.kind = ToastCenter::Toast::Kind::error;
            toasts->show(std::move(toast), std::chrono::seconds(3));
        }
        return;
    }
    confirmThen(*m_model->services().dialogs, pageTr("Write the notes again?"),
                pageTr("Your own notes, summary edits and task changes stay when the notes are written again."), pageTr("Write Again"),
                QHDialogCenter::Action::Role::Primary,
                [s = settling(), self = QPointer<MeetingPageCommands>(this)] { (void)rewriteNotes(s, self); });
}

// Reads only what `s` holds: the page may have gone.
QCoro::Task<void> MeetingPageCommands::rewriteNotes(Settling s, QPointer<MeetingPageCommands> self)
{
    if (s.id.isNull())
        co_return;
    if (s.services.drafts && !co_await s.services.drafts->flush(s.id)) {
        if (s.model)
            s.model->setTab(MeetingPageTab::Summary);
    } else if (s.services.notes) {
        co_await s.services.notes->enqueue(s.id);
    }
    if (self)
        Q_EMIT self->finished();
}

void MeetingPageCommands::deleteAudio()
{
    if (!m_model || !m_model->services().dialogs)
        return;
    confirmThen(*m_model->services().dialogs, pageTr("Delete the audio of this meeting?"),
                pageTr("The notes and the transcript stay. You won’t be able to listen to what was said."), pageTr("Delete Audio"),
                QHDialogCenter::Action::Role::Destructive,
                [s = settling(), self = QPointer<MeetingPageCommands>(this)] { (void)removeAudio(s, self); });
}

// Reads only what `s` holds: the page, and its document with it, may have gone; the meeting
// opened afresh by its id loses its audio then.
QCoro::Task<void> MeetingPageCommands::removeAudio(Settling s, QPointer<MeetingPageCommands> self)
{
    if (s.id.isNull())
        co_return;
    if (s.model && s.model->player())
        s.model->player()->reset();
    if (s.document) {
        co_await s.document->deleteAudio();
    } else if (s.services.openDocument) {
        if (const std::unique_ptr<MeetingDocument> reopened = s.services.openDocument(s.id))
            co_await reopened->deleteAudio();
    }
    if (s.model)
        s.model->syncAudio();
    if (self)
        Q_EMIT self->finished();
}

QCoro::Task<void> MeetingPageCommands::deleteMeeting()
{
    QPointer<MeetingPageCommands> self(this);
    if (m_model && m_model->document() && m_model->services().library)
        co_await m_model->services().library->deleteMeeting(m_model->document()->id());
    if (self)
        Q_EMIT finished();
}

void MeetingPageCommands::showUndoToast(const QString &message, const QString &actionName, std::function<void()> undo)
{
    if (!m_model)
        return;
    const MeetingPageServices &services = m_model->services();
    // One step, whichever undoes it first: the toast's Undo takes it off the window's stack too,
    // so the next Ctrl+Z undoes what came before it instead of a spent step.
    const std::shared_ptr<PageUndoStep> step = PageUndoStep::push(services.undoStack, actionName, std::move(undo));
    if (!services.toasts)
        return;
    ToastCenter::Toast toast;
    toast.message = message;
    toast.kind = ToastCenter::Toast::Kind::info;
    toast.undo = ToastCenter::UndoAction{pageTr("Undo"), [step] { step->undo(); }, false};
    services.toasts->show(std::move(toast), std::chrono::seconds(8));
}

QCoro::Task<void> MeetingPageCommands::retryProcessing()
{
    QPointer<MeetingPageModel> model = m_model;
    QPointer<MeetingPageCommands> self(this);
    if (!model || !model->document())
        co_return;
    QPointer<MeetingDocument> document = model->document();
    const MeetingPageServices services = model->services();
    const QUuid id = document->id();
    const bool failed = document->record() && document->record()->phase == MeetingPhase::ProcessingFailed;
    if (failed && services.processor)
        co_await services.processor->retry(id);
    else if (!failed && services.notes)
        co_await services.notes->retry(id);
    if (document)
        co_await document->load();
    if (services.library)
        co_await services.library->refresh();
    if (self)
        Q_EMIT finished();
}

QCoro::Task<void> MeetingPageCommands::writeNotes()
{
    if (m_model && m_model->document() && m_model->services().notes)
        co_await m_model->services().notes->enqueue(m_model->document()->id());
}

QCoro::Task<void> MeetingPageCommands::retryNotes()
{
    if (m_model && m_model->document() && m_model->services().notes)
        co_await m_model->services().notes->retry(m_model->document()->id());
}

} // namespace qh

#include "moc_MeetingPageCommands.cpp"
