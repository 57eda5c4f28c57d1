/*
 * Runs the paste engine against in-memory fakes of the accessibility layer, the window system, the
 * keyboard and the clipboard, so a whole insertion plays out without a desktop. A test scripts the
 * fakes first: what reads of the field return, which application is in front, and what happens
 * when the paste keys arrive. It then drives the engine to its end and compares the result, the
 * attempt record, the trace lines and what is left on the clipboard. The fakes and the lease
 * manager are shared by the tests, so init puts them back before each one. An engine is built
 * after the test has changed them, because it receives its environment at construction.
 */
#include "FakeInsertionServices.h"
#include "FakePasteboard.h"

#include "insertion/paste/FallbackWorkspace.h"
#include "insertion/paste/PasteChunker.h"
#include "insertion/paste/PasteEngine.h"

#include "core/Clock.h"

#include <QTest>

#include <atomic>

using namespace qh;
using namespace qh::test;
using Reason = InsertionResult::FallbackReason;

// These let the _data functions use the types as columns, since addColumn and QFETCH pass values
// through Qt's meta-type system. The macro specialises a Qt template, so it stands at global scope
// with qualified names, ahead of the first use of each type.
Q_DECLARE_METATYPE(qh::PasteChord)
Q_DECLARE_METATYPE(qh::AppEngine)
Q_DECLARE_METATYPE(qh::DestinationKind)
Q_DECLARE_METATYPE(qh::FocusRead)
Q_DECLARE_METATYPE(qh::TargetApplication)
Q_DECLARE_METATYPE(std::optional<qh::TextMetrics>)
Q_DECLARE_METATYPE(qh::TextMetrics)
Q_DECLARE_METATYPE(qh::TextRange)
Q_DECLARE_METATYPE(std::optional<qh::Seam>)
Q_DECLARE_METATYPE(qh::DeliveryVerification)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qh::InsertionResult::FallbackReason>)

namespace {

// The monotonic clock, `ahead` in front of it: time that passes at once.
class AheadClock final : public Clock {
public:
    // Raised in the middle of a run, this makes a deadline measured with now() pass without any
    // waiting. It may only grow, or the clock would run backwards.
    Duration ahead{0};
    Duration now() const override { return SystemClock::monotonic().now() + ahead; }
    QDateTime wallNow() const override { return SystemClock::monotonic().wallNow(); }
    // Sleeps and callbacks run on real time and know nothing of `ahead`. A jump makes a deadline
    // compare as passed, but it shortens no wait, so a test on this clock still needs short
    // timings.
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override
    {
        return SystemClock::monotonic().sleep(duration, std::move(token));
    }
    std::shared_ptr<void> callAfter(Duration duration, QObject *context, std::function<void()> callback) override
    {
        return SystemClock::monotonic().callAfter(duration, context, std::move(callback));
    }
};

} // namespace

// Qt Test calls init before each test function and before each row of its data, so a row may
// change the members freely. A failed QCOMPARE or QVERIFY returns from the function at once, which
// is why cleanup that matters is also done by init.
class tst_PasteEngine : public QObject {
    Q_OBJECT
private:
    ManualClock manualClock; // outlives the lease manager a test builds on it
    FakeAX ax;
    FakeWorkspace workspace;
    FakePermissions permissions;
    FakeKeys keys;
    // Declared ahead of the lease manager that is built on it, so that when the test object goes
    // the manager is destroyed first.
    std::unique_ptr<FakePasteboard> pb;
    // Tests ask this whether the clipboard is still on loan, and whether a restore of the user's
    // contents is still to come.
    std::unique_ptr<ClipboardLeaseManager> leases;
    // Each entry is the phase, a space and the detail, in the order they arrived. The insertion's
    // id is dropped, so a test can match a whole line without knowing the id it ran under.
    QStringList traces;
    Clock *engineClock = nullptr; // the system's monotonic clock unless a test sets one
    // Handed to the engine when environment() runs, so a test changes it before it builds its
    // engine.
    InsertionTiming timing;

    // The engine's world made of this test's fakes, for a test to change a part of.
    PasteEngineEnvironment environment()
    {
        // The hooks for secure input, our own panel and the scratchpad keep their defaults here. A
        // test that needs one sets it on the returned environment and builds its own engine from
        // that.
        PasteEngineEnvironment env;
        env.workspace = &workspace;
        env.permissions = &permissions;
        env.ax = &ax;
        env.keystrokes = &keys;
        // Borrowed, not owned. A test that replaces the lease manager, as the manual clock test
        // does, must do it before this call, or the engine would be left with a pointer to the old
        // one.
        env.clipboard = leases.get();
        env.clock = engineClock ? engineClock : &SystemClock::monotonic();
        env.timing = timing;
        // The closure holds this test object's address, so an engine made from the environment
        // must not outlive the test object.
        env.trace = [this](const QUuid &, const QString &phase, const QString &detail) { traces << phase + u' ' + detail; };
        return env;
    }

    // Each call gives a separate engine on the same fakes, so nothing an engine keeps for itself
    // passes from one insertion to the next.
    std::unique_ptr<PasteEngine> engine() { return std::make_unique<PasteEngine>(environment()); }

    // Builds a captured target that matches init's front application through process 77, with a
    // multi-line field and reading allowed, so that by default nothing stands in the way of a
    // paste. The name is taken as Latin-1 while some callers pass converted QStrings, so the ids
    // used in tests have to stay ASCII.
    DictationTarget target(const char *app, DestinationKind kind, FocusedField field)
    {
        DictationTarget t;
        t.application = {77, QString::fromLatin1(app)};
        t.field = field;
        t.destination.kind = kind;
        t.destination.traits.rawValue = FieldTraits::MultiLine;
        t.contextGate = ContextPrivacyGate::Decision::Allowed;
        return t;
    }

    // Runs one insertion on a new engine and blocks until it is done. The engine is gone when this
    // returns, so what a test checks afterwards comes from the result, from `attempt`, which the
    // engine fills in as it goes, and from the fakes. Tests that need the progress callback, a
    // changed environment or their own control of the clock call the engine directly.
    InsertionResult insert(const QString &text, const std::optional<DictationTarget> &t, InsertionAttempt &attempt)
    {
        auto e = engine();
        // waitFor spins an event loop until the coroutine ends, so timers and queued calls are
        // delivered while this line waits.
        return QCoro::waitFor(e->insert(text, ContinuityHints::none(), t, QUuid::createUuid(), {}, attempt));
    }

private Q_SLOTS:
    void init()
    {
        pb = std::make_unique<FakePasteboard>();
        leases = std::make_unique<ClipboardLeaseManager>(*pb, SystemClock::monotonic());
        // The text a restore would bring back. Tests look for it to tell whether the user's
        // clipboard survived, or was written back when it should not have been.
        pb->userCopies("user text");
        workspace.front = TargetApplication{77, QStringLiteral("org.gnome.TextEditor")};
        permissions = {};
        keys = {};
        // The focus is on the same field that most targets are captured with, so a test has to
        // script a difference to get a focus change.
        ax.focusReads = {FocusRead::focused(textField(1))};
        ax.metricsReads = {};
        // The first and last entries are the text before and after the caret. An empty string is a
        // side that was read and found empty, while nullopt is a side that could not be read.
        ax.texts = {QString(), std::nullopt, QString()};
        ax.menu = {};
        ax.metricsAfterMenu.reset();
        ax.menuCount = ax.textCount = ax.focusCount = 0;
        traces.clear();
        engineClock = nullptr;
        // Back to the defaults first, so that the chunk timings one test shortens do not reach the
        // next. The two verification values are then cut down because most tests run on the real
        // clock.
        timing = {};
        // A paste that does not show is given up after 60 ms of real time. With a read every 5 ms
        // that still leaves room for about a dozen looks at the field.
        timing.verificationWindow = std::chrono::milliseconds(60);
        timing.verificationPollInterval = std::chrono::milliseconds(5);
    }

    // The verification reads the field at once after the chord, then once a poll interval until
    // the paste shows: a paste that shows at the third read is confirmed two intervals on.
    void landedPasteIsSeenAtThePollAfterItShows()
    {
        using namespace std::chrono_literals;
        ManualClock &clock = manualClock;
        engineClock = &clock;
        // The lease manager moves to the manual clock along with the engine, so that the two share
        // one idea of time and no wait of the lease runs on real time beside the measured ones.
        leases = std::make_unique<ClipboardLeaseManager>(*pb, clock);
        // Undoes init's shortened values: the waits here cost no real time, so the default poll
        // interval can be measured.
        timing = {};
        // The numbers are the text's length, the caret and the length of the selection. The change
        // from 5 to 11 is what tells the engine that the text went in.
        ax.metricsReads = {TextMetrics{5, 5, 0}, TextMetrics{5, 5, 0}, TextMetrics{11, 11, 0}}; // the old text twice, then the paste
        // Plays the application's part: on the paste keys it asks the promise on the clipboard for
        // its text. That request is the one read counted after the keys. Without this hook nobody
        // reads the lent text, and an insertion whose field stays the same too ends as not
        // consumed.
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        auto e = engine();
        InsertionAttempt attempt;
        // Empty until the coroutine finishes, which is how the loop below knows when to stop.
        std::optional<InsertionResult> result;
        // The coroutine reaches its captures through the closure, so the closure must outlive it.
        const auto body = [&]() -> QCoro::Task<void> {
            result = co_await e->insert(QStringLiteral("Hello."), ContinuityHints::none(),
                                        target("org.gnome.TextEditor", DestinationKind::Document, textField(1)),
                                        QUuid::createUuid(), {}, attempt);
        };
        // The coroutine starts running here and comes back at its first suspension. From then on
        // it moves only when the loop below turns the event loop and advances the clock.
        auto run = body();
        // Read after the coroutine has begun, which loses nothing, because only the loop below
        // moves this clock.
        const Duration start = clock.now();
        // The clock moves only while the engine sleeps, so its reading is the engine's waits.
        for (int i = 0; i < 5000 && !result; ++i) {
            // Gives the real event loop a turn, so that whatever the last step of the clock woke
            // can run and perhaps start its next sleep. The bound of 5000 rounds turns an
            // insertion that never ends into a failure instead of a hang.
            QTest::qWait(1);
            // The result is looked at again because the turn above may have completed the
            // insertion. A timer still pending at that point would otherwise push the clock on and
            // spoil the measured wait. Steps of 1 ms keep the reading exact to the millisecond.
            if (!result && clock.pendingCount() > 0)
                clock.advance(1ms);
        }
        QVERIFY(result);
        QCOMPARE(*result, InsertionResult::confirmed(InsertionResult::Route::CommandV));
        QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start),
                 std::chrono::duration_cast<std::chrono::milliseconds>(2 * timing.verificationPollInterval));
        // The single read is the one the hook made, and none came before the keys.
        QVERIFY(traces.contains(QStringLiteral("insertion_verify result=inserted readsBefore=0 readsAfter=1")));
    }

    // A list goes as HTML where the field takes rich text: the native mail clients by their id
    // (as the window names them), every web engine; another native application does not.
    void listMarkupGoesToRichDestinations_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<AppEngine>("engine");
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<bool>("rich");
        QTest::newRow("Evolution") << "org.gnome.Evolution" << AppEngine::Native << DestinationKind::Email << true;
        QTest::newRow("Thunderbird by its window class") << "Thunderbird" << AppEngine::Native << DestinationKind::Email << true;
        QTest::newRow("Evolution by its window class") << "Evolution" << AppEngine::Native << DestinationKind::Email << true;
        QTest::newRow("another native application") << "org.gnome.TextEditor" << AppEngine::Native << DestinationKind::Email << false;
        // The application id is no mail client's here: the web engine set on the destination is
        // what makes the field rich.
        QTest::newRow("compose field in Chromium") << "chromium" << AppEngine::Chromium << DestinationKind::Email << true;
        // The client alone is not enough. The same mail client with a destination of kind Other
        // gets plain text.
        QTest::newRow("not a rich kind") << "org.gnome.Evolution" << AppEngine::Native << DestinationKind::Other << false;
    }
    void listMarkupGoesToRichDestinations()
    {
        QFETCH(QString, app);
        QFETCH(AppEngine, engine);
        QFETCH(DestinationKind, kind);
        QFETCH(bool, rich);
        // The front application takes the row's id as well, so the target still counts as in front
        // and the insertion gets as far as choosing its format.
        workspace.front = TargetApplication{77, app};
        DictationTarget t = target(app.toUtf8().constData(), kind, textField(1));
        // Set by hand because target() leaves the engine at its default, and the engine is half of
        // what the rows vary.
        t.destination.engine = engine;
        ax.metricsReads = {TextMetrics{21, 21, 0}};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        // The result is ignored on purpose: this test is about the format offered, not about
        // whether the paste was confirmed.
        insert(QStringLiteral("Buy:\n- milk\n- eggs"), t, attempt);
        // The attempt records whether HTML was offered, so the test need not look at the
        // clipboard's formats.
        QCOMPARE(attempt.richText, rich);
    }

    // The plain good case, on the real clock: the field changes, the lent text is read once, and
    // one Ctrl+V is enough. Confirmed, rather than merely posted, needs the change in the field to
    // be seen.
    void landedPasteIsConfirmed()
    {
        ax.metricsReads = {TextMetrics{11, 11, 0}};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hello."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)),
                              attempt);
        QCOMPARE(r, InsertionResult::confirmed(InsertionResult::Route::CommandV));
        QVERIFY(traces.contains(QStringLiteral("insertion_verify result=inserted readsBefore=0 readsAfter=1")));
        QCOMPARE(keys.chords, QList<PasteChord>{PasteChord::ControlV});
    }

    // The receipt of a landed paste carries the text around the caret. Anything there that looks
    // like a credential is replaced before the receipt reaches the progress callback, while the
    // word before it and the space after it stay.
    void receiptSeamIsScrubbed()
    {
        ax.texts = {QStringLiteral("key sk-abcdefghijklmnop1234 "), std::nullopt, QString()};
        // No hook reads the promise in this test, so the changed metrics alone are what show that
        // the paste landed and bring the receipt.
        ax.metricsReads = {TextMetrics{40, 40, 0}};
        std::optional<PasteReceipt> receipt;
        auto e = engine();
        InsertionAttempt attempt;
        QCoro::waitFor(e->insert(QStringLiteral("Thanks."), ContinuityHints::none(),
                                 target("org.gnome.TextEditor", DestinationKind::Document, textField(1, 28)), std::nullopt,
                                 [&](const InsertionProgress &p) {
                                     // Progress is also reported without a receipt, so only a
                                     // report that has one may overwrite the variable.
                                     if (p.receipt)
                                         receipt = p.receipt;
                                 },
                                 attempt));
        QVERIFY(receipt && receipt->seam);
        QCOMPARE(receipt->seam->before, QStringLiteral("key [redacted] "));
        // The receipt also keeps the field's metrics as they were read after the paste.
        QCOMPARE(receipt->landed, std::optional(TextMetrics{40, 40, 0}));
    }

    // With no key to paste with, the usual way out is to leave the text on the clipboard. For a
    // password field that is refused too: the user's clipboard stays as it was, and the text
    // around the caret is not even asked for. The result is still built with copied(), so the
    // reason is what says that nothing was copied.
    void secureFieldWithoutPasteKeyCopiesNothing()
    {
        FocusedField secure = textField(1, 4, "AXTextField");
        secure.subrole = AXRole::SecureTextField;
        // Leaves the engine without a key for its paste chord, so it has to choose a fallback
        // before any keys are posted.
        keys.key.reset();
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("hunter2"), target("org.gnome.TextEditor", DestinationKind::Other, secure), attempt);
        QCOMPARE(r, InsertionResult::copied(Reason::SecureFieldNotPasted));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
        QCOMPARE(ax.textCount.load(), 0);
    }

    // The field that has the focus now is not the one captured at dictation. No key is posted, and
    // the text goes to the clipboard for the user to place.
    void changedFocusIsNotPastedInto()
    {
        FocusedField captured = textField(1);
        // Both fields are given an identifier and the two differ, which is the case reported as a
        // strong change of focus.
        captured.identifier = QStringLiteral("message");
        FocusedField now = textField(2);
        now.identifier = QStringLiteral("search");
        ax.focusReads = {FocusRead::focused(now)};
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, captured), attempt);
        QCOMPARE(r, InsertionResult::copied(Reason::StrongFocusChanged));
        // The copy is the text as it was given. After a paste that was tried and not consumed, the
        // clipboard holds the text with a space behind it instead.
        QCOMPARE(pb->plainText(), QByteArray("Hi."));
        QCOMPARE(keys.pastes, 0);
    }

    // The target was captured in process 77, but process 99 is in front when the insertion starts.
    void otherApplicationInFront()
    {
        workspace.front = TargetApplication{99, QStringLiteral("thunderbird")};
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)), attempt);
        QCOMPARE(r, InsertionResult::copied(Reason::TargetChanged));
        // Taking the first trace also checks the order: nothing else is traced before the target
        // is found to have changed.
        QVERIFY(traces.first().startsWith(QStringLiteral("insertion_target target_changed captured=(pid=77")));
    }

    // A Wayland compositor names the windows of applications off the accessibility bus without
    // their processes (process 0): their names alone tell whether the target is still in front.
    void applicationWithoutProcessInFront_data()
    {
        QTest::addColumn<TargetApplication>("captured");
        QTest::addColumn<TargetApplication>("front");
        QTest::addColumn<bool>("changed");
        // Both processes are 0, which identifies nobody. Comparing the processes alone would call
        // foot and kitty the same application.
        QTest::newRow("two terminals without processes")
            << TargetApplication{0, QStringLiteral("foot")} << TargetApplication{0, QStringLiteral("kitty")} << true;
        QTest::newRow("the same terminal without a process")
            << TargetApplication{0, QStringLiteral("foot")} << TargetApplication{0, QStringLiteral("foot")} << false;
        // A process known on one side only cannot be compared either, so the equal names decide:
        // 4321 foot against 0 foot is unchanged.
        QTest::newRow("named with a process, then without")
            << TargetApplication{4321, QStringLiteral("foot")} << TargetApplication{0, QStringLiteral("foot")} << false;
    }

    // Checks both the reason and the keys. A changed target must get no paste at all, and an
    // unchanged one exactly one.
    void applicationWithoutProcessInFront()
    {
        QFETCH(TargetApplication, captured);
        QFETCH(TargetApplication, front);
        QFETCH(bool, changed);
        workspace.front = front;
        ax.metricsReads = {TextMetrics{11, 11, 0}};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        DictationTarget t = target("foot", DestinationKind::Terminal, textField(1));
        // Replaces the application that target() filled in, process 77 included, with the row's
        // own.
        t.application = captured;
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("ls"), t, attempt);
        // Only this one reason is compared, so a row without a change may end with any other
        // outcome as long as its keys were posted.
        QCOMPARE(r.reason == std::optional(Reason::TargetChanged), changed);
        QCOMPARE(keys.pastes, changed ? 0 : 1);
    }

    // Nobody reads the promise and the field stays at 5, so the chord had no effect. The engine
    // then tries the application's Paste menu item, once, and with no such item found it leaves
    // the text where the user can paste it.
    void notConsumedTriesTheMenuThenKeepsTheText()
    {
        ax.metricsReads = {TextMetrics{5, 5, 0}};
        ax.menu = {MenuPasteResult::Kind::NotFound, 0};
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)), attempt);
        QCOMPARE(r, InsertionResult::copied(Reason::PasteNotConsumed));
        QCOMPARE(ax.menuCount.load(), 1);
        QCOMPARE(pb->plainText(), QByteArray("Hi. ")); // left for the user to paste by hand
        // The restore has to be called off. If it still ran, the user's old clipboard would
        // replace the text they have just been told to paste by hand.
        QVERIFY(!leases->hasPendingRestore());
    }

    // The chord does nothing and the menu press comes back uncertain, yet the field changes after
    // it. The field decides, not the press's own answer, and the result names the menu as the
    // route.
    void menuPasteThatLandsIsConfirmed()
    {
        ax.metricsReads = {TextMetrics{5, 5, 0}};
        // Four units more than before, the length of "Hi." with the space that follows it.
        ax.metricsAfterMenu = TextMetrics{9, 9, 0};
        ax.menu = {MenuPasteResult::Kind::Uncertain, AXErrorCode::CannotComplete};
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)), attempt);
        QCOMPARE(r, InsertionResult::confirmed(InsertionResult::Route::MenuPaste));
        QCOMPARE(ax.menuCount.load(), 1);
        QCOMPARE(attempt.verification, std::optional(DeliveryVerification::Inserted));
    }

    // The same unconsumed paste as in the editor, but into a remote desktop client: the menu must
    // not be pressed, and the text goes straight to the clipboard fallback.
    void remoteDesktopGetsNoMenuPress()
    {
        // The id in front matches the target's, so the insertion is not stopped earlier as a
        // changed target.
        workspace.front = TargetApplication{77, QStringLiteral("org.remmina.Remmina")};
        ax.metricsReads = {TextMetrics{5, 5, 0}};
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.remmina.Remmina", DestinationKind::Other, textField(1)), attempt);
        QCOMPARE(r, InsertionResult::copied(Reason::PasteNotConsumed));
        QCOMPARE(ax.menuCount.load(), 0);
    }

    // Not knowing which field has the focus does not block the paste, because the application
    // itself is still the right one. With no field to measure afterwards, the best outcome is
    // posted, not confirmed, even though the text was read from the clipboard.
    void unreadableFocusStillPastes()
    {
        ax.focusReads = {FocusRead::unavailable(AXErrorCode::CannotComplete)};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)), attempt);
        // The error is kept in the attempt as well as in the trace.
        QCOMPARE(attempt.focusReadError, std::optional(AXErrorCode::CannotComplete));
        QVERIFY(traces.contains(QStringLiteral("insertion_target focus_unavailable error=kAXErrorCannotComplete (-25204) "
                                               "app_level_paste=true")));
        QCOMPARE(r.kind, InsertionResult::Kind::PasteCommandPosted);
    }

    // The field's state before the paste could not be read at first (the toolkit answered after
    // the time-out): one more read gives the baseline, and the paste that lands is confirmed,
    // not merely counted as sent.
    void lateBaselineIsReadAgain_data()
    {
        QTest::addColumn<QList<FocusRead>>("focusReads");
        QTest::addColumn<QList<std::optional<TextMetrics>>>("metricsReads");
        QTest::addColumn<QString>("traced");
        // A field that was found but whose length and caret did not come with it.
        FocusedField withoutMetrics = textField(1);
        withoutMetrics.metrics.reset();
        // The second focus read brings the field together with its metrics, so that is the
        // baseline. The one scripted metrics read is then already the state after the paste.
        QTest::newRow("focus read timed out once")
            << QList<FocusRead>{FocusRead::unavailable(AXErrorCode::CannotComplete), FocusRead::focused(textField(1))}
            << QList<std::optional<TextMetrics>>{TextMetrics{11, 11, 0}} << "insertion_target focus_read_retry";
        // Here the focus read succeeds without metrics, so the list has to hold both states: 5 is
        // the baseline from the extra read, and 11 the field after the paste.
        QTest::newRow("field found, its text not read")
            << QList<FocusRead>{FocusRead::focused(withoutMetrics)}
            << QList<std::optional<TextMetrics>>{TextMetrics{5, 5, 0}, TextMetrics{11, 11, 0}}
            << "insertion_target baseline_reread";
    }
    void lateBaselineIsReadAgain()
    {
        QFETCH(QList<FocusRead>, focusReads);
        QFETCH(QList<std::optional<TextMetrics>>, metricsReads);
        QFETCH(QString, traced);
        ax.focusReads = focusReads;
        ax.metricsReads = metricsReads;
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hello."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)),
                              attempt);
        // Proves that the second read took place. Without this check the row would also pass if
        // the first read had been enough.
        QVERIFY(traces.contains(traced));
        QCOMPARE(r, InsertionResult::confirmed(InsertionResult::Route::CommandV));
    }

    // A field that refuses with a real error is not asked again.
    void failedFocusReadIsNotRetried()
    {
        // The second entry would succeed if it were asked for, so a retry would show up in
        // focusCount. Only the error that stands for a time-out, CannotComplete, earns a second
        // read.
        ax.focusReads = {FocusRead::unavailable(AXErrorCode::Failure), FocusRead::focused(textField(1))};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Hi."), target("org.gnome.TextEditor", DestinationKind::Document, textField(1)), attempt);
        QCOMPARE(ax.focusCount.load(), 1);
        // The paste still goes ahead without a known field, and is reported as posted.
        QCOMPARE(r.kind, InsertionResult::Kind::PasteCommandPosted);
    }

    // Each application gets the chord it pastes with; xterm's Shift+Insert reads the PRIMARY
    // selection, which the lease offers and counts like the clipboard.
    void pasteChordFollowsTheApplication_data()
    {
        // The id is matched with the program name left out in most rows; the last three rows set
        // the two against each other.
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<QString>("program"); // empty: the window system named no process
        QTest::addColumn<int>("kind");
        QTest::addColumn<PasteChord>("chord");
        const int terminal = int(DestinationKind::Terminal);
        const int other = int(DestinationKind::Other);
        QTest::newRow("xterm") << QStringLiteral("XTerm") << QString() << terminal << PasteChord::ShiftInsert;
        // The kind is Other here, so the chord can only come from the application's id.
        QTest::newRow("uxterm, unknown to the destination table")
            << QStringLiteral("UXTerm") << QString() << other << PasteChord::ShiftInsert;
        QTest::newRow("urxvt") << QStringLiteral("URxvt") << QString() << terminal << PasteChord::ShiftInsert;
        QTest::newRow("gnome-terminal") << QStringLiteral("org.gnome.Terminal") << QString() << terminal
                                        << PasteChord::ControlShiftV;
        QTest::newRow("konsole") << QStringLiteral("org.kde.konsole.desktop") << QString() << terminal
                                 << PasteChord::ControlShiftV;
        QTest::newRow("kitty") << QStringLiteral("kitty") << QString() << terminal << PasteChord::ControlShiftV;
        // A terminal the engine does not know by name falls back to Ctrl+Shift+V, chosen by the
        // destination's kind.
        QTest::newRow("another terminal")
            << QStringLiteral("some-new-term") << QString() << terminal << PasteChord::ControlShiftV;
        QTest::newRow("an editor") << QStringLiteral("org.gnome.TextEditor") << QString()
                                   << int(DestinationKind::Document) << PasteChord::ControlV;
        // A window rule's id hides the terminal; the process's program does not.
        QTest::newRow("foot under an id of its own")
            << QStringLiteral("notes-term") << QStringLiteral("foot") << other << PasteChord::ControlShiftV;
        QTest::newRow("xterm under a class of its own")
            << QStringLiteral("Notes") << QStringLiteral("xterm") << other << PasteChord::ShiftInsert;
        QTest::newRow("an editor's program")
            << QStringLiteral("notes") << QStringLiteral("gnome-text-editor") << other << PasteChord::ControlV;
    }
    // Each row posts a single chord, and the hook reads whichever of the two sources that chord
    // pastes from. The test then checks that the lease offered PRIMARY only for Shift+Insert, and
    // that otherwise the user's selection was left alone.
    void pasteChordFollowsTheApplication()
    {
        QFETCH(QString, applicationId);
        QFETCH(QString, program);
        QFETCH(int, kind);
        QFETCH(PasteChord, chord);
        // An empty program in the row becomes nullopt, because an absent name and an empty one are
        // different values here.
        workspace.front =
            TargetApplication{77, applicationId, program.isEmpty() ? std::nullopt : std::optional(program)};
        // Something has to be selected beforehand, so that a lease which takes PRIMARY without
        // need shows up at the end.
        pb->userSelects(QStringLiteral("selected before"));
        keys.onPaste = [this] {
            // The chord is already recorded when the hook runs, so the last entry is the one being
            // pasted. The const reference keeps last() from detaching the list.
            const auto &chords = keys.chords;
            if (PasteChords::readsPrimarySelection(chords.last()))
                pb->selectionText();
            else
                pb->promise->provide(QStringLiteral("text/plain"));
        };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("ls -la"), target(qPrintable(applicationId), DestinationKind(kind), textField(1)),
                              attempt);
        QCOMPARE(keys.chords, QList<PasteChord>{chord});
        // No change of the field is scripted, so the read of the lent text brings the result no
        // further than posted.
        QCOMPARE(r.kind, InsertionResult::Kind::PasteCommandPosted);
        // One read either way: a read of PRIMARY counts just like a read of the clipboard.
        QCOMPARE(attempt.readsAfterPost, std::optional(1));
        const bool viaSelection = chord == PasteChord::ShiftInsert;
        // The lease is still active after insert has returned, and this dereference relies on
        // that.
        QCOMPARE(leases->activeLease()->offersSelection(), viaSelection);
        QCOMPARE(pb->selectionPromise != nullptr, viaSelection);
        QCOMPARE(pb->selectionText(), std::optional(viaSelection ? QStringLiteral("ls -la") : QStringLiteral("selected before")));
    }

    // Where PRIMARY cannot be set, Shift+Insert would paste what the user selected last: xterm
    // gets no key, the transcript stays on the clipboard with the card that says why, and the
    // user's selection is untouched. A terminal that pastes the clipboard still gets its chord.
    void withoutPrimaryNoShiftInsert_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("xterm") << QStringLiteral("XTerm") << false;
        QTest::newRow("urxvt") << QStringLiteral("URxvt") << false;
        QTest::newRow("foot") << QStringLiteral("foot") << true;
    }
    // The xterm family must end before any key is posted, while foot pastes as usual. The two
    // outcomes share the setup and part at the early return.
    void withoutPrimaryNoShiftInsert()
    {
        QFETCH(QString, applicationId);
        QFETCH(bool, pasted);
        // Stands for a window system where the lease cannot offer PRIMARY. The user's selection
        // made on the next line must then survive untouched.
        pb->hasSelection = false;
        pb->userSelects(QStringLiteral("selected before"));
        workspace.front = TargetApplication{77, applicationId};
        // Matters to the foot row only; the other rows post no keys, so the hook does not run for
        // them.
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("ls -la"), target(qPrintable(applicationId), DestinationKind::Terminal, textField(1)),
                              attempt);
        if (pasted) {
            QCOMPARE(keys.chords, QList<PasteChord>{PasteChord::ControlShiftV});
            QCOMPARE(r.kind, InsertionResult::Kind::PasteCommandPosted);
            return;
        }
        QVERIFY(keys.chords.isEmpty());
        // The chord is recorded in the attempt although it was not posted, so the record shows
        // what the engine would have pressed.
        QCOMPARE(attempt.chord, std::optional(PasteChord::ShiftInsert));
        QCOMPARE(r, InsertionResult::copied(Reason::SelectionUnavailable));
        QCOMPARE(r.pasteChord, PasteChord::ShiftInsert); // the keys the card names
        QCOMPARE(InsertionResult::reasonCode(*r.reason), QStringLiteral("selection_unavailable"));
        // Trimmed, because the engine may put a space after the text it prepared for pasting.
        QCOMPARE(pb->plainText().trimmed(), QByteArray("ls -la"));
        QCOMPARE(pb->selection, std::optional(QStringLiteral("selected before")));
    }

    // Keys that reached no paste (stock xterm takes Ctrl+V as a control character): no client
    // ever read the transcript, so it stays on the clipboard and the user is told.
    void leaseNeverReadDidNotLand_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fieldMetrics");
        QTest::newRow("terminal") << QStringLiteral("XTerm") << int(DestinationKind::Terminal) << true;
        // Without metrics there is nothing to compare in the field, so the verdict rests on the
        // lease's reads alone.
        QTest::newRow("no field to measure") << QStringLiteral("org.gnome.TextEditor") << int(DestinationKind::Document)
                                             << false;
    }
    // No onPaste hook is set, so the keys are posted and nobody reads what was lent. Both rows
    // must come to the same verdict, end the loan and leave the text in place of the user's
    // clipboard.
    void leaseNeverReadDidNotLand()
    {
        QFETCH(QString, applicationId);
        QFETCH(int, kind);
        QFETCH(bool, fieldMetrics);
        workspace.front = TargetApplication{77, applicationId};
        FocusedField field = textField(1);
        if (!fieldMetrics)
            field.metrics.reset();
        // The focused field is the same as the captured one, metrics or their absence included, so
        // no change of focus gets in the way.
        ax.focusReads = {FocusRead::focused(field)};
        // The menu is no way out either, so the insertion has to end with the text on the
        // clipboard.
        ax.menu = {MenuPasteResult::Kind::NotFound, 0};
        pb->userSelects(QStringLiteral("selected before"));
        InsertionAttempt attempt;
        const auto r = insert(QStringLiteral("Make test."), target(qPrintable(applicationId), DestinationKind(kind), field),
                              attempt);
        QCOMPARE(attempt.verification, std::optional(DeliveryVerification::NotConsumed));
        QCOMPARE(r, InsertionResult::copied(Reason::PasteNotConsumed));
        QVERIFY(!leases->hasPendingRestore());
        QCOMPARE(pb->plainText().trimmed(), QByteArray("Make test."));
        // xterm pastes the selection: the transcript stays there too.
        const bool viaSelection = applicationId == QLatin1String("XTerm");
        // Read as plain selection text, not through a lease's promise, so it remains after the
        // loan has ended.
        QCOMPARE(pb->selection.value_or(QString()).trimmed(),
                 viaSelection ? QStringLiteral("Make test.") : QStringLiteral("selected before"));
        // The text stays as an ordinary copy; no loan is left that could later take it away.
        QCOMPARE(leases->activeLease(), nullptr);
        QCOMPARE(InsertionResult::reasonCode(*r.reason), QStringLiteral("paste_not_consumed"));
    }

    // Where only the accessibility bus names the frontmost application (a Wayland client in front
    // on GNOME), its walk waits on every application that does not answer. A paste, each piece
    // of a long one and each stacked message ask the application they go to instead, off this
    // thread; the walk runs only when that application is no longer in front, and then the text
    // stays on the clipboard.
    void pasteAsksItsTargetNotTheBus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("targetInFront");
        // Three ways of sending, each with the target in front and not in front, give six rows.
        for (const char *how : {"paste", "pieces", "messages"}) {
            QTest::addRow("%s, target in front", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, another application in front", how) << QString::fromLatin1(how) << false;
        }
    }
    void pasteAsksItsTargetNotTheBus()
    {
        QFETCH(QString, how);
        QFETCH(bool, targetInFront);
        const TargetApplication editor{77, QStringLiteral("Text Editor")};
        const TargetApplication other{88, QStringLiteral("Other")};
        workspace.front.reset(); // the window system names nothing
        // Atomic, because the callbacks that count may run off this thread.
        std::atomic<int> walks = 0;
        std::atomic<int> checks = 0;
        // The costly walk over the bus. It answers truthfully in both rows, so the test does not
        // depend on its answer but on whether it was asked at all.
        FallbackWorkspace bus(workspace, {}, [&]() -> std::optional<TargetApplication> {
            ++walks;
            return targetInFront ? editor : other;
        });
        // The cheap question, put to the expected application only. nullopt means that it is not
        // in front, and only then may the walk follow.
        bus.setActiveCheck([&](const TargetApplication &expected) -> std::optional<TargetApplication> {
            ++checks;
            return targetInFront && expected.processIdentifier == editor.processIdentifier ? std::optional(editor) : std::nullopt;
        });
        PasteEngineEnvironment env = environment();
        env.workspace = &bus;
        // Declared after the workspace, the counters and the environment it uses, so it is
        // destroyed before them. The local name hides the engine() helper for the rest of the
        // function.
        PasteEngine engine(env);
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        DictationTarget t = target("Text Editor", DestinationKind::Document, textField(1));
        t.application = editor;

        if (how == u"messages") {
            const auto sent = QCoro::waitFor(engine.sendMessages({QStringLiteral("one"), QStringLiteral("two")}, t, std::nullopt));
            QCOMPARE(sent.sent, targetInFront ? 2 : 0);
        } else {
            QString text = QStringLiteral("Hello.");
            if (how == u"pieces") {
                // Pieces need a terminal and more than two line breaks; these seven lines have
                // six.
                t.destination.kind = DestinationKind::Terminal;
                text = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven");
            }
            InsertionAttempt attempt;
            const auto r = QCoro::waitFor(engine.insert(text, ContinuityHints::none(), t, QUuid::createUuid(), {}, attempt));
            if (targetInFront)
                QCOMPARE(r.kind, InsertionResult::Kind::PasteCommandPosted);
            else
                QCOMPARE(r, InsertionResult::copied(Reason::TargetChanged));
            if (how == u"pieces" && targetInFront)
                QVERIFY(checks.load() > 1); // before every piece after the first
        }
        // The target was asked in both cases, also where it turned out not to be in front.
        QVERIFY(checks.load() > 0);
        // The walk ran exactly when the target was not in front. A walk in the other rows would
        // mean waiting on applications that have nothing to do with the paste.
        QCOMPARE(walks.load() > 0, !targetInFront);
        QCOMPARE(keys.pastes > 0, targetInFront);
    }

    // Only a terminal paste of more than two line breaks or more than 600 UTF-16 units goes in
    // pieces; a password field in a terminal, or the same text elsewhere, is one paste.
    void piecesOnlyForLongTerminalPastes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DestinationKind>("kind");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("pieces");
        const QString threeBreaks = QStringLiteral("ls\ncd\npwd\nexit");
        QTest::newRow("three line breaks") << threeBreaks << DestinationKind::Terminal << false << true;
        QTest::newRow("two line breaks") << QStringLiteral("ls\ncd\npwd") << DestinationKind::Terminal << false << false;
        // Two pairs are four characters but two breaks. Counted by character the text would pass
        // the limit and be split.
        QTest::newRow("a CR LF pair is one break")
            << QStringLiteral("ls\r\ncd\r\npwd") << DestinationKind::Terminal << false << false;
        // Together with the next row this fixes the edge: 600 units still go in one paste and 601
        // do not, whether or not the text has line breaks.
        QTest::newRow("601 units on one line") << QString(601, u'x') << DestinationKind::Terminal << false << true;
        QTest::newRow("600 units on one line") << QString(600, u'x') << DestinationKind::Terminal << false << false;
        // The same text that is split in the first row stays whole here, so the secure field
        // outranks the length.
        QTest::newRow("a password field in a terminal") << threeBreaks << DestinationKind::Terminal << true << false;
        QTest::newRow("not a terminal") << threeBreaks << DestinationKind::Other << false << false;
    }
    void piecesOnlyForLongTerminalPastes()
    {
        QFETCH(QString, text);
        QFETCH(DestinationKind, kind);
        QFETCH(bool, secure);
        QFETCH(bool, pieces);
        // The pause between pieces is real time here, so it is made as short as possible.
        timing.chunkGap = std::chrono::milliseconds(1);
        FocusedField field = textField(1);
        // Set on the field before it is used both as the focused field and as the captured one, so
        // the two agree.
        if (secure)
            field.subrole = AXRole::SecureTextField;
        ax.focusReads = {FocusRead::focused(field)};
        keys.onPaste = [&] {
            // Unlike the other hooks, this one allows for keys that arrive while no promise is on
            // offer.
            if (pb->promise)
                pb->promise->provide(QStringLiteral("text/plain"));
        };
        InsertionAttempt attempt;
        insert(text, target("Terminal", kind, field), attempt);
        // The count is set only when the text goes in pieces, so its presence tells which path was
        // taken.
        QCOMPARE(attempt.chunkCount.has_value(), pieces);
        // The expected number comes from the chunker itself, so the test does not tie itself to
        // where the cuts fall. One paste for each piece is the rule it checks.
        if (pieces)
            QCOMPARE(keys.pastes, int(PasteChunker::chunks(text).size()));
        else
            QCOMPARE(keys.pastes, 1);
    }

    // A long paste into a terminal goes in pieces; where one fails, that piece and the rest take
    // the clipboard in place of the user's (never given back first), and the reason says whether
    // any piece went in, or that the rest could not be copied.
    void piecesStopWhereTheyMust_data()
    {
        // Names what goes wrong; the hook in the test acts on it at the piece given by the next
        // column.
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<int>("atPiece"); // 1-based
        QTest::addColumn<std::optional<Reason>>("reason");
        // What the result must hand back as not delivered, or nullopt where it hands back nothing.
        QTest::addColumn<std::optional<QString>>("rest");
        QTest::addColumn<QString>("record");
        // The first piece is "a\nb\nc", and the break after it belongs to the rest. Text left over
        // after one piece therefore starts with a newline, so that pasting it by hand continues
        // where the first piece ended.
        const QString tail = QStringLiteral("\nd\ne\nf\ng");
        const QString whole = QStringLiteral("a\nb\nc") + tail;
        const std::optional<Reason> none;
        QTest::newRow("every piece read") << "" << 0 << none << std::optional<QString>() << "complete pieces=3";
        // Nothing was delivered, so the reason is the same as for a single paste that was not
        // consumed, and the whole text is the rest. The number after "piece=" counts the pieces
        // that went in, not the one that failed.
        QTest::newRow("the first piece never read") << "neverRead" << 1 << std::optional(Reason::PasteNotConsumed)
                                                    << std::optional(whole) << "stopped=not_read piece=0";
        QTest::newRow("the second piece never read") << "neverRead" << 2 << std::optional(Reason::PartialPaste)
                                                     << std::optional(tail) << "stopped=not_read piece=1";
        QTest::newRow("the terminal leaves the front after a piece") << "leaves" << 1 << std::optional(Reason::PartialPaste)
                                                                     << std::optional(tail) << "stopped=target_changed piece=1";
        // The one stop that hands back no text: the lease could not even be written, so no keys
        // were posted.
        QTest::newRow("the first piece cannot be written") << "writeFails" << 1 << std::optional(Reason::PasteboardWriteFailed)
                                                           << std::optional<QString>() << "stopped=write_failed piece=0";
        QTest::newRow("the second piece cannot be written") << "writeFails" << 2 << std::optional(Reason::PartialPaste)
                                                            << std::optional(tail) << "stopped=write_failed piece=1";
        QTest::newRow("the first keys cannot be posted") << "postFails" << 1 << std::optional(Reason::PasteNotConsumed)
                                                         << std::optional(whole) << "stopped=post_failed piece=0";
        // The first piece went in, yet the failed copy outranks the partial paste as the reason.
        // The rest is still in the result, so a caller can try to copy it again.
        QTest::newRow("the rest cannot be copied") << "leavesCopyFails" << 1 << std::optional(Reason::PasteboardWriteFailed)
                                                   << std::optional(tail) << "stopped=target_changed piece=1";
    }
    void piecesStopWhereTheyMust()
    {
        QFETCH(QString, blocker);
        QFETCH(int, atPiece);
        QFETCH(std::optional<Reason>, reason);
        QFETCH(std::optional<QString>, rest);
        QFETCH(QString, record);
        // A piece that nobody reads is given up after 30 ms of real time, which keeps the rows for
        // unread pieces short.
        timing.chunkReadTimeout = std::chrono::milliseconds(30);
        timing.chunkGap = std::chrono::milliseconds(1);
        const QString text = QStringLiteral("a\nb\nc\nd\ne\nf\ng");
        // The rows count on exactly three pieces, so a change in the chunker fails here first and
        // not in a puzzling row later.
        QCOMPARE(PasteChunker::chunks(text).size(), 3);
        // For the first piece the failure must be in place before the insertion starts. For the
        // second one the hook switches it on during the first paste.
        if (blocker == u"writeFails" && atPiece == 1)
            pb->failPromiseWrites = true;
        if (blocker == u"postFails")
            keys.pasteWorks = false;
        int pasted = 0;
        keys.onPaste = [&] {
            // Counted before the comparisons, so `pasted` is the 1-based number of the piece being
            // pasted, like atPiece.
            ++pasted;
            if (!(blocker == u"neverRead" && pasted == atPiece))
                pb->promise->provide(QStringLiteral("text/plain"));
            // The piece has been read when the application leaves, so it counts as delivered, and
            // the stop falls on the piece after it.
            if ((blocker == u"leaves" || blocker == u"leavesCopyFails") && pasted == atPiece)
                workspace.front = TargetApplication{88, QStringLiteral("Other")};
            // A write of plain text, which puts the rest on the clipboard, can fail separately
            // from the write of a promise that lends a piece.
            if (blocker == u"leavesCopyFails" && pasted == atPiece)
                pb->failTextWrites = true;
            // One piece early, because the next piece is written after this paste. With atPiece 1
            // this compares with 0 and never holds, as `pasted` is at least 1 here.
            if (blocker == u"writeFails" && pasted == atPiece - 1)
                pb->failPromiseWrites = true;
        };
        InsertionAttempt attempt;
        const InsertionResult result = insert(text, target("Terminal", DestinationKind::Terminal, textField(1)), attempt);
        // The number of pieces planned, not delivered: it is 3 in the stopped rows too.
        QCOMPARE(attempt.chunkCount, std::optional<int>(3));
        QCOMPARE(result.reason, reason);
        // Any stop ends in the copied kind, even where the copy failed; the reason and
        // undeliveredCopied tell the two apart.
        QCOMPARE(result.kind, reason ? InsertionResult::Kind::CopiedToClipboard : InsertionResult::Kind::PasteCommandPosted);
        QCOMPARE(result.undeliveredText, rest);
        // Exactly one record for each run, whether it completed or stopped.
        QCOMPARE(traces.filter(QStringLiteral("insertion_chunks ") + record).size(), 1);
        const QStringList copies = traces.filter(QStringLiteral("insertion_clipboard "));
        if (rest) {
            const bool wrote = reason != Reason::PasteboardWriteFailed;
            // Takes what follows the last equals sign: "stopped=not_read piece=1" gives "1".
            const QString delivered = record.section(QLatin1Char('='), -1); // the stop's "piece=" count
            QCOMPARE(copies, QStringList{QStringLiteral("insertion_clipboard reason=partial_paste pasted_pieces=%1 wrote=%2")
                                             .arg(delivered)
                                             .arg(wrote ? QStringLiteral("true") : QStringLiteral("false"))});
            QCOMPARE(result.undeliveredCopied, wrote);
            QCOMPARE(result.partlyDelivered, delivered != u"0"); // what a caller's own copy reports
            if (wrote)
                QCOMPARE(pb->plainText(), rest->toUtf8());
            // Nor was the user's clipboard written back on the way to the rest.
            QVERIFY2(!pb->written.contains(QByteArray("user text")), pb->written.join(" | ").constData());
            // The loan ended at the stop: no restore of the user's clipboard is still to come.
            QVERIFY(!leases->activeLease());
            QVERIFY(!leases->hasPendingRestore());
        } else {
            QVERIFY(copies.isEmpty());
            // Nothing follows a first piece that could not be written: the user's clipboard,
            // taken by the failed write, is given back.
            if (blocker == u"writeFails")
                QCOMPARE(pb->plainText(), QByteArray("user text"));
        }
    }

    // A terminal that pastes PRIMARY (xterm, Shift+Insert) finds the rest of a stopped paste
    // there, as the card's keys say; the selection is the rest itself, not the loan's piece or
    // the user's older selection. A terminal that pastes the clipboard leaves the selection be.
    void stoppedPiecesReachTheSelectionThatIsPasted_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("restSelected");
        QTest::newRow("xterm, the second piece never read") << QStringLiteral("XTerm") << "neverRead" << true;
        QTest::newRow("xterm, left after the first piece") << QStringLiteral("XTerm") << "leaves" << true;
        QTest::newRow("xterm, the second piece cannot be written") << QStringLiteral("XTerm") << "writeFails" << true;
        QTest::newRow("urxvt, the second piece never read") << QStringLiteral("URxvt") << "neverRead" << true;
        QTest::newRow("gnome-terminal, the second piece never read")
            << QStringLiteral("org.gnome.Terminal") << "neverRead" << false;
    }
    // In each row the first piece is delivered and the second is not. What varies is how it stops
    // and whether the terminal pastes PRIMARY, which decides if the rest must also become the
    // selection.
    void stoppedPiecesReachTheSelectionThatIsPasted()
    {
        QFETCH(QString, applicationId);
        QFETCH(QString, blocker);
        QFETCH(bool, restSelected);
        timing.chunkReadTimeout = std::chrono::milliseconds(30);
        timing.chunkGap = std::chrono::milliseconds(1);
        const QString text = QStringLiteral("a\nb\nc\nd\ne\nf\ng");
        const QString rest = QStringLiteral("\nd\ne\nf\ng");
        workspace.front = TargetApplication{77, applicationId};
        pb->userSelects(QStringLiteral("selected before"));
        int pasted = 0;
        keys.onPaste = [&] {
            ++pasted;
            // Only the first piece is read. In the rows where nothing else goes wrong, the second
            // piece then runs into the read time-out.
            if (pasted == 1) {
                // The terminal reads what its keys paste.
                if (PasteChords::readsPrimarySelection(keys.chords.last()))
                    pb->selectionText();
                else
                    pb->promise->provide(QStringLiteral("text/plain"));
            }
            // Already done during the first paste, after it was read, so the check before the
            // second piece finds the other application.
            if (blocker == u"leaves")
                workspace.front = TargetApplication{88, QStringLiteral("Other")};
            if (blocker == u"writeFails")
                pb->failPromiseWrites = true;
        };
        InsertionAttempt attempt;
        const InsertionResult r = insert(text, target(qPrintable(applicationId), DestinationKind::Terminal, textField(1)), attempt);
        QCOMPARE(r.reason, std::optional(Reason::PartialPaste));
        QCOMPARE(r.undeliveredText, std::optional(rest));
        QVERIFY(r.undeliveredCopied);
        QCOMPARE(pb->plainText(), rest.toUtf8());
        // The chord named to the user has to fit the place where the rest was put; Shift+Insert
        // with the rest on the clipboard alone would paste something else.
        QCOMPARE(r.pasteChord == PasteChord::ShiftInsert, restSelected);
        QVERIFY(!pb->selectionPromise); // no loan holds PRIMARY any more
        QCOMPARE(pb->selection, std::optional(restSelected ? rest : QStringLiteral("selected before")));
    }

    // Stacked messages stop at the first thing not right, say where, and send nothing after it:
    // the check before each message (secure input, a password field, another field, a terminal,
    // our own panel), the paste itself, the read, and our panel taking the keyboard before the
    // Return, which leaves the pasted message unsent in the field.
    void stackedMessagesStopWhereTheyMust_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<int>("messages");
        // Counts the messages whose Return went out. A message that was pasted but not sent is
        // left out of it.
        QTest::addColumn<int>("sent");
        QTest::addColumn<std::optional<QString>>("stop");
        QTest::addColumn<int>("pastes");
        // True only when the text reached the field and the Return did not follow, so the user
        // finds an unsent message there.
        QTest::addColumn<bool>("pastedUnsent");
        const std::optional<QString> none;
        auto code = [](const char *c) { return std::optional<QString>(QString::fromLatin1(c)); };
        QTest::newRow("nothing in the way") << "" << 3 << 3 << none << 3 << false;
        // An empty list completes, but in the row below without a paste key it stops: the key is
        // looked at before the number of messages.
        QTest::newRow("no messages") << "" << 0 << 0 << none << 0 << false;
        QTest::newRow("no paste key") << "noKey" << 3 << 0 << code("no_paste_key") << 0 << false;
        QTest::newRow("no messages, no paste key") << "noKey" << 0 << 0 << code("no_paste_key") << 0 << false;
        QTest::newRow("secure input on") << "secureInput" << 3 << 0 << code("secure") << 0 << false;
        QTest::newRow("a password field has the focus") << "passwordField" << 3 << 0 << code("secure") << 0 << false;
        QTest::newRow("another field has the focus") << "otherField" << 3 << 0 << code("focus_changed") << 0 << false;
        QTest::newRow("a terminal") << "terminal" << 3 << 0 << code("target_changed") << 0 << false;
        QTest::newRow("our panel has the keyboard") << "ownPanel" << 3 << 0 << code("target_changed") << 0 << false;
        // The fake counts the paste keys it was asked for even when posting them fails, hence one
        // paste here.
        QTest::newRow("the paste keys cannot be posted") << "postFails" << 3 << 0 << code("post_failed") << 1 << false;
        QTest::newRow("the chat never reads it") << "neverRead" << 3 << 0 << code("not_read") << 1 << false;
        QTest::newRow("our panel takes the keyboard before the Return")
            << "panelBeforeReturn" << 3 << 0 << code("target_changed") << 1 << true;
        // The application changes during the first paste, and that message is still sent. The
        // change is found by the check before the second one.
        QTest::newRow("another application comes to the front after the first message")
            << "leavesAfterFirst" << 3 << 1 << code("target_changed") << 1 << false;
        QTest::newRow("the second message cannot be written")
            << "writeFails" << 3 << 1 << code("write_failed") << 1 << false;
        QTest::newRow("the Return cannot be posted") << "returnFails" << 3 << 0 << code("return_failed") << 1 << true;
        // The run's ten seconds are looked at before each message, never in the middle of one.
        QTest::newRow("the ten seconds run out during the first message")
            << "budgetSpent" << 3 << 1 << code("timeout") << 1 << false;
    }
    // Each blocker is set up either before the run or inside the paste hook, depending on when it
    // has to strike. The result, the keys, the one trace record and the clipboard must then tell
    // the same story.
    void stackedMessagesStopWhereTheyMust()
    {
        QFETCH(QString, blocker);
        QFETCH(int, messages);
        QFETCH(int, sent);
        QFETCH(std::optional<QString>, stop);
        QFETCH(int, pastes);
        QFETCH(bool, pastedUnsent);
        timing.chunkReadTimeout = std::chrono::milliseconds(30);
        FocusedField field = textField(1);
        field.identifier = QStringLiteral("message");
        DictationTarget t = target("Chat", DestinationKind::Chat, field);
        // Copied from the front application, so the target is in front until a blocker says
        // otherwise.
        t.application = *workspace.front;
        if (blocker == u"terminal")
            t.destination.kind = DestinationKind::Terminal;
        if (blocker == u"noKey")
            keys.key.reset();
        if (blocker == u"postFails")
            keys.pasteWorks = false;
        if (blocker == u"returnFails")
            keys.returnWorks = false;
        // The monotonic clock, put ten seconds on during the first paste.
        AheadClock ahead;
        if (blocker == u"budgetSpent")
            engineClock = &ahead;
        // What has the focus now, kept apart from the captured field in `t`. Changing only this
        // one is what makes the password field and the other field show up as differences.
        FocusedField focused = field;
        if (blocker == u"passwordField")
            focused.subrole = AXRole::SecureTextField;
        if (blocker == u"otherField") {
            focused = textField(2);
            focused.identifier = QStringLiteral("search");
        }
        ax.focusReads = {FocusRead::focused(focused)};
        // On from the start for one blocker, or switched on by the paste hook for another. The
        // environment's closure reads it anew at each question.
        bool panelHasKeyboard = blocker == u"ownPanel";
        keys.onPaste = [&] {
            if (blocker != u"neverRead")
                pb->promise->provide(QStringLiteral("text/plain"));
            if (blocker == u"panelBeforeReturn")
                panelHasKeyboard = true;
            if (blocker == u"leavesAfterFirst")
                workspace.front = TargetApplication{88, QStringLiteral("Other")};
            if (blocker == u"writeFails")
                pb->failPromiseWrites = true;
            // The jump comes while the first message is being pasted, so that message is still
            // finished and the run stops before the second.
            if (blocker == u"budgetSpent")
                ahead.ahead += std::chrono::seconds(10);
        };
        PasteEngineEnvironment env = environment();
        env.isSecureEventInputEnabled = [&] { return blocker == u"secureInput"; };
        env.ownPanelHasKeyboard = [&] { return panelHasKeyboard; };
        PasteEngine engine(env);
        QStringList texts;
        for (int i = 0; i < messages; ++i)
            texts << QStringLiteral("message %1").arg(i + 1);
        const auto result = QCoro::waitFor(engine.sendMessages(texts, t, QUuid::createUuid()));
        // A stop says whether it left the unsent messages on the clipboard: the caller copies
        // them only when it did not.
        QCOMPARE(result, (PasteEngine::MessagesResult{sent, messages, stop, stop && sent < messages}));
        QCOMPARE(keys.pastes, pastes);
        // A Return for each message counted as sent and none beyond them, so a stop never submits
        // what it left in the field.
        QCOMPARE(keys.returns, sent);
        if (stop) {
            // The space at the end closes the total, so that a total of 3 cannot match a longer
            // number.
            const QString record = QStringLiteral("stacked_messages stopped=%1 sent=%2 total=%3 ").arg(*stop).arg(sent).arg(messages);
            const QStringList stops = traces.filter(record);
            QCOMPARE(stops.size(), 1);
            QVERIFY(stops.first().endsWith(pastedUnsent ? QStringLiteral("pasted_unsent=true") : QStringLiteral("pasted_unsent=false")));
            // What was not sent, the stopped message included, waits on the clipboard one a line;
            // with nothing unsent the user's own clipboard stays.
            const QStringList unsent = texts.mid(sent);
            QCOMPARE(pb->plainText(), unsent.isEmpty() ? QByteArray("user text") : unsent.join(QLatin1Char('\n')).toUtf8());
            // Not the user's clipboard first and the messages after it.
            if (!unsent.isEmpty())
                QVERIFY2(!pb->written.contains(QByteArray("user text")), pb->written.join(" | ").constData());
            QVERIFY2(stops.first().contains(unsent.isEmpty() ? QStringLiteral(" copied=false ") : QStringLiteral(" copied=true ")),
                     qPrintable(stops.first()));
        } else {
            QVERIFY(traces.contains(QStringLiteral("stacked_messages complete sent=%1").arg(messages)));
        }
        // The clock it points to is about to go out of scope. A check that fails earlier skips
        // this line, and init clears the pointer then.
        engineClock = nullptr;
    }

    // The text around the caret: at most 65 units on each side are asked for, 64 kept, cut
    // between whole characters; a field that only shows its placeholder has nothing around it.
    void seamAroundTheCaret_data()
    {
        // Length of the text, caret and length of the selection; the rows use values that no sound
        // field would report, to fix how they are clamped.
        QTest::addColumn<TextMetrics>("metrics");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<std::optional<QString>>("after");
        QTest::addColumn<TextRange>("beforeAsked");
        QTest::addColumn<TextRange>("afterAsked");
        QTest::addColumn<std::optional<Seam>>("seam");
        const QString a65(65, u'a');
        // The 65 units before the caret start at 0, so the seam is marked as reaching the start of
        // the field, although only 64 of them are kept.
        QTest::newRow("caret at 65 reaches the start")
            << TextMetrics{100, 65, 0} << QString() << std::optional(a65) << std::optional(QStringLiteral(" rest"))
            << TextRange{0, 65} << TextRange{65, 35} << std::optional(Seam{QString(64, u'a'), QStringLiteral(" rest"), true});
        // One unit further on, the request starts at 66 - 65 = 1, so something lies before it and
        // the mark is false. The unit asked for beyond the 64 is not part of the seam.
        QTest::newRow("caret at 66 does not")
            << TextMetrics{100, 66, 0} << QString() << std::optional(a65) << std::optional(QString())
            << TextRange{1, 65} << TextRange{66, 34} << std::optional(Seam{QString(64, u'a'), QString(), false});
        // The selection would end at 90 + 50 = 140, which is cut to the length of 100. The side
        // after it is therefore asked for as an empty range at the end, and the side before starts
        // at 90 - 65 = 25.
        QTest::newRow("selection running past the end")
            << TextMetrics{100, 90, 50} << QString() << std::optional(QStringLiteral("x")) << std::optional(QString())
            << TextRange{25, 65} << TextRange{100, 0} << std::optional(Seam{QStringLiteral("x"), QString(), false});
        // Taken as no selection: the side after begins at the caret, 10, and not at 5.
        QTest::newRow("negative selection length")
            << TextMetrics{100, 10, -5} << QString() << std::optional(QStringLiteral("x")) << std::optional(QStringLiteral("y"))
            << TextRange{0, 10} << TextRange{10, 65} << std::optional(Seam{QStringLiteral("x"), QStringLiteral("y"), true});
        // The caret is pulled back from 30 to the text's length of 20 before either range is
        // worked out.
        QTest::newRow("caret past the end")
            << TextMetrics{20, 30, 0} << QString() << std::optional(QStringLiteral("x")) << std::optional(QString())
            << TextRange{0, 20} << TextRange{20, 0} << std::optional(Seam{QStringLiteral("x"), QString(), true});
        // The field reports the placeholder as if it were its text. As it equals the known
        // placeholder, it is dropped from the seam, or the dictated text would be fitted to words
        // that vanish on typing.
        QTest::newRow("only the placeholder shows")
            << TextMetrics{11, 0, 0} << QStringLiteral("Search mail") << std::optional(QString())
            << std::optional(QStringLiteral("Search mail")) << TextRange{0, 0} << TextRange{0, 11}
            << std::optional(Seam{QString(), QString(), true});
        // A range counted in UTF-16 units can cut a pair in two. The low half at the front and the
        // high half at the end are dropped, because neither is a character by itself.
        QTest::newRow("half a surrogate pair at each edge")
            << TextMetrics{100, 70, 0} << QString() << std::optional(QString(QString(QChar(0xDE00)) + QStringLiteral("bc")))
            << std::optional(QString(QStringLiteral("de") + QChar(0xD83D))) << TextRange{5, 65} << TextRange{70, 30}
            << std::optional(Seam{QStringLiteral("bc"), QStringLiteral("de"), false});
        // The same cut as it looks when the half pair was already replaced on the way here; these
        // edge characters are dropped too.
        QTest::newRow("a replacement character at each edge")
            << TextMetrics{100, 70, 0} << QString() << std::optional(QString(QString(QChar(0xFFFD)) + QStringLiteral("bc")))
            << std::optional(QString(QStringLiteral("de") + QChar(0xFFFD))) << TextRange{5, 65} << TextRange{70, 30}
            << std::optional(Seam{QStringLiteral("bc"), QStringLiteral("de"), false});
        // Both sides are asked for, and one failing discards the other as well: half a seam is not
        // passed on.
        QTest::newRow("an unreadable side gives no seam")
            << TextMetrics{100, 70, 0} << QString() << std::optional(QStringLiteral("bc")) << std::optional<QString>()
            << TextRange{5, 65} << TextRange{70, 30} << std::optional<Seam>();
    }

    void seamAroundTheCaret()
    {
        QFETCH(TextMetrics, metrics);
        QFETCH(QString, placeholder);
        QFETCH(std::optional<QString>, before);
        QFETCH(std::optional<QString>, after);
        QFETCH(TextRange, beforeAsked);
        QFETCH(TextRange, afterAsked);
        QFETCH(std::optional<Seam>, seam);
        FocusedField field = textField(1);
        field.metrics = metrics;
        if (!placeholder.isEmpty())
            field.placeholder = placeholder;
        // The middle answer is not needed for a seam, so it is left unreadable in each row.
        ax.texts = {before, std::nullopt, after};
        auto e = engine();
        const auto read = QCoro::waitFor(e->readSeam(field, target("org.gnome.TextEditor", DestinationKind::Document, field)));
        QCOMPARE(read, seam);
        // The ranges are checked as well as the seam, since a wrong request could go unnoticed
        // when the fake answers with the scripted text regardless.
        QCOMPARE(ax.beforeAsked, beforeAsked);
        QCOMPARE(ax.afterAsked, afterAsked);
    }

    // Text around the caret is read only where the privacy decision allows it.
    void seamIsReadOnlyWhereAllowed()
    {
        auto e = engine();
        const FocusedField field = textField(1);
        DictationTarget turnedOff = target("org.gnome.TextEditor", DestinationKind::Document, field);
        turnedOff.contextGate = ContextPrivacyGate::Decision::TurnedOff;
        DictationTarget undecided = turnedOff;
        // A decision that was never made counts as a refusal, not as permission.
        undecided.contextGate.reset();
        FocusedField withoutMetrics = field;
        withoutMetrics.metrics.reset();
        const DictationTarget allowed = target("org.gnome.TextEditor", DestinationKind::Document, field);
        // Five ways to have no seam: reading turned off, undecided, no target, no metrics to work
        // out the ranges from, and no field.
        QCOMPARE(QCoro::waitFor(e->readSeam(field, turnedOff)), std::optional<Seam>());
        QCOMPARE(QCoro::waitFor(e->readSeam(field, undecided)), std::optional<Seam>());
        QCOMPARE(QCoro::waitFor(e->readSeam(field, std::nullopt)), std::optional<Seam>());
        QCOMPARE(QCoro::waitFor(e->readSeam(withoutMetrics, allowed)), std::optional<Seam>());
        QCOMPARE(QCoro::waitFor(e->readSeam(std::nullopt, allowed)), std::optional<Seam>());
        // Nothing was asked for at all. Reading the text and then throwing it away would give the
        // same empty seams but fail here.
        QCOMPARE(ax.textCount.load(), 0);
    }

    // Why a landed paste is not watched for corrections: the first reason that holds, in order.
    void landedPasteWatchDecision_data()
    {
        QTest::addColumn<DeliveryVerification>("verification");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<int>("change"); // what differs from a watchable paste
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("reason");
        // The values travel through the table as plain ints, so this list and the one in the test
        // function must keep the same order.
        enum { None, NoTarget, TurnedOff, Undecided, NoMetrics, NoRole, ButtonRole, SearchTrait, UrlTrait, RemoteDesktop, Rich };
        using V = DeliveryVerification;
        QTest::newRow("inserted") << V::Inserted << false << false << int(None) << 10 << QString();
        // Likely is good enough in a terminal only; the next row shows the same verification
        // refused elsewhere.
        QTest::newRow("likely in a terminal") << V::Likely << true << false << int(None) << 10 << QString();
        QTest::newRow("likely elsewhere") << V::Likely << false << false << int(None) << 10 << QStringLiteral("not_landed:likely");
        QTest::newRow("unknown") << V::Unknown << true << false << int(None) << 10 << QStringLiteral("not_landed:unknown");
        QTest::newRow("not consumed") << V::NotConsumed << false << false << int(None) << 10
                                      << QStringLiteral("not_landed:notConsumed");
        // Two reasons hold at once here, and the secure field must be the one reported.
        QTest::newRow("secure before the target") << V::Inserted << false << true << int(NoTarget) << 10
                                                  << QStringLiteral("secure_field");
        QTest::newRow("no target") << V::Inserted << false << false << int(NoTarget) << 10
                                   << QStringLiteral("reading_not_allowed:no_target");
        QTest::newRow("reading turned off") << V::Inserted << false << false << int(TurnedOff) << 10
                                            << QStringLiteral("reading_not_allowed:turned_off");
        // A target without a privacy decision is reported just like a missing target.
        QTest::newRow("no decision") << V::Inserted << false << false << int(Undecided) << 10
                                     << QStringLiteral("reading_not_allowed:no_target");
        QTest::newRow("no metrics") << V::Inserted << false << false << int(NoMetrics) << 10 << QStringLiteral("no_field_metrics");
        QTest::newRow("no role") << V::Inserted << false << false << int(NoRole) << 10 << QStringLiteral("not_a_text_role:none");
        QTest::newRow("a button") << V::Inserted << false << false << int(ButtonRole) << 10
                                  << QStringLiteral("not_a_text_role:AXButton");
        QTest::newRow("search field") << V::Inserted << false << false << int(SearchTrait) << 10
                                      << QStringLiteral("search_or_address_field");
        QTest::newRow("address field") << V::Inserted << false << false << int(UrlTrait) << 10
                                       << QStringLiteral("search_or_address_field");
        QTest::newRow("remote desktop") << V::Inserted << false << false << int(RemoteDesktop) << 10
                                        << QStringLiteral("remote_desktop");
        // The limit is inclusive: 2000 units are still watched and 2001 are not.
        QTest::newRow("2000 units") << V::Inserted << false << false << int(None) << 2000 << QString();
        QTest::newRow("2001 units") << V::Inserted << false << false << int(None) << 2001 << QStringLiteral("too_long");
        QTest::newRow("too long before rich") << V::Inserted << false << false << int(Rich) << 2001 << QStringLiteral("too_long");
        QTest::newRow("rich text") << V::Inserted << false << false << int(Rich) << 10 << QStringLiteral("rich_text");
    }

    void landedPasteWatchDecision()
    {
        QFETCH(DeliveryVerification, verification);
        QFETCH(bool, terminal);
        QFETCH(bool, secure);
        QFETCH(int, change);
        QFETCH(int, length);
        QFETCH(QString, reason);
        // Repeats the list of the _data function, because each enum is local to its function. A
        // new entry goes at the same place in both.
        enum { None, NoTarget, TurnedOff, Undecided, NoMetrics, NoRole, ButtonRole, SearchTrait, UrlTrait, RemoteDesktop, Rich };
        FocusedField field = textField(1);
        std::optional<DictationTarget> t = target("org.gnome.TextEditor", DestinationKind::Document, field);
        std::optional<QString> front = QStringLiteral("org.gnome.TextEditor");
        // Starts from a paste that would be watched and spoils one thing at a time. Rich is not
        // handled here, since it is an argument of the call below.
        switch (change) {
        case NoTarget: t.reset(); break;
        case TurnedOff: t->contextGate = ContextPrivacyGate::Decision::TurnedOff; break;
        case Undecided: t->contextGate.reset(); break;
        case NoMetrics: field.metrics.reset(); break;
        case NoRole: field.role.reset(); break;
        case ButtonRole: field.role = QStringLiteral("AXButton"); break;
        case SearchTrait: t->destination.traits.rawValue |= FieldTraits::Search; break;
        case UrlTrait: t->destination.traits.rawValue |= FieldTraits::Url; break;
        case RemoteDesktop: front = QStringLiteral("org.remmina.Remmina"); break;
        default: break;
        }
        // Called on the class and given all it judges by as arguments, so no engine is built and
        // the fakes play no part.
        const auto got = PasteEngine::unwatchedReason(verification, terminal, secure, t, field, QString(length, u'x'),
                                                      change == Rich, front);
        // No reason means that the paste is watched; the table writes that as an empty string.
        QCOMPARE(got.value_or(QString()), reason);
    }

    // One of our own panels holds the keyboard: the text is pasted into it, never watched, and
    // a captured password field is neither pasted into nor copied.
    void ownPanelTakesThePaste()
    {
        auto e = engine();
        // Starts from a complete environment and changes the one hook. The engine `e` itself
        // pastes nothing here.
        PasteEngineEnvironment env = e->environment();
        env.ownPanelHasKeyboard = [] { return true; };
        PasteEngine panelEngine(env);
        bool landed = false;
        // A receipt is what would let a paste be watched, so one arriving in any report fails the
        // test.
        const auto progress = [&](const InsertionProgress &p) { landed = landed || p.receipt.has_value(); };
        InsertionAttempt attempt;
        // Nobody reads the lent clipboard here: the panel's paste is still reported as posted.
        const auto r = QCoro::waitFor(panelEngine.insert(QStringLiteral("Note."), ContinuityHints::none(),
                                                         target("org.gnome.TextEditor", DestinationKind::Document, textField(1)),
                                                         QUuid::createUuid(), progress, attempt));
        QCOMPARE(r, InsertionResult::posted(InsertionResult::Route::CommandV));
        QCOMPARE(keys.pastes, 1);
        // The focus is not looked up in the target application, because the keyboard belongs to
        // our own panel.
        QCOMPARE(ax.focusCount.load(), 0);
        QVERIFY(!landed);
        QVERIFY(traces.contains(QStringLiteral("insertion_target own_panel_has_keyboard")));

        // The second half uses the same engine and the same fake keys, so the count of pastes must
        // stay at the 1 left by the first half.
        FocusedField secure = textField(1, 4, "AXTextField");
        secure.subrole = AXRole::SecureTextField;
        InsertionAttempt secureAttempt;
        const auto s = QCoro::waitFor(panelEngine.insert(QStringLiteral("hunter2"), ContinuityHints::none(),
                                                         target("org.gnome.TextEditor", DestinationKind::Other, secure),
                                                         QUuid::createUuid(), {}, secureAttempt));
        QCOMPARE(s, InsertionResult::copied(Reason::SecureFieldNotPasted));
        QCOMPARE(keys.pastes, 1);
        QVERIFY(traces.contains(QStringLiteral("insertion_clipboard reason=app_frontmost secure_not_copied")));
    }

    // A note of the scratchpad takes the keyboard while the dictation keys are still held: no
    // keys are posted into it, and the text waits on the clipboard.
    void noteTakingTheKeyboardDuringTheWaitGetsNoKeys()
    {
        // False when the insertion starts, so a check made only at the beginning would let the
        // keys through.
        bool noteHasKeyboard = false;
        auto e = engine();
        PasteEngineEnvironment env = e->environment();
        env.scratchpadBlocksSyntheticInput = [&] { return noteHasKeyboard; };
        PasteEngine noteEngine(env);
        // The hook runs while the engine waits for the held keys to be let go, which puts the
        // change of keyboard owner inside that wait. The engine therefore has to look again after
        // waiting and before it posts.
        keys.whileModifiersHeld = [&] { noteHasKeyboard = true; };
        InsertionAttempt attempt;
        const auto r = QCoro::waitFor(noteEngine.insert(QStringLiteral("Hi."), ContinuityHints::none(),
                                                        target("org.gnome.TextEditor", DestinationKind::Document, textField(1)),
                                                        QUuid::createUuid(), {}, attempt));
        QCOMPARE(r, InsertionResult::copied(Reason::AppFrontmost));
        QCOMPARE(keys.pastes, 0);
        // Only the beginning is compared, because a space may follow the prepared text.
        QVERIFY(pb->plainText().startsWith("Hi."));
    }

    // Fixes the text codes of the result types. Trace lines and the records read back from them
    // depend on the exact spelling, so renaming an enumerator must not change its code.
    void codesRoundTrip()
    {
        QCOMPARE(InsertionResult::reasonCode(Reason::SecureFieldNotPasted), QStringLiteral("secure_field_not_pasted"));
        QCOMPARE(InsertionResult::reasonFromCode(QStringLiteral("secure_field_not_pasted")),
                 std::optional(Reason::SecureFieldNotPasted));
        // Codes are matched by case; an unknown spelling gives nullopt and not some default
        // reason.
        QVERIFY(!InsertionResult::reasonFromCode(QStringLiteral("Secure_Field_Not_Pasted")));
        // The pipeline trace's outcome and method fields.
        QCOMPARE(InsertionResult::kindCode(InsertionResult::Kind::CopiedToClipboard), QStringLiteral("copied_to_clipboard"));
        QCOMPARE(InsertionResult::kindFromCode(QStringLiteral("paste_command_posted")),
                 std::optional(InsertionResult::Kind::PasteCommandPosted));
        QCOMPARE(InsertionResult::routeCode(InsertionResult::Route::MenuPaste), QStringLiteral("menu_paste"));
        // The reason takes part in the comparison. If only the kind did, many of the checks above
        // would pass with the wrong reason.
        QVERIFY(InsertionResult::copied(Reason::PartialPaste) != InsertionResult::copied(Reason::PasteNotConsumed));
        // These codes are written in camel case, unlike the ones above with underscores.
        QCOMPARE(deliveryVerificationFromCode(QStringLiteral("notConsumed")), std::optional(DeliveryVerification::NotConsumed));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop the coroutines need
// without a display. The moc output is included below because the class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_PasteEngine)
#include "tst_PasteEngine.moc"
