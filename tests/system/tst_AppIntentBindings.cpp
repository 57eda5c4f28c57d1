// The system actions' hooks over the services: the meetings coordinator's states and the
// question service's three answers, the notes commands reaching the coordinator, key actions
// handed to the external keys, the wait for a launcher to go, and services that are missing or
// gone read as idle, unavailable or unbound instead of crashing.
#include "system/intents/AppIntentBindings.h"

#include "FakeMeetingFeature.h"

#include "core/Clock.h"
#include "input/ExternalKeyTriggers.h"
#include "shell/FrontmostApplicationSource.h"

#include <QTest>

using namespace qh;
using namespace qh::intents;
using namespace qh::test;

class TestAppIntentBindings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void meetings_data()
    {
        QTest::addColumn<int>("recording");
        QTest::addColumn<bool>("askService");
        QTest::addColumn<bool>("aiNotes");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("ask");
        QTest::newRow("idle, no question service") << int(MeetingRecordingState::Idle) << false << true
                                                   << int(NotesState::idle) << int(AskAvailability::unavailable);
        QTest::newRow("recording, notes without AI") << int(MeetingRecordingState::Recording) << true << false
                                                     << int(NotesState::recording) << int(AskAvailability::notesOff);
        QTest::newRow("paused, questions on") << int(MeetingRecordingState::Paused) << true << true
                                              << int(NotesState::paused) << int(AskAvailability::available);
        QTest::newRow("finishing") << int(MeetingRecordingState::Finishing) << true << true
                                   << int(NotesState::finishing) << int(AskAvailability::available);
    }

    void meetings()
    {
        QFETCH(int, recording);
        QFETCH(bool, askService);
        QFETCH(bool, aiNotes);
        QFETCH(int, notes);
        QFETCH(int, ask);
        FakeFeature feature;
        FakeCoordinator coordinator;
        feature.coordinatorShare = &coordinator;
        coordinator.current = MeetingRecordingState(recording);
        feature.askService = askService;
        feature.aiNotes = aiNotes;
        AppIntentActions::Hooks hooks;
        bindMeetings(hooks, &feature);

        QCOMPARE(hooks.notesState(), NotesState(notes));
        QCOMPARE(hooks.askAvailability(), AskAvailability(ask));
        hooks.startNotes();
        hooks.stopNotes();
        hooks.ask(QStringLiteral("Who owns pricing?"));
        QCOMPARE(coordinator.calls, (QStringList{"start", "stop"}));
        QCOMPARE(feature.calls, QStringList{"ask:Who owns pricing?"});
    }

    // No coordinator, then no feature at all: the actions see idle notes and no questions.
    void meetingsMissingOrGone()
    {
        auto feature = std::make_unique<FakeFeature>();
        feature->askService = true;
        feature->aiNotes = true;
        AppIntentActions::Hooks hooks;
        bindMeetings(hooks, feature.get());
        QCOMPARE(hooks.notesState(), NotesState::idle);
        hooks.startNotes();
        hooks.stopNotes();
        QCOMPARE(hooks.askAvailability(), AskAvailability::available);

        feature.reset();
        QCOMPARE(hooks.notesState(), NotesState::idle);
        QCOMPARE(hooks.askAvailability(), AskAvailability::unavailable);
        hooks.ask(QStringLiteral("anyone?"));
        hooks.startNotes();

        AppIntentActions::Hooks none;
        bindMeetings(none, nullptr);
        QCOMPARE(none.notesState(), NotesState::idle);
        QCOMPARE(none.askAvailability(), AskAvailability::unavailable);
    }

    void externalKeys_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("press") << "dictation-press" << int(KeyActionResult::handled) << QStringList{"down"};
        QTest::newRow("toggle is a tap") << "dictation-toggle" << int(KeyActionResult::handled) << QStringList{"down", "up"};
        QTest::newRow("release without press") << "dictation-release" << int(KeyActionResult::handled) << QStringList{};
        QTest::newRow("nobody listens") << "scratchpad-press" << int(KeyActionResult::unbound) << QStringList{};
        QTest::newRow("unknown action") << "dictation-hold" << int(KeyActionResult::unbound) << QStringList{};
    }

    void externalKeys()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QFETCH(QStringList, delivered);
        ManualClock clock;
        ExternalKeyTriggers keys(clock);
        QStringList seen;
        keys.setHandler(ExternalTrigger::Dictation, [&seen](bool isDown, double) { seen << (isDown ? "down" : "up"); });
        AppIntentActions::Hooks hooks;
        bindExternalKeys(hooks, [&keys] { return &keys; });
        QCOMPARE(hooks.keyAction(action), KeyActionResult(result));
        QCOMPARE(seen, delivered);
    }

    // A dictation asked for from a launcher starts once the launcher has gone. The launcher is
    // known by any name its window goes by, in any letter case: a window class comes in its own
    // capitals, and a launcher may publish an id of its own beside its program.
    void userApplicationWait_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("waits");
        QTest::newRow("launcher by its id") << QStringList{"org.kde.krunner"} << true;
        QTest::newRow("launcher by its window class") << QStringList{"Rofi", "rofi"} << true;
        QTest::newRow("launcher by its program") << QStringList{"com.example.Search", "Search", "ulauncher"} << true;
        QTest::newRow("the user's application") << QStringList{"org.gnome.TextEditor", "gnome-text-editor"} << false;
        QTest::newRow("nothing frontmost") << QStringList{} << false;
    }

    void userApplicationWait()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, waits);
        struct Frontmost final : FrontmostApplicationSource {
            QStringList names;
            std::optional<QString> frontmostApplicationId() const override
            {
                return names.isEmpty() ? std::nullopt : std::optional(names.first());
            }
            QStringList frontmostApplicationNames() const override { return names; }
        } frontmost;
        frontmost.names = names;
        ManualClock clock;
        AppIntentActions::Hooks hooks;
        bindUserApplication(hooks, &frontmost, clock);
        auto waiting = hooks.awaitUserApp();
        QCOMPARE(!waiting.isReady(), waits);
        // The launcher closes: the next look finds the user's application.
        frontmost.names = QStringList{"org.gnome.TextEditor"};
        clock.advance(std::chrono::milliseconds(50));
        QVERIFY(waiting.isReady());
    }

    // The keys not built (no hotkeys) or no main window: nothing is claimed and nothing crashes.
    void keysAndWindowMissing()
    {
        AppIntentActions::Hooks hooks;
        bindExternalKeys(hooks, [] { return static_cast<ExternalKeyTriggers *>(nullptr); });
        QCOMPARE(hooks.keyAction(QStringLiteral("dictation-press")), KeyActionResult::unbound);
        bindMainWindow(hooks, nullptr);
        hooks.openMeetings();
        hooks.searchHistory(QStringLiteral("invoice"));
        hooks.showApp();
        bindDictation(hooks, nullptr, nullptr);
        QVERIFY(!hooks.isRecording());
        QVERIFY(!hooks.isDictating());
        QVERIFY(!hooks.copyLastTranscript());
        QCOMPARE(hooks.startBlocker(), std::optional<QString>(QStringLiteral("Quillhaven couldn’t start dictating.")));
    }
};

QTEST_MAIN(TestAppIntentBindings)
#include "tst_AppIntentBindings.moc"
