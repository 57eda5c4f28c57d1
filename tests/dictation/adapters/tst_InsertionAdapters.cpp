/*
 * Drives the dictation side's capture and insertion adapters over the real capture, paste engine
 * and clipboard lease manager, with the window system, keyboard, permissions, accessible field and
 * pasteboard faked. A test captures a target through one adapter, hands it to the inserter, and
 * the engine then posts a fake paste or leaves the text on the clipboard. The fake pasteboard is
 * shared by the lease manager and the tests, which play the receiving program by asking its
 * promise for the text. Before each test the objects are built from the pasteboard upwards, and
 * afterwards they are taken down in reverse. The clock is the real monotonic one, so the waits are
 * real and kept to milliseconds.
 */
#include "FakeInsertionServices.h"
#include "FakePasteboard.h"

#include "dictation/adapters/InsertionAdapters.h"
#include "insertion/paste/PasteEngine.h"
#include "insertion/target/DictationTargetCapture.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QTest>

using namespace qh;
using namespace qh::test;
namespace port = qh::dictation;

class tst_InsertionAdapters : public QObject {
    Q_OBJECT
private:
    // The fakes live as long as the test object, while the objects behind the pointers below are
    // rebuilt for each test. Whatever init() does not reset carries over into the next test, as
    // permissions.post would.
    FakeAX ax;
    FakeWorkspace workspace;
    FakePermissions permissions;
    FakeKeys keys;
    std::unique_ptr<FakePasteboard> pb;
    std::unique_ptr<ClipboardLeaseManager> leases;
    std::unique_ptr<DictationTargetCapture> capture;
    std::unique_ptr<PasteEngine> engine;
    std::unique_ptr<port::TargetCaptureAdapter> captureAdapter;
    std::unique_ptr<port::PasteEngineInserter> inserter;
    QList<InsertionAttempt> recorded; // what the engine's recorder was handed
    QStringList resultLines;          // the trace's "insertion_result" details, "<run> <detail>"

    // Has the same process id and application id as the front application set in init(), so a
    // captured target and frontmost() can both be compared with it by value.
    static TargetApplication editor() { return {77, QStringLiteral("org.gnome.TextEditor")}; }

    // Blocks until the capture coroutine is done while the event loop keeps running, so its timers
    // can fire. No field callback is passed.
    DictationTarget captured(const TargetApplication &app)
    {
        return QCoro::waitFor(captureAdapter->capture(app, false, {}));
    }

private Q_SLOTS:
    void init()
    {
        pb = std::make_unique<FakePasteboard>();
        leases = std::make_unique<ClipboardLeaseManager>(*pb, SystemClock::monotonic());
        // Nine bytes, which the backup test counts. It is also the content that must be back once
        // a loan ends.
        pb->userCopies("user text");
        workspace.front = TargetApplication{77, QStringLiteral("org.gnome.TextEditor")};
        // Drops the previous test's onPaste along with its paste count. Some of those handlers
        // refer to locals of a test that has returned.
        keys = {};
        // The field and the texts belong together: "Hello " is six characters, matching the 6
        // given to textField. The first text comes back as the context before the caret.
        ax.focusReads = {FocusRead::focused(textField(1, 6))};
        ax.texts = {QStringLiteral("Hello "), std::nullopt, QString()};
        ax.metricsReads = {};

        DictationTargetCapture::Services s;
        s.ax = &ax;
        s.clock = &SystemClock::monotonic();
        s.wakeDelay = std::chrono::milliseconds(1);
        capture = std::make_unique<DictationTargetCapture>(s);

        // The environment holds plain pointers to the fakes and the lease manager, so these have
        // to outlive the engine.
        PasteEngineEnvironment env;
        env.workspace = &workspace;
        env.permissions = &permissions;
        env.ax = &ax;
        env.keystrokes = &keys;
        env.clipboard = leases.get();
        env.clock = &SystemClock::monotonic();
        // Real time: a 60 ms window polled every 5 ms leaves room for about a dozen looks at the
        // field, and a paste that nobody confirms costs a test little more than that.
        env.timing.verificationWindow = std::chrono::milliseconds(60);
        env.timing.verificationPollInterval = std::chrono::milliseconds(5);
        env.timing.chunkGap = std::chrono::milliseconds(1);
        env.timing.chunkReadTimeout = std::chrono::milliseconds(60);
        recorded.clear();
        env.record = [this](const InsertionAttempt &attempt) { recorded << attempt; };
        resultLines.clear();
        // Keeps the result phase alone, so the list shows directly how many results were traced
        // and for which run.
        env.trace = [this](const QUuid &run, const QString &phase, const QString &detail) {
            if (phase == QLatin1String("insertion_result"))
                resultLines << run.toString(QUuid::WithoutBraces) + QLatin1Char(' ') + detail;
        };
        engine = std::make_unique<PasteEngine>(env);

        // Both adapters take references to the objects built above, so they come last here and go
        // first in cleanup().
        captureAdapter = std::make_unique<port::TargetCaptureAdapter>(*capture, workspace);
        inserter = std::make_unique<port::PasteEngineInserter>(*engine, *leases);
    }

    // Users go before what they use: the adapters, then the engine and capture, then the lease
    // manager, and the pasteboard last because the lease manager refers to it.
    void cleanup()
    {
        inserter.reset();
        captureAdapter.reset();
        engine.reset();
        capture.reset();
        leases.reset();
        pb.reset();
    }

    void frontmostIsTheWindowSystemsWithOwnApplicationMarked()
    {
        QCOMPARE(captureAdapter->frontmost(), std::optional(editor()));
        // Uses the real process id of the test program, since that is how an application is known
        // to be our own. Qt returns it as a 64-bit number, hence the cast.
        workspace.front = TargetApplication{qint32(QCoreApplication::applicationPid()), QStringLiteral("quillhaven")};
        QVERIFY(captureAdapter->frontmost()->isOwnApplication());
        workspace.front.reset();
        QCOMPARE(captureAdapter->frontmost(), std::nullopt);
    }

    void captureCarriesTheFieldAndItsText()
    {
        const DictationTarget target = captured(editor());
        QCOMPARE(target.application, editor());
        QVERIFY(target.field);
        QCOMPARE(target.fieldCategory(), QStringLiteral("editable_text"));
        QCOMPARE(target.contextGate, std::optional(ContextPrivacyGate::Decision::Allowed));
        QVERIFY(target.context);
        QCOMPARE(target.context->before, QStringLiteral("Hello "));
    }

    // What instant dictation's privacy verdict reads comes from the capture: the field's role and
    // labels as soon as the field is known, nothing when accessibility is off, and the
    // applications the user excluded, as the settings say at that moment.
    void privacyFactsComeFromTheCapture()
    {
        FocusedField field = textField(1, 6);
        field.domIdentifier = QStringLiteral("pw");
        field.placeholder = QStringLiteral("Password");
        ax.focusReads = {FocusRead::focused(field)};
        QList<std::pair<bool, std::optional<LiveFocusedField>>> told;
        // Stores every call, so a size of 1 proves that the callback ran exactly once per capture.
        const auto onField = [&told](bool trusted, const std::optional<LiveFocusedField> &f) { told.append({trusted, f}); };
        QCoro::waitFor(captureAdapter->capture(editor(), true, onField));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().first);
        // For this field just the DOM identifier and the placeholder are filled in; the other
        // three entries stay empty.
        QCOMPARE(told.first().second,
                 std::optional(LiveFocusedField{std::nullopt, std::nullopt, QStringLiteral("pw"), QStringLiteral("Password"), std::nullopt}));

        QSet<QString> excluded{QStringLiteral("org.mozilla.Thunderbird")};
        // A second capture with its own services, because trust and policy are handed over at
        // construction. The policy lambda refers to the local set and builds a new policy on each
        // call.
        DictationTargetCapture::Services s;
        s.ax = &ax;
        s.clock = &SystemClock::monotonic();
        s.accessibilityTrusted = [] { return false; };
        s.policy = [&excluded] {
            WritingContextPolicy policy;
            policy.readsNearbyText = false;
            policy.excludedApplicationIds = excluded;
            return policy;
        };
        DictationTargetCapture untrusted(s);
        port::TargetCaptureAdapter adapter(untrusted, workspace);
        told.clear();
        QCoro::waitFor(adapter.capture(editor(), true, onField));
        QCOMPARE(told.size(), 1);
        // Without trust the callback still runs once, with false and no field, so the caller is
        // told rather than left waiting.
        QVERIFY(!told.first().first);
        QCOMPARE(told.first().second, std::nullopt);
        QCOMPARE(adapter.excludedApplicationIds(), excluded);
        // The set changes after the adapter was built, and the next question already sees it. An
        // adapter that kept the first policy would fail here.
        excluded << QStringLiteral("org.gnome.Evolution");
        QCOMPARE(adapter.excludedApplicationIds(), excluded);
    }

    // Each insertion hands the engine's recorder its attempt once, when the result is known: the
    // target's application and field category, the engine's own facts and the result itself.
    void eachInsertionIsRecordedWithItsResult()
    {
        const DictationTarget target = captured(editor());
        // What the field reports after the paste: "Hello " and "world." are 6 + 6 = 12 characters,
        // with the caret at 12 and nothing selected. This is what lets the engine confirm the
        // insertion.
        ax.metricsReads = {TextMetrics{12, 12, 0}};
        // Plays the receiving program: it asks the promise for the text when the paste keys
        // arrive. A paste whose text is never asked for counts as unread.
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        const QUuid first = QUuid::createUuid();
        const auto pasted = QCoro::waitFor(inserter->insert(QStringLiteral("world."), {}, target, first, {}));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.last().result, std::optional(pasted));
        QCOMPARE(recorded.last().targetApplication, std::optional(editor()));
        QCOMPARE(recorded.last().targetCategory, std::optional(QStringLiteral("editable_text")));
        QCOMPARE(recorded.last().commandVPosted, std::optional(true));

        // With posting refused and no target, the second attempt goes to the clipboard alone. Its
        // commandVPosted stays empty rather than false, because no paste was tried.
        permissions.post = false;
        const QUuid second = QUuid::createUuid();
        const auto copied = QCoro::waitFor(inserter->insert(QStringLiteral("Typed."), {}, std::nullopt, second, {}));
        // Set back by hand, since init() leaves the permissions as they are.
        permissions.post = true;
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded.last().result, std::optional(copied));
        QCOMPARE(recorded.last().targetApplication, std::nullopt);
        QCOMPARE(recorded.last().commandVPosted, std::nullopt);

        // Each result is traced for its run once: how it went in, and why it was only copied.
        const QString id1 = first.toString(QUuid::WithoutBraces), id2 = second.toString(QUuid::WithoutBraces);
        QCOMPARE(resultLines, QStringList({id1 + QStringLiteral(" route=cmd_v outcome=confirmed_insertion reason=none"),
                                           id2 + QStringLiteral(" route=clipboard outcome=copied_to_clipboard reason=")
                                               + InsertionResult::reasonCode(*copied.reason)}));
        QCOMPARE(copied.reason, std::optional(InsertionResult::FallbackReason::PostEventUnavailable));
    }

    void capturedFieldReachesThePasteEngine()
    {
        const DictationTarget target = captured(editor());
        ax.metricsReads = {TextMetrics{12, 12, 0}};
        keys.onPaste = [this] { pb->promise->provide(QStringLiteral("text/plain")); };
        QList<InsertionProgress> progress;
        // The progress callback fills a local list, so the list has to live until the landing has
        // been reported, which may come after the result.
        const auto result = QCoro::waitFor(inserter->insert(QStringLiteral("world."), {}, target, QUuid::createUuid(),
                                                            [&](const InsertionProgress &p) { progress << p; }));
        QCOMPARE(result.kind, InsertionResult::Kind::ConfirmedInsertion);
        QCOMPARE(result.route, InsertionResult::Route::CommandV);
        QCOMPARE(keys.pastes, 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first().kind, InsertionProgress::Kind::PasteCommandPosted);
        // The landed paste's receipt reaches correction learning as the engine made it.
        QTRY_COMPARE(progress.size(), 2);
        QCOMPARE(progress.last().kind, InsertionProgress::Kind::PasteLanded);
        QVERIFY(progress.last().receipt);
        QVERIFY(progress.last().receipt->pastedText.startsWith(QStringLiteral("world.")));
    }

    void pasteWithoutPostingFallsBackToTheClipboard()
    {
        // The target here is a good editable field, so the refused permission is the only cause
        // left for the fallback.
        permissions.post = false;
        const auto result = QCoro::waitFor(
            inserter->insert(QStringLiteral("Typed."), {}, captured(editor()), QUuid::createUuid(), {}));
        permissions.post = true;
        QCOMPARE(result.kind, InsertionResult::Kind::CopiedToClipboard);
        QCOMPARE(result.route, InsertionResult::Route::Clipboard);
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::PostEventUnavailable));
        QCOMPARE(keys.pastes, 0);
    }

    // A terminal takes a many-line text piece by piece and stops reading after the first: the
    // rest waits on the clipboard, and the result says so and carries it.
    void partialDeliveryHandsTheRestBack()
    {
        workspace.front = TargetApplication{91, QStringLiteral("org.gnome.Terminal")};
        const DictationTarget target = captured({91, QStringLiteral("org.gnome.Terminal")});
        QCOMPARE(target.destination.kind, DestinationKind::Terminal);
        // Answers the first paste alone. The second piece is posted but never asked for, so the
        // engine gives up on it after the 60 ms chunk read timeout.
        keys.onPaste = [this] {
            if (keys.pastes == 1)
                pb->promise->provide(QStringLiteral("text/plain"));
        };
        const auto result = QCoro::waitFor(inserter->insert(QStringLiteral("one\ntwo\nthree\nfour\nfive"), {}, target,
                                                            QUuid::createUuid(), {}));
        // Two pastes for five lines: the first piece delivered "one\ntwo\nthree", the second was
        // posted and went unread. What is handed back starts with the line break before "four", so
        // both parts joined give the original text again.
        QCOMPARE(keys.pastes, 2);
        QCOMPARE(result.kind, InsertionResult::Kind::CopiedToClipboard);
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::PartialPaste));
        QCOMPARE(result.pasteChord, PasteChord::ControlShiftV); // what the card tells the user to press
        QCOMPARE(result.undeliveredText, std::optional(QStringLiteral("\nfour\nfive")));
        QVERIFY(result.undeliveredCopied);
        QCOMPARE(pb->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("\nfour\nfive")));
        // No loan is left open, so nothing will later take the rest off the clipboard in favour of
        // the older content.
        QVERIFY(!leases->activeLease());
    }

    void resolveSettlesOverTheCapturedTargets()
    {
        const DictationTarget start = captured(editor());
        // Released over this application: the text still goes where the dictation began.
        TargetApplication own{qint32(QCoreApplication::applicationPid()), QStringLiteral("quillhaven")};
        const DictationTarget ownRelease = captured(own);
        QCOMPARE(captureAdapter->resolve(start, ownRelease), std::optional(start));
        // Released in another editable field of another application: there.
        workspace.front = TargetApplication{88, QStringLiteral("org.kde.kate")};
        const DictationTarget other = captured({88, QStringLiteral("org.kde.kate")});
        QCOMPARE(captureAdapter->resolve(start, other), std::optional(other));
        // With no target at either end there is nothing to settle on; with one missing at release,
        // the start is kept.
        QCOMPARE(captureAdapter->resolve(std::nullopt, std::nullopt), std::nullopt);
        QCOMPARE(captureAdapter->resolve(start, std::nullopt), std::optional(start));
    }

    void clipboardServicesGoThroughTheLeaseManager()
    {
        // "user text" from init() is one item of 9 bytes.
        QCOMPARE(QCoro::waitFor(inserter->prepareBackup()), QStringLiteral("captured items=1 bytes=9"));
        QVERIFY(inserter->copyText(QStringLiteral("for the user")));
        QCOMPARE(pb->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("for the user")));
        inserter->finishActiveLease(); // no lease: nothing changes
        QCOMPARE(pb->data(0, QStringLiteral("text/plain")), std::optional(QByteArray("for the user")));
    }

    // The quit ends the loan out now and lends no more: a delivery that goes on past it (its
    // Ctrl+V not yet posted) leaves the user's clipboard theirs, its text only in the history.
    void theQuitGivesTheClipboardBackAndLendsNoMore()
    {
        // Opens a loan directly at the lease manager, so that there is one for the quit to end.
        const auto lease = leases->lend(QStringLiteral("earlier transcript"), std::nullopt, false);
        QVERIFY(lease);
        inserter->finishActiveLease();
        QCOMPARE(pb->plainText(), QByteArray("user text"));

        const DictationTarget target = captured(editor());
        bool posted = false;
        keys.onPaste = [&] { posted = true; };
        // The target and the permission are both fine, yet the engine cannot borrow the clipboard
        // any more. It reports a failed write and must not post the paste, which would insert the
        // user's own text.
        const auto result = QCoro::waitFor(inserter->insert(QStringLiteral("world."), {}, target, QUuid::createUuid(), {}));
        QCOMPARE(result.kind, InsertionResult::Kind::CopiedToClipboard);
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::PasteboardWriteFailed));
        QVERIFY(!posted);
        QVERIFY(!inserter->copyText(QStringLiteral("the rest")));
        QCOMPARE(pb->plainText(), QByteArray("user text"));
        QVERIFY(!inserter->holdsClipboard());
    }

    // An earlier transcript's lease still holds the clipboard: the backup defers to it, which is
    // not a capture that lost a race. Once the user copies again, a backup is made.
    void aBackupDefersToTheUnfinishedLease()
    {
        const auto lease = leases->lend(QStringLiteral("earlier transcript"), std::nullopt, false);
        QVERIFY(lease);
        QCOMPARE(QCoro::waitFor(inserter->prepareBackup()), QStringLiteral("deferred_to_active_lease"));
        // A new copy by the user takes the clipboard from the loan, so the backup no longer has to
        // wait: "newer" is one item of 5 bytes.
        pb->userCopies("newer");
        QCOMPARE(QCoro::waitFor(inserter->prepareBackup()), QStringLiteral("captured items=1 bytes=5"));
        leases->finish(*lease);
    }

    void continuityFollowsTheRules()
    {
        // Both calls name the same kind of destination, so the difference comes from the text
        // alone.
        QVERIFY(captureAdapter->continuesSentence(QStringLiteral("and then"), DestinationKind::Document));
        QVERIFY(!captureAdapter->continuesSentence(QStringLiteral("Done."), DestinationKind::Document));
    }
};

// Runs with a QCoreApplication, so no display is needed but there is an event loop for the timers
// and coroutines. The include below is required because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(tst_InsertionAdapters)
#include "tst_InsertionAdapters.moc"
