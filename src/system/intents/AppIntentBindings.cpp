/*
 * Fills the action hooks with lambdas over the application's services. Each bind function sets its
 * own group of hooks and leaves the rest alone, so they have to run before the Hooks value is
 * moved into AppIntentActions. None of them sets isOnboarded, which whoever builds the Hooks must
 * supply. The services are looked up again on every call, so one that is destroyed later gives a
 * neutral answer.
 */
#include "system/intents/AppIntentBindings.h"

#include "audio/RecordingController.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "input/ExternalKeyTriggers.h"
#include "insertion/target/DictationTarget.h"
#include "shell/FrontmostApplicationSource.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/ShellServices.h"

#include <QPointer>

namespace qh::intents {

// The return after the switch covers a value outside the enumerators and reads it as idle.
NotesState notesState(MeetingRecordingState state)
{
    switch (state) {
    case MeetingRecordingState::Idle: return NotesState::idle;
    case MeetingRecordingState::Recording: return NotesState::recording;
    case MeetingRecordingState::Paused: return NotesState::paused;
    case MeetingRecordingState::Finishing: return NotesState::finishing;
    }
    return NotesState::idle;
}

void bindDictation(AppIntentActions::Hooks &hooks, LocalTranscriptionController *controller,
                   RecordingController *recording)
{
    QPointer<LocalTranscriptionController> dictation(controller);
    QPointer<RecordingController> recorder(recording);
    // Recording is read from the recorder and dictating from the controller's phase, so the two
    // hooks can differ.
    hooks.isRecording = [recorder] { return recorder && recorder->isRecording(); };
    hooks.isDictating = [dictation] { return dictation && dictation->phase() != DictationPhase::Idle; };
    hooks.startBlocker = [dictation]() -> std::optional<QString> {
        // A controller that is gone is itself a blocker, so dictate() refuses with a sentence
        // before it waits or toggles.
        if (!dictation)
            return QObject::tr("Quillhaven couldn’t start dictating.");
        const auto readiness = dictation->recordingStartReadiness();
        if (readiness.blocker)
            return readiness.blocker->message();
        return std::nullopt;
    };
    // The captures live in the closure and not in the coroutine, so the hook must stay in place
    // until its task has finished. The same holds for the other coroutine hooks here.
    hooks.toggleDictation = [dictation]() -> QCoro::Task<void> {
        if (dictation)
            co_await dictation->toggleRecording();
    };
    hooks.cancelDictation = [dictation]() -> QCoro::Task<void> {
        if (dictation)
            co_await dictation->cancelDictation(true);
    };
    // A controller that is gone gives false, which copyLast() reports as nothing_to_copy.
    hooks.copyLastTranscript = [dictation] { return dictation && dictation->copyLastTranscript(); };
}

void bindMeetings(AppIntentActions::Hooks &hooks, MeetingFeatureService *meetings)
{
    QPointer<MeetingFeatureService> feature(meetings);
    // The coordinator is asked afresh each time: a feature that has none records nothing.
    const auto coordinator = [feature]() -> MeetingCoordinatorService * {
        return feature ? feature->coordinator() : nullptr;
    };
    hooks.notesState = [coordinator] {
        const MeetingCoordinatorService *notes = coordinator();
        return notes ? notesState(notes->state()) : NotesState::idle;
    };
    hooks.startNotes = [coordinator]() -> QCoro::Task<void> {
        // Without a coordinator the task ends having done nothing; takeNotes() then still sees
        // idle and reports notes_not_started.
        if (MeetingCoordinatorService *notes = coordinator())
            co_await notes->startManually();
    };
    hooks.stopNotes = [coordinator]() -> QCoro::Task<void> {
        if (MeetingCoordinatorService *notes = coordinator())
            co_await notes->stopByUser();
    };
    hooks.askAvailability = [feature] {
        // Tested before the notes setting, so the advice to turn on AI notes is given only when
        // there is an ask service to use afterwards.
        if (!feature || !feature->hasAskService())
            return AskAvailability::unavailable;
        return feature->notesWithAI() ? AskAvailability::available : AskAvailability::notesOff;
    };
    hooks.ask = [feature](const QString &question) {
        if (feature)
            feature->ask(question);
    };
}

void bindMainWindow(AppIntentActions::Hooks &hooks, MenuBarManager *bar)
{
    QPointer<MenuBarManager> menuBar(bar);
    hooks.openMeetings = [menuBar] {
        if (!menuBar)
            return;
        // The page is requested before show(), so the request is already pending when the window
        // comes up.
        menuBar->setPendingPageRequest(SidebarPage::Meetings);
        menuBar->presenter().show();
    };
    hooks.searchHistory = [menuBar](const QString &query) {
        if (!menuBar)
            return;
        // Both requests are stored before show(): the search text and the page that takes it.
        menuBar->setPendingHistorySearch(query);
        menuBar->setPendingPageRequest(SidebarPage::Home);
        menuBar->presenter().show();
    };
    hooks.showApp = [menuBar] {
        if (menuBar)
            menuBar->presenter().show();
    };
}

void bindUserApplication(AppIntentActions::Hooks &hooks, FrontmostApplicationSource *source, Clock &clock)
{
    QPointer<FrontmostApplicationSource> frontmost(source);
    // The clock is captured by reference and must outlive the hooks.
    hooks.awaitUserApp = [frontmost, &clock]() -> QCoro::Task<void> {
        QStringList launchers;
        launchers = TargetApplication::systemSurfaceIds().values();
        // Made in a statement of its own: g++ 12 destroys a capturing closure inside a co_await
        // expression twice, and this one holds a guarded pointer.
        auto waiting = AppIntentActions::waitForUserApplication(
            clock, [frontmost] { return frontmost ? frontmost->frontmostApplicationNames() : QStringList(); }, launchers);
        // QCoro tasks can be moved but not copied, so the named task is handed over to the await.
        co_await std::move(waiting);
    };
}

void bindExternalKeys(AppIntentActions::Hooks &hooks, std::function<ExternalKeyTriggers *()> keys)
{
    // `keys` is called for each key action, so triggers created or replaced after binding are
    // still found.
    hooks.keyAction = [keys = std::move(keys)](const QString &action) {
        const std::optional<ExternalKeyAction> key = parseExternalKeyAction(action);
        ExternalKeyTriggers *external = keys ? keys() : nullptr;
        // A name that doesn't parse and triggers that don't exist both read as unbound, which
        // key() turns into a refusal.
        if (!key || !external)
            return KeyActionResult::unbound;
        const ExternalKeySource source = ExternalKeySource::CompositorBinding;
        // isDown is an optional bool with three meanings: empty taps, true presses and false
        // releases. `!key->isDown` tests for empty, not for false.
        const ExternalKeyDelivery delivery = !key->isDown ? external->tap(key->trigger, source)
            : *key->isDown                                ? external->press(key->trigger, source)
                                                          : external->release(key->trigger, source);
        return delivery == ExternalKeyDelivery::Unbound ? KeyActionResult::unbound : KeyActionResult::handled;
    };
}

} // namespace qh::intents
