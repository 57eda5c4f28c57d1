/*
 * Runs system actions by name against a scripted application and checks the outcome's code, its
 * message and the exact calls made. App supplies the hooks and keeps the state they read and
 * change; run() puts AppIntentActions on those hooks and SystemIntents in front, then waits for
 * the result. The table in actions_data names one deviation from a ready application per row, and
 * actions() turns it into App fields or the lock answer. Two further tests go past the table: the
 * wait for a launcher runs on a manual clock, and the handover of the service name runs on a
 * private message bus.
 */
#include "system/intents/AppIntentActions.h"
#include "system/intents/SystemIntents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::intents;
using K = AppIntentOutcome::Kind;

namespace {

// The application as the actions see it, recording what they call.
struct App {
    bool onboarded = true;
    bool recording = false;
    bool dictating = false;
    // Empty means nothing prevents a dictation; otherwise it is the text the user should get.
    std::optional<QString> blocker;
    bool toggleStarts = true;
    bool startsWhileWaiting = false; // the user starts a dictation while the action waits
    bool hasTranscript = true;
    NotesState notes = NotesState::idle;
    bool notesStart = true;
    AskAvailability availability = AskAvailability::available;
    bool keysBound = true;
    // Entries are added in call order, so a test can check that waiting comes before toggling.
    QStringList calls;

    // The lambdas keep a pointer to this App and no copy of its state, so it must outlive the
    // actions that hold them, and a field changed by one hook is seen by the next.
    AppIntentActions::Hooks hooks()
    {
        AppIntentActions::Hooks h;
        h.isOnboarded = [this] { return onboarded; };
        h.isRecording = [this] { return recording; };
        // A recording counts as dictating as well, while `dictating` alone stands for a dictation
        // that is under way but no longer recording.
        h.isDictating = [this] { return dictating || recording; };
        h.startBlocker = [this] { return blocker; };
        // None of these coroutines awaits anything, and a QCoro task starts when called, so the
        // call is logged and the state changed before the caller gets the task back.
        h.toggleDictation = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("toggle");
            // A toggle during a recording ends it. Otherwise toggleStarts decides, and false
            // leaves recording off, which is how a start that fails looks to the action.
            recording = recording ? false : toggleStarts;
            co_return;
        };
        h.cancelDictation = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("cancel");
            co_return;
        };
        // The attempt is logged even when there is nothing to copy, so the "nothing to copy" row
        // still expects the call.
        h.copyLastTranscript = [this] {
            calls << QStringLiteral("copy");
            return hasTranscript;
        };
        h.notesState = [this] { return notes; };
        h.startNotes = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("startNotes");
            if (notesStart)
                notes = NotesState::recording;
            co_return;
        };
        // Stopping leads to finishing and not to idle, a state in which notes can be neither
        // started nor stopped.
        h.stopNotes = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("stopNotes");
            notes = NotesState::finishing;
            co_return;
        };
        h.askAvailability = [this] { return availability; };
        h.ask = [this](const QString &q) { calls << QStringLiteral("ask:") + q; };
        h.openMeetings = [this] { calls << QStringLiteral("meetings"); };
        h.searchHistory = [this](const QString &q) { calls << QStringLiteral("search:") + q; };
        h.showApp = [this] { calls << QStringLiteral("show"); };
        h.awaitUserApp = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("await");
            if (startsWhileWaiting)
                recording = true;
            co_return;
        };
        // Unbound returns before logging, so a refused key leaves the call list empty.
        h.keyAction = [this](const QString &action) {
            if (!keysBound)
                return KeyActionResult::unbound;
            calls << QStringLiteral("key:") + action;
            return KeyActionResult::handled;
        };
        return h;
    }
};

// Both objects live on this stack frame, which works because waitFor returns only after the task
// has finished. The second one asks the lambda whether the screen is locked.
AppIntentOutcome run(App &app, const QString &name, const QString &text = {}, bool locked = false)
{
    AppIntentActions actions(app.hooks());
    SystemIntents intents(&actions, [locked] { return std::optional<bool>(locked); });
    return QCoro::waitFor(intents.run(name, text));
}

} // namespace

class tst_AppIntentActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state"); // what differs from a ready, onboarded, idle app
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        const QStringList none;
        QTest::newRow("dictate before setup") << "dictate" << "" << "notOnboarded" << "finish_set_up"
                                              << "Finish setting up Quillhaven first." << QStringList{"show"};
        // Stopping goes straight to the toggle: there is no wait for the user's application,
        // unlike a start.
        QTest::newRow("dictate while recording stops") << "dictate" << "" << "recording" << "dictation_stopped"
                                                       << "Stopped dictating." << QStringList{"toggle"};
        QTest::newRow("dictate while busy: the blocker's text") << "dictate" << "" << "blocked" << "blocked"
                                                                << "Still transcribing." << none;
        // The wait comes first so that the dictation starts with the user's application in front
        // and not the launcher.
        QTest::newRow("dictate starts, in the user's app") << "dictate" << "" << "" << "dictation_started" << ""
                                                           << QStringList{"await", "toggle"};
        // A toggle after the wait would stop what the user has just begun, so the recording state
        // is read again and the start is reported without a second call.
        QTest::newRow("dictate: one started by the user meanwhile is kept")
            << "dictate" << "" << "startsWhileWaiting" << "dictation_started" << "" << QStringList{"await"};
        // The toggle was called but recording stayed off, so success is judged by the state
        // afterwards and not by the call.
        QTest::newRow("dictate that does not start") << "dictate" << "" << "noStart" << "blocked"
                                                     << "Quillhaven couldn’t start dictating." << QStringList{"await", "toggle"};
        QTest::newRow("cancel with nothing running") << "cancel" << "" << "" << "nothing_to_cancel"
                                                     << "There’s no dictation to cancel." << none;
        QTest::newRow("cancel") << "cancel" << "" << "dictating" << "dictation_cancelled" << "Dictation canceled."
                                << QStringList{"cancel"};
        QTest::newRow("copy") << "copy_last" << "" << "" << "copied" << "Your last transcript is on the clipboard."
                              << QStringList{"copy"};
        QTest::newRow("nothing to copy") << "copy_last" << "" << "noTranscript" << "nothing_to_copy"
                                         << "There’s no transcript to copy yet." << QStringList{"copy"};
        QTest::newRow("copy while locked") << "copy_last" << "" << "locked" << "blocked" << "Unlock your computer first." << none;
        QTest::newRow("notes start") << "take_notes" << "" << "" << "notes_started" << "Taking notes."
                                     << QStringList{"startNotes"};
        // Notes that are finishing still count as running for a new start, yet the stop row below
        // treats the same state as nothing to stop.
        QTest::newRow("notes while finishing") << "take_notes" << "" << "finishing" << "notes_already_running"
                                               << "Notes are already being taken." << none;
        QTest::newRow("notes that do not start") << "take_notes" << "" << "notesFail" << "notes_not_started"
                                                 << "Quillhaven can’t take notes yet. Open it to finish setting up."
                                                 << QStringList{"startNotes"};
        QTest::newRow("stop notes") << "stop_notes" << "" << "notesRecording" << "notes_stopped"
                                    << "Notes stopped. They’ll be ready in a moment." << QStringList{"stopNotes"};
        QTest::newRow("stop while finishing") << "stop_notes" << "" << "finishing" << "no_notes_running"
                                              << "No notes are being taken." << none;
        // The spaces and the newline around the question are removed before it reaches the hook.
        QTest::newRow("ask") << "ask" << "  what was decided?\n" << "" << "opened" << "Opened in Quillhaven."
                             << QStringList{"ask:what was decided?"};
        // Without a question the meetings page simply opens, so it does not matter that asking is
        // unavailable.
        QTest::newRow("ask only spaces") << "ask" << "   " << "askUnavailable" << "opened" << "Opened in Quillhaven."
                                         << QStringList{"meetings"};
        QTest::newRow("ask while locked") << "ask" << "why?" << "locked" << "blocked" << "Unlock your computer first." << none;
        // The meetings page opens here too, although the outcome reports that the question could
        // not be asked.
        QTest::newRow("ask with notes off") << "ask" << "why?" << "notesOff" << "ask_unavailable"
                                            << "Turn on AI notes in Settings to ask about your meetings."
                                            << QStringList{"meetings"};
        QTest::newRow("ask without a service") << "ask" << "why?" << "askUnavailable" << "ask_unavailable"
                                               << "Asking about your meetings isn’t available right now."
                                               << QStringList{"meetings"};
        // A blank search is passed on as an empty one and still opens the history, where a blank
        // question goes to the meetings page.
        QTest::newRow("search, empty") << "search" << " " << "" << "opened" << "Opened in Quillhaven."
                                       << QStringList{"search:"};
        QTest::newRow("search while locked") << "search" << "x" << "locked" << "blocked" << "Unlock your computer first." << none;
        QTest::newRow("dictation key press") << "dictation-press" << "" << "" << "key_handled" << ""
                                             << QStringList{"key:dictation-press"};
        // A release held back by the lock screen would leave a key pressed before locking down for
        // good, so keys skip the check that stops copying, asking and searching.
        QTest::newRow("key presses are not held back by the lock screen")
            << "dictation-release" << "" << "locked" << "key_handled" << "" << QStringList{"key:dictation-release"};
        QTest::newRow("a key nobody listens for is refused")
            << "scratchpad-press" << "" << "keysUnbound" << "blocked"
            << "Quillhaven isn’t listening for this key right now. Open Quillhaven to finish setting it up." << none;
        QTest::newRow("unknown action") << "format_disk" << "" << "" << "blocked" << "Unknown action “format_disk”." << none;
    }
    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QStringList, calls);
        App app;
        // An empty state leaves the defaults in place; a misspelled one would do the same
        // silently, so the names must match those in the table.
        app.onboarded = state != u"notOnboarded";
        app.recording = state == u"recording";
        app.dictating = state == u"dictating";
        if (state == u"blocked")
            app.blocker = QStringLiteral("Still transcribing.");
        app.toggleStarts = state != u"noStart";
        app.startsWhileWaiting = state == u"startsWhileWaiting";
        app.hasTranscript = state != u"noTranscript";
        if (state == u"finishing")
            app.notes = NotesState::finishing;
        if (state == u"notesRecording")
            app.notes = NotesState::recording;
        app.notesStart = state != u"notesFail";
        app.keysBound = state != u"keysUnbound";
        if (state == u"notesOff")
            app.availability = AskAvailability::notesOff;
        if (state == u"askUnavailable")
            app.availability = AskAvailability::unavailable;
        // The lock is not part of App: it reaches SystemIntents through its own function.
        const AppIntentOutcome outcome = run(app, name, text, state == u"locked");
        QCOMPARE(outcome.code(), code);
        // An outcome without a message compares equal to the empty text in the table.
        QCOMPARE(outcome.message().value_or(QString()), message);
        QCOMPARE(app.calls, calls);
    }

    void waitsWhileALauncherIsFrontmost()
    {
        // Time moves only through advance(), so the steps below are exact and take no real
        // waiting.
        ManualClock clock;
        const QStringList launchers{QStringLiteral("krunner")};
        int asked = 0;
        // The first look happens at once and finds the launcher, as does the one after 50 ms; the
        // third, at 100 ms, finds the editor and ends the wait.
        auto task = AppIntentActions::waitForUserApplication(clock, [&] {
            ++asked;
            return QStringList{asked < 3 ? QStringLiteral("krunner") : QStringLiteral("org.gnome.TextEditor")};
        }, launchers);
        QVERIFY(!task.isReady());
        clock.advance(100ms);
        QVERIFY(task.isReady());
        QCOMPARE(asked, 3);

        // A launcher that stays: at most 16 steps of 0.05 s.
        asked = 0;
        auto bounded = AppIntentActions::waitForUserApplication(clock, [&] {
            ++asked;
            return QStringList{QStringLiteral("krunner")};
        }, launchers);
        // Looks fall at 0, 50, and so on up to 750 ms, which makes 16. The task is still in its
        // last pause and finishes at 800 ms without looking again.
        clock.advance(750ms);
        QVERIFY(!bounded.isReady());
        clock.advance(50ms);
        QVERIFY(bounded.isReady());
        QCOMPARE(asked, 16);
    }

    // An instance still quitting holds the name: the next one waits in the bus's queue and has
    // the name, and the calls, once the first is gone.
    void nameHeldByAQuittingInstancePassesOn()
    {
        // A bus of its own keeps the test away from the user's session, where a running
        // application could already hold the name.
        QProcess daemon;
        // With --nofork the bus stays this child process, so kill() reaches it; --print-address
        // writes the address to be read below.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is needed for this test");
        const auto stop = qScopeGuard([&daemon] {
            daemon.kill();
            daemon.waitForFinished(5000);
        });
        QTRY_VERIFY(daemon.canReadLine());
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        App app;
        AppIntentActions actions(app.hooks());
        const auto unlocked = [] { return std::optional<bool>(false); };
        QDBusConnection second = QDBusConnection::connectToBus(address, QStringLiteral("second"));
        // Guards run in reverse order of declaration, so this connection is dropped before the bus
        // is killed.
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("second")); });
        // Declared outside the block so that it outlives the instance that is leaving.
        SystemIntents next(&actions, unlocked);
        {
            QDBusConnection first = QDBusConnection::connectToBus(address, QStringLiteral("first"));
            SystemIntents leaving(&actions, unlocked);
            QVERIFY(leaving.registerOn(first));
            // Registration succeeds although the name is taken: being queued for it counts, and
            // the next line shows that the first connection still owns it.
            QVERIFY(next.registerOn(second));
            QCOMPARE(second.interface()->serviceOwner(SystemIntents::serviceName).value(), first.baseService());
        }
        // The block had to end first: a connection is really closed only when no QDBusConnection
        // object refers to it any longer, and `first` was one.
        QDBusConnection::disconnectFromBus(QStringLiteral("first"));
        // The bus passes the name on in its own time, so the owner is asked for repeatedly until
        // it is the second connection.
        QTRY_COMPARE(second.interface()->serviceOwner(SystemIntents::serviceName).value(), second.baseService());
    }
};

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_AppIntentActions)
#include "tst_AppIntentActions.moc"
