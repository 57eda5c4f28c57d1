#include "ui/meetings/pagetabs/MeetingPageTabs.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/mynotes/MyNotesPageTabs.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "ui/meetings/tasks/TaskChanges.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QCoreApplication>
#include <QPointer>

namespace qh::MeetingPageTabs {

namespace {

QString tabsTr(const char *text)
{
    return QCoreApplication::translate("MeetingPageTabs", text);
}

MeetingSummaryTab::NotesState summaryState(const MeetingPageModel &model)
{
    using Kind = MeetingNotesService::Activity::Kind;
    const auto activity = model.activity();
    MeetingSummaryTab::NotesState state;
    state.canRewrite = model.notesAvailability() == AIFeatureAvailability::on && !activity;
    state.writing = activity && (activity->kind == Kind::Generating || activity->kind == Kind::Queued);
    return state;
}

// An action item that is no task of the library yet: ticked in the meeting's edits, which the
// library then reads again. No undo on this path.
QCoro::Task<void> markActionDone(QPointer<MeetingDocument> document, QPointer<MeetingsLibrary> library, qsizetype index, bool done)
{
    if (!document)
        co_return;
    const QUuid id = document->id();
    co_await document->setActionItemDone(index, done);
    if (library)
        co_await library->refreshEdited(id);
}

// An action item that became a task is ticked as a task: at once in every task list, and
// undoable from the window's Edit menu.
void toggleAction(MeetingSummaryTab &tab, MeetingPageModel &model, MeetingsLibrary &library, qsizetype index, bool done)
{
    if (const auto task = tab.task(index)) {
        TaskChanges::edit(MeetingTaskChange::done(done), {*task}, library, model.services().undoStack,
                          done ? tabsTr("Mark as Done") : tabsTr("Mark as Not Done"));
        return;
    }
    [[maybe_unused]] auto job = markActionDone(model.document(), &library, index, done);
}

QWidget *summaryTab(const MeetingPageTabServices &tabs, MeetingPageModel &model, MeetingPageCommands &commands, QWidget *parent)
{
    MeetingDocument *document = model.document();
    if (!document)
        return nullptr;
    MeetingSummaryTab::Services services{tabs.drafts, tabs.store, model.clock(), model.clipboard(), tabs.library, commands};
    auto *tab = new MeetingSummaryTab(*document, std::move(services), summaryState(model), parent);
    QPointer<MeetingPageModel> page(&model);
    QPointer<MeetingPageCommands> actions(&commands);
    MeetingsLibrary *library = &tabs.library;
    QObject::connect(&model, &MeetingPageModel::changed, tab, [tab, page] {
        if (page)
            tab->setNotesState(summaryState(*page));
    });
    QObject::connect(tab, &MeetingSummaryTab::cited, tab, [page](const QString &line, const QString &anchor) {
        if (page)
            page->citeFrom(MeetingPageTab::Summary, anchor, line);
    });
    QObject::connect(tab, &MeetingSummaryTab::rewriteRequested, tab, [actions] {
        if (actions)
            actions->writeAgain();
    });
    QObject::connect(tab, &MeetingSummaryTab::openMyNotesRequested, tab, [page] {
        if (page)
            page->setTab(MeetingPageTab::Thoughts);
    });
    QObject::connect(tab, &MeetingSummaryTab::actionToggleRequested, tab, [tab, page, library](qsizetype index, bool done) {
        if (page)
            toggleAction(*tab, *page, *library, index, done);
    });
    // A tick saved as a task goes back when its save fails; this says why, as the task lists do
    // (neither is on screen beside the Summary).
    QObject::connect(library, &MeetingsLibrary::taskSaveFailuresChanged, tab, [toasts = QPointer<ToastCenter>(model.services().toasts)] {
        if (!toasts)
            return;
        ToastCenter::Toast toast;
        toast.message = tabsTr("Couldn’t save the change to the task.");
        toast.kind = ToastCenter::Toast::Kind::error;
        toasts->show(toast, std::chrono::seconds(3));
    });
    return tab;
}

QWidget *saveStatus(const MeetingPageTabServices &tabs, MeetingPageModel &model, QWidget *parent)
{
    MeetingDocument *document = model.document();
    return document ? new MeetingSummarySaveStatus(tabs.drafts, *document, model.clipboard(), parent) : nullptr;
}

// While the meeting's notes are still to come, its Tasks tab says what they are doing, as the
// Summary's card does, rather than that no tasks came up; nothing once they are written, or
// when none will come (notes off, too little said).
std::optional<QString> notesPending(const MeetingPageModel &model)
{
    const MeetingDocument *document = model.document();
    if (!document || document->notes())
        return std::nullopt;
    const MeetingProcessingStatus status = model.processingStatus(false, std::nullopt);
    if (status.noNotesState())
        return std::nullopt;
    return status.title();
}

// A task's source line opens on the Transcript tab.
QWidget *tasksTab(const MeetingPageTabServices &tabs, MeetingPageModel &model, QWidget *parent)
{
    MeetingDocument *document = model.document();
    if (!document)
        return nullptr;
    MeetingTasksServices services;
    services.library = &tabs.library;
    services.toasts = model.services().toasts;
    services.undoStack = model.services().undoStack;
    services.clock = &model.clock();
    services.openMyTasks = tabs.openMyTasks;
    QPointer<MeetingPageModel> page(&model);
    auto *tab = new MeetingTasksTab(
        document->id(),
        [page](const QString &line) {
            if (page)
                page->revealLine(line, false);
        },
        std::move(services), parent);
    tab->setNotesPending(notesPending(model));
    QObject::connect(&model, &MeetingPageModel::changed, tab, [tab, page] {
        if (page)
            tab->setNotesPending(notesPending(*page));
    });
    return tab;
}

} // namespace

void install(MeetingPageServices &page, const MeetingPageTabServices &tabs)
{
    page.library = &tabs.library;
    page.drafts = &tabs.drafts;
    page.summaryTab = [tabs](MeetingPageModel &model, MeetingPageCommands &commands, QWidget *parent) {
        return summaryTab(tabs, model, commands, parent);
    };
    page.summarySaveStatus = [tabs](MeetingPageModel &model, MeetingPageCommands &, QWidget *parent) {
        return saveStatus(tabs, model, parent);
    };
    page.myNotesTab = [tabs](MeetingPageModel &model, MeetingPageCommands &commands, QWidget *parent) {
        return MyNotesPageTabs::editor(model, commands, model.clipboard(), tabs.library, parent);
    };
    page.liveNotesTab = [tabs](MeetingPageModel &model, MeetingPageCommands &, QWidget *parent) {
        return MyNotesPageTabs::live(model, tabs.notepad, model.services().showNotepad, parent);
    };
    page.liveTranscriptTab = [tabs](MeetingPageModel &model, MeetingPageCommands &, QWidget *parent) {
        return MyNotesPageTabs::liveTranscript(model, tabs.liveTranscript, parent);
    };
    page.tasksTab = [tabs](MeetingPageModel &model, MeetingPageCommands &, QWidget *parent) { return tasksTab(tabs, model, parent); };
}

} // namespace qh::MeetingPageTabs
