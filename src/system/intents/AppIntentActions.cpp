/*
 * Turns each system action into calls on the application's hooks and returns how it ended as an
 * outcome value. An action checks the application's state, calls or awaits the hook that does the
 * work and, where that hook reports nothing back, reads the state again to learn whether it took
 * effect. The outcomes returned here pass through finish(), which writes the log line, so a new
 * return path has to go through it too. An outcome holds only its kind and a little data; code()
 * and message() derive the script's string and the user's sentence from it.
 */
#include "system/intents/AppIntentActions.h"

#include "system/intents/IntentsLogging.h"

#include <algorithm>

namespace qh::intents {

// The switch has no default, so a compiler that warns about unhandled enumerators points at a kind
// added without a string. The strings go to the log and out over D-Bus, so changing one changes
// what scripts see.
QString AppIntentOutcome::code() const
{
    switch (kind) {
    case Kind::blocked: return QStringLiteral("blocked");
    case Kind::askUnavailable: return QStringLiteral("ask_unavailable");
    case Kind::dictationStarted: return QStringLiteral("dictation_started");
    case Kind::dictationStopped: return QStringLiteral("dictation_stopped");
    case Kind::dictationCancelled: return QStringLiteral("dictation_cancelled");
    case Kind::nothingToCancel: return QStringLiteral("nothing_to_cancel");
    case Kind::finishSetUp: return QStringLiteral("finish_set_up");
    case Kind::copied: return QStringLiteral("copied");
    case Kind::nothingToCopy: return QStringLiteral("nothing_to_copy");
    case Kind::notesStarted: return QStringLiteral("notes_started");
    case Kind::notesAlreadyRunning: return QStringLiteral("notes_already_running");
    case Kind::notesNotStarted: return QStringLiteral("notes_not_started");
    case Kind::notesStopped: return QStringLiteral("notes_stopped");
    case Kind::noNotesRunning: return QStringLiteral("no_notes_running");
    case Kind::opened: return QStringLiteral("opened");
    case Kind::keyHandled: return QStringLiteral("key_handled");
    }
    return {};
}

// None means there is nothing to tell the user, which differs from an error; the D-Bus side turns
// it into an empty string.
std::optional<QString> AppIntentOutcome::message() const
{
    switch (kind) {
    case Kind::blocked: return blockedMessage;
    case Kind::askUnavailable:
        // Only notesOff has a remedy the user can apply, so it alone gets its own sentence.
        if (askReason == AskAvailability::notesOff)
            return AppIntentActions::tr("Turn on AI notes in Settings to ask about your meetings.");
        return AppIntentActions::tr("Asking about your meetings isn’t available right now.");
    case Kind::dictationStarted: return std::nullopt;
    case Kind::dictationStopped: return AppIntentActions::tr("Stopped dictating.");
    case Kind::dictationCancelled: return AppIntentActions::tr("Dictation canceled.");
    case Kind::nothingToCancel: return AppIntentActions::tr("There’s no dictation to cancel.");
    case Kind::finishSetUp: return AppIntentActions::tr("Finish setting up Quillhaven first.");
    case Kind::copied: return AppIntentActions::tr("Your last transcript is on the clipboard.");
    case Kind::nothingToCopy: return AppIntentActions::tr("There’s no transcript to copy yet.");
    case Kind::notesStarted: return AppIntentActions::tr("Taking notes.");
    case Kind::notesAlreadyRunning: return AppIntentActions::tr("Notes are already being taken.");
    case Kind::notesNotStarted: return AppIntentActions::tr("Quillhaven can’t take notes yet. Open it to finish setting up.");
    case Kind::notesStopped: return AppIntentActions::tr("Notes stopped. They’ll be ready in a moment.");
    case Kind::noNotesRunning: return AppIntentActions::tr("No notes are being taken.");
    case Kind::opened: return AppIntentActions::tr("Opened in Quillhaven.");
    case Kind::keyHandled: return std::nullopt;
    }
    return std::nullopt;
}

// Apart from keyAction, the hooks are called without testing whether they are set, so each must be
// bound before an action that uses it runs.
AppIntentActions::AppIntentActions(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

// A plain function, not a coroutine: the result is known on return, so a key press can be answered
// at once. An unset hook and an unbound key end the same way, as blocked.
AppIntentOutcome AppIntentActions::key(const QString &action)
{
    if (m_hooks.keyAction && m_hooks.keyAction(action) == KeyActionResult::handled)
        return finish(action, AppIntentOutcome::of(AppIntentOutcome::Kind::keyHandled));
    return finish(action, AppIntentOutcome::blocked(
        tr("Quillhaven isn’t listening for this key right now. Open Quillhaven to finish setting it up.")));
}

// Hands the outcome back unchanged so callers can log and return in one expression. A dictate call
// before set-up logs "App Intent dictate outcome=finish_set_up".
AppIntentOutcome AppIntentActions::finish(const QString &intent, AppIntentOutcome outcome) const
{
    qCInfo(lcAppIntents).noquote() << QStringLiteral("App Intent %1 outcome=%2").arg(intent, outcome.code());
    return outcome;
}

// Works as a toggle. The name is taken by value because the coroutine still needs it after it has
// been suspended.
QCoro::Task<AppIntentOutcome> AppIntentActions::dictate(QString intent)
{
    using K = AppIntentOutcome::Kind;
    if (!m_hooks.isOnboarded()) {
        m_hooks.showApp();
        co_return finish(intent, AppIntentOutcome::of(K::finishSetUp));
    }
    // Tested before startBlocker(), so a running recording can be stopped even when a new one
    // would be refused.
    if (m_hooks.isRecording()) {
        co_await m_hooks.toggleDictation();
        co_return finish(intent, AppIntentOutcome::of(K::dictationStopped));
    }
    // Asked before the wait, so a refusal reaches the user without the launcher delay.
    if (const auto blocker = m_hooks.startBlocker())
        co_return finish(intent, AppIntentOutcome::blocked(*blocker));
    co_await m_hooks.awaitUserApp();
    // A dictation the user started during the wait (the key, the tray) is the one asked for:
    // toggling now would stop it.
    if (!m_hooks.isRecording())
        co_await m_hooks.toggleDictation();
    // toggleDictation() gives no result, so success is read from the recorder's state. If nothing
    // records, the blocker is asked again, since a reason may have come up during the wait.
    if (m_hooks.isRecording())
        co_return finish(intent, AppIntentOutcome::of(K::dictationStarted));
    co_return finish(intent, AppIntentOutcome::blocked(m_hooks.startBlocker().value_or(
                                 tr("Quillhaven couldn’t start dictating."))));
}

QCoro::Task<AppIntentOutcome> AppIntentActions::cancel(QString intent)
{
    // Uses isDictating, not isRecording: the bound hook answers true in every dictation phase
    // except Idle.
    if (!m_hooks.isDictating())
        co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::nothingToCancel));
    co_await m_hooks.cancelDictation();
    co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::dictationCancelled));
}

// Awaits nothing, but is still a task so that it is called like the other actions.
QCoro::Task<AppIntentOutcome> AppIntentActions::copyLast(QString intent)
{
    co_return finish(intent, AppIntentOutcome::of(m_hooks.copyLastTranscript() ? AppIntentOutcome::Kind::copied
                                                           : AppIntentOutcome::Kind::nothingToCopy));
}

QCoro::Task<AppIntentOutcome> AppIntentActions::takeNotes(QString intent)
{
    using K = AppIntentOutcome::Kind;
    if (!m_hooks.isOnboarded()) {
        m_hooks.showApp();
        co_return finish(intent, AppIntentOutcome::of(K::finishSetUp));
    }
    // Finishing counts as running too, so new notes can't start until the previous ones are back
    // to idle.
    if (m_hooks.notesState() != NotesState::idle)
        co_return finish(intent, AppIntentOutcome::of(K::notesAlreadyRunning));
    co_await m_hooks.startNotes();
    // startNotes() reports nothing, so the state is read again; still idle means the start didn't
    // happen.
    co_return finish(intent, AppIntentOutcome::of(m_hooks.notesState() != NotesState::idle ? K::notesStarted : K::notesNotStarted));
}

QCoro::Task<AppIntentOutcome> AppIntentActions::stopNotes(QString intent)
{
    const NotesState state = m_hooks.notesState();
    // Notes that are finishing can't be stopped again. In that state take_notes answers
    // notes_already_running, while stop_notes answers no_notes_running.
    if (state == NotesState::recording || state == NotesState::paused) {
        co_await m_hooks.stopNotes();
        co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::notesStopped));
    }
    co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::noNotesRunning));
}

QCoro::Task<AppIntentOutcome> AppIntentActions::ask(QString question, QString intent)
{
    const QString trimmed = question.trimmed();
    const AskAvailability availability = m_hooks.askAvailability();
    // A question of blanks only, such as "  ", trims to empty and takes the path below: the page
    // opens and the outcome is opened, whatever the availability.
    if (availability == AskAvailability::available && !trimmed.isEmpty()) {
        m_hooks.ask(trimmed);
        co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::opened));
    }
    m_hooks.openMeetings();
    if (trimmed.isEmpty())
        co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::opened));
    co_return finish(intent, AppIntentOutcome::askUnavailable(availability));
}

QCoro::Task<AppIntentOutcome> AppIntentActions::search(QString query, QString intent)
{
    // An empty query is passed on as it is and not refused.
    m_hooks.searchHistory(query.trimmed());
    co_return finish(intent, AppIntentOutcome::of(AppIntentOutcome::Kind::opened));
}

// The list and the callback are parameters by value, so they live in the coroutine across the
// sleeps. The clock is only referenced and must outlive the wait.
QCoro::Task<void> AppIntentActions::waitForUserApplication(Clock &clock, std::function<QStringList()> frontmost,
                                                           QStringList launchers)
{
    constexpr Duration limit = 800ms;
    constexpr Duration step = 50ms;
    const auto isLauncher = [&launchers](const QString &name) { return launchers.contains(name, Qt::CaseInsensitive); };
    // Counts the steps slept, not measured time: 800 / 50 gives at most 16 checks. Running out of
    // steps returns just like success, so the caller goes on either way.
    for (Duration elapsed{}; elapsed < limit; elapsed += step) {
        const QStringList names = frontmost ? frontmost() : QStringList();
        // none_of() is true for an empty list, so an unknown frontmost application ends the wait
        // at once.
        if (std::none_of(names.cbegin(), names.cend(), isLauncher))
            co_return;
        co_await clock.sleep(step);
    }
}

} // namespace qh::intents

#include "moc_AppIntentActions.cpp"
