/*
 * Fills the set of std::function calls through which the past-meeting rows read their state and
 * act. The plain constructor gives the reads and texts neutral answers; the wiring one delegates
 * to it, then replaces all of them but the time, duration and application-name texts with lambdas
 * over the feature's parts. Actions are coroutines, and those that write or retry notes finish by
 * refreshing the library. Change signals from the library, coordinator, notes service, processor,
 * preferences and feature all end in the single `changed`, so a listener needs just one
 * connection.
 */
#include "ui/meetings/rows/MeetingRowServices.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/processing/MeetingProcessor.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QCoreApplication>
#include <QLocale>


namespace qh {

// The locale and time zone are looked up on each call, so a changed system zone counts from the
// next read.
QString meetingRowTimeText(const QDateTime &start) { return meetingTimeText(start, QLocale(), QTimeZone::systemTimeZone()); }

QString meetingRowDurationText(double seconds) { return meetingDurationText(seconds, QLocale()); }

MeetingRowServices::MeetingRowServices(QObject *parent)
    : QObject(parent)
{
    // Calling an empty std::function throws, so each read gets an answer here even when nothing is
    // wired. The write, retry, copy, export and delete calls stay empty until someone sets them.
    liveState = [](const QUuid &) { return std::optional<bool>(); };
    activity = [](const QUuid &) { return std::optional<MeetingNotesService::Activity::Kind>(); };
    failureCode = [](const QUuid &) { return QString(); };
    aiUnavailable = [] { return QString(); };
    canWriteNotes = [](const QUuid &) { return std::optional<bool>(); };
    notesWithAI = [] { return false; };
    waitingForSpace = [](const QUuid &) { return false; };
    tasks = [](const QUuid &) { return std::vector<library::TaskItem>(); };
    timeText = meetingRowTimeText;
    durationText = meetingRowDurationText;
    appName = [](const MeetingStore::IndexEntry &entry) { return entry.appDisplayName(MeetingCatalog::appLookup()); };
    // True reports that no draft failed to save, which holds here as there are no drafts.
    flushDrafts = [](QUuid) -> QCoro::Task<bool> { co_return true; };
    awaitPendingWrite = []() -> QCoro::Task<void> { co_return; };
}

MeetingRowServices::MeetingRowServices(MeetingFeature &feature, ToastCenter &toasts, QHDialogCenter &dialogs,
                                       Pasteboard &clipboard, QWidget *dialogParent, QObject *parent)
    : MeetingRowServices(parent)
{
    navigator = feature.navigator();
    this->coordinator = feature.coordinator();
    // The parameters hide the members of the same names, hence `this->`.
    this->toasts = &toasts;
    this->dialogs = &dialogs;
    this->clipboard = &clipboard;
    // Becomes null when the feature is destroyed, so the calls that go through it can answer
    // empty. The plain pointers below are held as they are, and their objects have to live as long
    // as the calls are used.
    QPointer<MeetingFeature> owner(&feature);
    MeetingsLibrary *library = feature.library();
    MeetingCoordinator *coordinator = feature.coordinator();
    MeetingNotesService *notes = feature.notes();
    MeetingPreferences *preferences = feature.preferences();

    liveState = [coordinator](const QUuid &id) { return liveRecordingPaused(id, *coordinator); };
    MeetingProcessor *processor = feature.processor();
    waitingForSpace = [processor](const QUuid &id) { return processor->isWaitingForSpace(id); };
    activity = [notes](const QUuid &id) -> std::optional<MeetingNotesService::Activity::Kind> {
        const auto found = notes->activity().constFind(id);
        if (found == notes->activity().constEnd())
            return std::nullopt;
        return found->kind;
    };
    // Any entry that is not a failure gives an empty string: a Queued meeting has no code to tell,
    // just like one without an entry.
    failureCode = [notes](const QUuid &id) {
        const auto found = notes->activity().constFind(id);
        return found == notes->activity().constEnd() || found->kind != MeetingNotesService::Activity::Kind::Failed ? QString()
                                                                                                                 : found->code;
    };
    aiUnavailable = [owner] { return owner ? owner->aiUnavailableReason() : QString(); };
    // No digest yet and a digest that says no stay apart here; meetingRowOffersWriteNotes treats
    // both as no.
    canWriteNotes = [library](const QUuid &id) -> std::optional<bool> {
        const auto found = library->digests().constFind(id);
        if (found == library->digests().constEnd())
            return std::nullopt;
        return found->canWriteNotes;
    };
    notesWithAI = [preferences] { return preferences->notesWithAI(); };
    tasks = [library](const QUuid &id) { return library->tasks(id); };
    // The id is taken by value because the coroutine goes on after the caller's argument may be
    // gone. The captures live in the lambda and not in the coroutine's frame, so this call must
    // not be replaced while a task of it runs.
    writeNotes = [notes, library](QUuid id) -> QCoro::Task<void> {
        co_await notes->enqueue(id);
        co_await library->refresh();
    };
    retry = [owner, notes, library](QUuid id, MeetingPhase phase) -> QCoro::Task<void> {
        // The phase decides who tries again: a failed transcript goes back to the processor, while
        // in any other phase it is the notes that are asked for again.
        if (phase == MeetingPhase::ProcessingFailed) {
            if (owner && owner->processor())
                co_await owner->processor()->retry(id);
        } else {
            co_await notes->retry(id);
        }
        co_await library->refresh();
    };
    awaitPendingWrite = [library]() -> QCoro::Task<void> { co_await library->pendingWrites(); };
    flushDrafts = [drafts = feature.summaryDrafts()](QUuid id) -> QCoro::Task<bool> {
        co_return co_await drafts->flush(id);
    };
    // Opens a document of its own for each request and hands it over loaded, or null once the
    // feature is gone. The caller's coroutine owns it and drops it at its end, so results have to
    // be taken out before that.
    const auto load = [owner](QUuid id) -> QCoro::Task<std::unique_ptr<MeetingDocument>> {
        if (!owner)
            co_return std::unique_ptr<MeetingDocument>();
        std::unique_ptr<MeetingDocument> document(owner->openDocument(id));
        // The document has to be loaded before its text or export is read.
        co_await document->load();
        co_return document;
    };
    notesText = [load](QUuid id) -> QCoro::Task<std::optional<QString>> {
        auto document = co_await load(id);
        co_return document ? document->notesText() : std::nullopt;
    };
    markdownExport = [load](QUuid id) -> QCoro::Task<std::optional<MeetingMarkdownFile>> {
        auto document = co_await load(id);
        // None covers two cases, no document and a document with nothing to export.
        const auto exported = document ? document->markdownExport() : std::nullopt;
        if (!exported)
            co_return std::nullopt;
        co_return MeetingMarkdownFile{exported->first, exported->second};
    };
    chooseSaveFile = markdownSaveFileChooser(dialogParent);
    deleteMeeting = [library](QUuid id) -> QCoro::Task<void> { co_await library->deleteMeeting(id); };

    // The braced list compiles only while these four signals share one signature; one with other
    // parameters needs its own connect.
    for (auto signal : {&MeetingsLibrary::entriesChanged, &MeetingsLibrary::digestsChanged,
                        &MeetingsLibrary::indexedTasksChanged, &MeetingsLibrary::pendingTasksChanged})
        connect(library, signal, this, &MeetingRowServices::changed);
    connect(coordinator, &MeetingCoordinator::stateChanged, this, &MeetingRowServices::changed);
    connect(coordinator, &MeetingCoordinator::snapshotChanged, this, &MeetingRowServices::changed);
    connect(notes, &MeetingNotesService::activityChanged, this, &MeetingRowServices::changed);
    connect(processor, &MeetingProcessor::spaceWaitChanged, this, &MeetingRowServices::changed);
    connect(preferences, &MeetingPreferences::changed, this, &MeetingRowServices::changed);
    connect(&feature, &MeetingFeature::aiAvailabilityChanged, this, &MeetingRowServices::changed);
}

} // namespace qh

#include "moc_MeetingRowServices.cpp"
