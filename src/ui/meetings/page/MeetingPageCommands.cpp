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

// Asks before a step that can't be taken back; the step runs only while the commands still live.
void confirmThen(QHDialogCenter &dialogs, MeetingPageCommands *commands, const QString &title, const QString &message,
                 const QString &action, QHDialogCenter::Action::Role role, std::function<void(MeetingPageCommands &)> step)
{
    QPointer<MeetingPageCommands> self(commands);
    dialogs.present(QHDialogCenter::Dialog::confirmation(title, message, pageTr("Cancel"), action, role, [self, step = std::move(step)] {
        if (self)
            step(*self);
    }));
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

QCoro::Task<bool> MeetingPageCommands::settleSummaryEdits()
{
    QPointer<MeetingPageModel> model = m_model;
    if (!model || !model->document())
        co_return false;
    QPointer<MeetingDocument> document = model->document();
    const MeetingPageServices services = model->services();
    if (services.drafts) {
        const bool saved = co_await services.drafts->flush(document->id());
        if (!saved) {
            if (model)
                model->setTab(MeetingPageTab::Summary);
            co_return false;
        }
    }
    if (services.library)
        co_await services.library->pendingWrites();
    if (document)
        co_await document->load();
    co_return bool(document);
}

QCoro::Task<void> MeetingPageCommands::copyNotes()
{
    QPointer<MeetingPageCommands> self(this);
    if (!co_await settleSummaryEdits() || !self || !m_model || !m_model->document()) {
        if (self)
            Q_EMIT finished();
        co_return;
    }
    MeetingDocument *document = m_model->document();
    const MeetingPageServices &services = m_model->services();
    const bool copied = copyRichly(m_model->clipboard(), document->notesText());
    if (services.toasts)
        showCopyNotesResult(copied, document->notes() ? pageTr("Notes copied") : pageTr("Transcript copied"), *services.toasts);
    Q_EMIT finished();
}

QCoro::Task<void> MeetingPageCommands::copyMarkdown()
{
    QPointer<MeetingPageCommands> self(this);
    if (!co_await settleSummaryEdits() || !self || !m_model || !m_model->document()) {
        if (self)
            Q_EMIT finished();
        co_return;
    }
    // The notes as the settled document holds them, as Markdown text alone: a rich editor
    // pastes the marks, not formatted notes.
    const std::optional<QString> markdown = m_model->document()->notesText();
    const bool copied = markdown && copyText(m_model->clipboard(), *markdown);
    const MeetingPageServices &services = m_model->services();
    if (services.toasts)
        showCopyNotesResult(copied, pageTr("Copied as Markdown"), *services.toasts);
    Q_EMIT finished();
}

QCoro::Task<void> MeetingPageCommands::copySection(QString key)
{
    QPointer<MeetingPageCommands> self(this);
    if (!co_await settleSummaryEdits() || !self || !m_model || !m_model->document()) {
        if (self)
            Q_EMIT finished();
        co_return;
    }
    const MeetingPageServices &services = m_model->services();
    const bool copied = copyRichly(m_model->clipboard(), m_model->document()->sectionText(key));
    if (services.toasts)
        showCopyNotesResult(copied, pageTr("Section copied"), *services.toasts);
    Q_EMIT finished();
}

void MeetingPageCommands::startCopyNotes()
{
    [[maybe_unused]] auto task = copyNotes();
}

void MeetingPageCommands::startCopySection(const QString &sectionID)
{
    [[maybe_unused]] auto task = copySection(sectionID);
}

QCoro::Task<void> MeetingPageCommands::exportMarkdown()
{
    QPointer<MeetingPageCommands> self(this);
    if (!co_await settleSummaryEdits() || !self || !m_model || !m_model->document()) {
        if (self)
            Q_EMIT finished();
        co_return;
    }
    const MeetingPageServices &services = m_model->services();
    std::optional<MeetingMarkdownFile> file;
    if (const auto exported = m_model->document()->markdownExport())
        file = MeetingMarkdownFile{exported->first, exported->second};
    if (services.dialogs)
        exportMeetingMarkdown(file, *services.dialogs,
                              services.chooseFile ? services.chooseFile : markdownSaveFileChooser(nullptr));
    Q_EMIT finished();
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
            toasts->show(std::move(toast), std::chrono::seconds(5));
        }
        return;
    }
    confirmThen(*m_model->services().dialogs, this, pageTr("Write the notes again?"),
                pageTr("Your own notes, summary edits and task changes stay when the notes are written again."), pageTr("Write Again"),
                QHDialogCenter::Action::Role::Primary, [](MeetingPageCommands &commands) { (void)commands.rewriteNotes(); });
}

// What runs after a resumption reads only the guarded pointers: the page may have gone.
QCoro::Task<void> MeetingPageCommands::rewriteNotes()
{
    QPointer<MeetingPageModel> model = m_model;
    QPointer<MeetingPageCommands> self(this);
    if (!model || !model->document())
        co_return;
    const QUuid id = model->document()->id();
    const MeetingPageServices services = model->services();
    if (services.drafts && !co_await services.drafts->flush(id)) {
        if (model)
            model->setTab(MeetingPageTab::Summary);
    } else if (services.notes) {
        co_await services.notes->enqueue(id);
    }
    if (self)
        Q_EMIT self->finished();
}

void MeetingPageCommands::deleteAudio()
{
    if (!m_model || !m_model->services().dialogs)
        return;
    confirmThen(*m_model->services().dialogs, this, pageTr("Delete the audio of this meeting?"),
                pageTr("The notes and the transcript stay. You won’t be able to listen to what was said."), pageTr("Delete Audio"),
                QHDialogCenter::Action::Role::Destructive, [](MeetingPageCommands &commands) { (void)commands.removeAudio(); });
}

QCoro::Task<void> MeetingPageCommands::removeAudio()
{
    QPointer<MeetingPageModel> model = m_model;
    QPointer<MeetingPageCommands> self(this);
    if (!model || !model->document())
        co_return;
    if (model->player())
        model->player()->reset();
    QPointer<MeetingDocument> document = model->document();
    co_await document->deleteAudio();
    if (model)
        model->syncAudio();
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
