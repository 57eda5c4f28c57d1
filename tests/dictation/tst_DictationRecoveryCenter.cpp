/*
 * Drives DictationRecoveryCenter on a hand-moved clock, with fakes for the controller and the
 * history but a real RecordingJournalStore on a temporary directory. A test writes journal and
 * audio files, builds the center either from a scan of them or from an empty one followed by
 * recordingKept(), then advances the clock to let scheduled runs start. The results are read from
 * the center's pending list, the calls the fakes recorded and the files left on disk. Clock steps
 * take effect through the event loop, so checks after them poll with QTRY macros or wait briefly
 * before asserting that nothing happened.
 */
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "dictation/recovery/RecordingJournalStore.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <coroutine>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Plays the controller. A call notes its journal before doing anything else, so transcribed counts
// started runs, including ones that are later cancelled or deferred.
class FakeController final : public RecoveryController {
public:
    bool idle = true;
    // Set just while a held transcription is suspended; calls that answer at once leave it false.
    bool recoveryRunning = false;
    QList<RecoveryTranscriptionOutcome> outcomes; // taken in order; Transcribed when empty
    QList<RecordingJournal> transcribed;

    // Transcribes until cancelled, then lets go of its run a turn later, as the real one unwinds.
    bool holdsUntilCancelled = false;

    bool isIdleForRecovery() const override { return idle; }
    bool hasRecoveryRun() const override { return recoveryRunning; }
    QCoro::Task<RecoveryTranscriptionOutcome> transcribeRecovery(QString, RecordingJournal journal,
                                                                 CancellationToken token) override
    {
        transcribed << journal;
        if (holdsUntilCancelled) {
            struct UntilCancelled {
                CancellationToken token;
                // A token cancelled before the await skips the suspension, so the coroutine goes
                // straight on.
                bool await_ready() const { return token.isCancelled(); }
                void await_suspend(std::coroutine_handle<> handle) const
                {
                    // The handle is not resumed inside the cancel callback. Posting it to the
                    // application object lets cancel() return to its caller first, and
                    // recoveryRunning stays true until the event loop runs again. That is the gap
                    // a replacing run has to wait out.
                    token.onCancel([handle] {
                        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
                    });
                }
                void await_resume() const {}
            };
            recoveryRunning = true;
            co_await UntilCancelled{token};
            recoveryRunning = false;
            co_return RecoveryTranscriptionOutcome{}; // deferred
        }
        RecoveryTranscriptionOutcome outcome;
        outcome.kind = RecoveryTranscriptionOutcome::Kind::Transcribed;
        if (!outcomes.isEmpty())
            outcome = outcomes.takeFirst();
        // The ID is overwritten for scripted outcomes too, so outcomeOf() can leave the transcript
        // empty and FakeHistory still records which recording it was given.
        outcome.transcript.id = journal.id;
        co_return outcome;
    }
};

// Lets addRecovered() be a plain function that returns a finished task, so its reference parameter
// is not carried into a coroutine frame.
QCoro::Task<bool> yields(bool value)
{
    co_return value;
}

class FakeHistory final : public RecoveryHistory {
public:
    QSet<QUuid> known;
    QList<QUuid> added;
    // The answer addRecovered() gives. The ID goes into added either way, so a refused save still
    // shows up as an attempt, and known is not updated by it.
    bool saves = true;
    bool contains(const QUuid &id) const override { return known.contains(id); }
    QCoro::Task<bool> addRecovered(const RecoveredTranscript &transcript) override
    {
        added << transcript.id;
        return yields(saves);
    }
};

// The failure is filled in whatever the kind is; tests that pass no failure get
// TranscriptionFailed.
RecoveryTranscriptionOutcome outcomeOf(RecoveryTranscriptionOutcome::Kind kind,
                                       RecordingFailure failure = RecordingFailure::TranscriptionFailed)
{
    RecoveryTranscriptionOutcome outcome;
    outcome.kind = kind;
    outcome.failure = failure;
    return outcome;
}

// QUuid prints lower case, while the journal and audio files are named in upper case. On a
// case-sensitive file system a lower-case name would miss them.
QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

class tst_DictationRecoveryCenter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The center is given references to the clock, store, controller and history and a plain
    // pointer to the wake notice, so these must outlive it. Replacing one means building a new
    // center afterwards.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<RecordingJournalStore> m_store;
    std::unique_ptr<FakeController> m_controller;
    std::unique_ptr<FakeHistory> m_history;
    std::unique_ptr<WakeNotice> m_wake;
    std::unique_ptr<DictationRecoveryCenter> m_center;

    QString dir() const { return m_dir.path(); }

    // Puts a recording on disk as an earlier run would have left it: the audio and the journal
    // under the same ID. The age is taken from the manual clock, so secondsAgo = 60 gives a
    // createdAt one minute before wallNow(). No audio duration, stop time or failure is set here,
    // which makes createdAt the time the list is sorted by.
    RecordingJournal writeKept(qint64 secondsAgo, RecordingStage stage, qint64 attempts = 0,
                               RecordingPrivacy privacy = RecordingPrivacy::Recoverable)
    {
        auto journal = RecordingJournal::begin(QUuid::createUuid(), m_clock->wallNow().addSecs(-secondsAgo));
        journal.stage = stage;
        journal.privacy = privacy;
        journal.automaticAttempts = attempts;
        QFile audio(dir() + QLatin1Char('/') + upper(journal.id) + QStringLiteral(".wav"));
        if (audio.open(QIODevice::WriteOnly))
            audio.write(QByteArray(9000, '\0'));
        QFile file(dir() + QLatin1Char('/') + upper(journal.id) + QStringLiteral(".json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(*journal.encode());
        return journal;
    }

    // True while either file is left. A negated check therefore proves that both are gone, while a
    // plain one proves just that something was kept.
    bool filesExist(const QUuid &id) const
    {
        return QFileInfo::exists(dir() + QLatin1Char('/') + upper(id) + QStringLiteral(".wav"))
            || QFileInfo::exists(dir() + QLatin1Char('/') + upper(id) + QStringLiteral(".json"));
    }

    // The scan is copied into the callback and handed over when the center asks for it. With the
    // default argument the center finds nothing at launch, and a test has to announce recordings
    // through recordingKept().
    void makeCenter(RecordingRecoveryScan scan = {})
    {
        m_center = std::make_unique<DictationRecoveryCenter>(
            *m_controller, *m_history, *m_store, RecordingRecoveryPolicy::Limits{}, *m_clock,
            [this] { return m_clock->wallNow(); },
            [scan]() -> QCoro::Task<RecordingRecoveryScan> { co_return scan; }, m_wake.get());
    }

    RecordingRecoveryScan scanNow()
    {
        return RecordingRecoveryPolicy::scan(dir(), m_clock->wallNow(), RecordingRecoveryPolicy::Limits{});
    }

    void advance(Duration by) { m_clock->advance(by); }

    std::optional<RecordingJournal> journalOf(const QUuid &id) { return QCoro::waitFor(m_store->journal(id)); }

private Q_SLOTS:
    // The temporary directory is shared by the whole test object, so files left by the previous
    // test are removed first; otherwise scanNow() would pick them up. The center is not built here
    // because its scan has to see the files the test writes.
    void init()
    {
        for (const QString &name : QDir(dir()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir() + QLatin1Char('/') + name);
        m_clock = std::make_unique<ManualClock>();
        m_store = std::make_unique<RecordingJournalStore>(dir());
        m_controller = std::make_unique<FakeController>();
        m_history = std::make_unique<FakeHistory>();
        m_wake = std::make_unique<WakeNotice>();
    }

    void cleanup()
    {
        // The center goes before the store it refers to. The fakes and the clock stay until the
        // next init() replaces them, when no center is left to use them.
        m_center.reset();
        m_store.reset();
    }

    void launchRecordingsAreListedAndRecovered()
    {
        // The ages are deliberately out of writing order: 60, 300 and 600 seconds must come out as
        // newer, failed, older, whatever order the files were written or read in.
        const auto older = writeKept(600, RecordingStage::Stopped);
        const auto newer = writeKept(60, RecordingStage::Recording);
        const auto failed = writeKept(300, RecordingStage::Failed);
        const auto saved = writeKept(30, RecordingStage::Stopped);
        m_history->known.insert(saved.id);
        makeCenter(scanNow());

        QTRY_COMPARE(m_center->pending().size(), 3);
        QTRY_VERIFY(!filesExist(saved.id)); // already in the history: removed, not listed
        QCOMPARE(m_center->pending()[0].id, newer.id); // newest capturedAt first
        QCOMPARE(m_center->pending()[1].id, failed.id);
        QCOMPARE(m_center->pending()[1].state, PendingRecording::State::Failed);
        QCOMPARE(m_center->pending()[2].id, older.id);

        // The first run is due 2 s after launch. At 1900 ms nothing may have started, and the
        // short wait gives a run that came too early the chance to show; the last 100 ms make it
        // due.
        advance(1900ms);
        QTest::qWait(20);
        QVERIFY(m_controller->transcribed.isEmpty());
        advance(100ms);
        QTRY_COMPARE(m_controller->transcribed.size(), 2);
        QCOMPARE(m_controller->transcribed[0].id, newer.id);
        QCOMPARE(m_history->added, (QList<QUuid>{newer.id, older.id}));
        QCOMPARE(m_center->pending().size(), 1);
        QCOMPARE(m_center->pending()[0].id, failed.id); // failed entries are never run automatically
        QTRY_VERIFY(!filesExist(newer.id) && !filesExist(older.id));
        QVERIFY(filesExist(failed.id));
        QTRY_VERIFY(!m_center->hasRunTask());
    }

    void failedHistoryWriteKeepsTheFiles()
    {
        const auto kept = writeKept(60, RecordingStage::Stopped);
        m_history->saves = false;
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 1);
        advance(2s);
        QTRY_COMPARE(m_history->added.size(), 1);
        QTRY_VERIFY(m_center->pending().isEmpty());
        // Lets the store finish its outstanding work first, so that files still present were
        // really kept and not just waiting for their deletion.
        QCoro::waitFor(m_store->flush());
        QVERIFY(filesExist(kept.id));
    }

    void usedUpAttemptsFailThenRetryRunsPastTheCap()
    {
        // Two automatic attempts are already used, which is the cap: the run that comes due marks
        // the entry as failed instead of calling the controller.
        const auto kept = writeKept(60, RecordingStage::Stopped, 2);
        makeCenter(); // listed through the controller's callback instead of the launch scan
        m_store->adopt(kept);
        m_center->recordingKept(kept.id);
        QTRY_COMPARE(m_center->pending().size(), 1);
        advance(2s); // the launch adoption's run (2 s) already stands; the 1.5 s one is not added
        QTRY_COMPARE(m_center->pending()[0].state, PendingRecording::State::Failed);
        QCOMPARE(m_center->pending()[0].failure, RecordingFailure::Interrupted);
        QVERIFY(m_controller->transcribed.isEmpty());
        QCOMPARE(journalOf(kept.id)->failure, RecordingFailure::Interrupted);

        m_controller->outcomes << outcomeOf(RecoveryTranscriptionOutcome::Kind::Failed, RecordingFailure::TimedOut);
        m_center->retry(kept.id);
        QTRY_COMPARE(m_controller->transcribed.size(), 1);
        QTRY_COMPARE(m_center->pending()[0].failure, RecordingFailure::TimedOut);
        const auto journal = journalOf(kept.id);
        // A retry by the user is counted as well, taking the stored number from 2 to 3, though the
        // cap does not stop it.
        QCOMPARE(journal->automaticAttempts, 3);
        QCOMPARE(journal->stage, RecordingStage::Failed);

        m_center->retry(QUuid::createUuid()); // not listed: nothing
        QCOMPARE(m_center->pending().size(), 1);
    }

    void retryWhileAnotherRecoveryRunsTakesItsTurnAfterIt()
    {
        // The run transcribing one recording is replaced by the user's retry of another: the
        // stopped transcription's outcome is applied first, then the retried one runs.
        const auto running = writeKept(120, RecordingStage::Stopped);
        // Failed and at the cap, so just an explicit retry can start it. That leaves the other
        // recording as the one the launch run picks.
        const auto retried = writeKept(60, RecordingStage::Failed, 2);
        m_controller->holdsUntilCancelled = true;
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 2);
        advance(2s);
        QTRY_VERIFY(m_controller->recoveryRunning);
        QCOMPARE(m_controller->transcribed.size(), 1);
        QCOMPARE(m_controller->transcribed[0].id, running.id);

        // The held call is already past this check and stays suspended until its token is
        // cancelled. Clearing the flag affects the calls that follow, which answer Transcribed at
        // once.
        m_controller->holdsUntilCancelled = false;
        m_center->retry(retried.id);
        // Three calls for two recordings: the cancelled one, the retried one, and the cancelled
        // one again.
        QTRY_COMPARE(m_controller->transcribed.size(), 3);
        QCOMPARE(m_controller->transcribed[1].id, retried.id); // past the cap, ahead of the other
        QCOMPARE(m_controller->transcribed[2].id, running.id); // refunded and queued again
        QTRY_VERIFY(m_center->pending().isEmpty());
        QTRY_VERIFY(!m_center->hasRunTask());
    }

    void deferredOutcomeRefundsAndWaitsForTheController()
    {
        const auto kept = writeKept(60, RecordingStage::Stopped, 1);
        m_controller->outcomes << outcomeOf(RecoveryTranscriptionOutcome::Kind::Deferred);
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 1);
        advance(2s);
        QTRY_COMPARE(m_controller->transcribed.size(), 1);
        QTRY_VERIFY(!m_center->hasRunTask());
        QCOMPARE(m_center->pending()[0].state, PendingRecording::State::Queued);
        // Starting the run raised the count from 1 to 2 and the deferral took it back to 1.
        // Without the refund this recording would have reached the cap without a real attempt.
        QCOMPARE(journalOf(kept.id)->automaticAttempts, 1);

        m_controller->idle = false;
        Q_EMIT m_controller->recoveryStateChanged();
        advance(1500ms);
        QTest::qWait(20);
        QCOMPARE(m_controller->transcribed.size(), 1); // busy: stays queued, not counted
        QTRY_VERIFY(!m_center->hasRunTask());

        m_controller->idle = true;
        Q_EMIT m_controller->recoveryStateChanged();
        Q_EMIT m_wake->didWake(); // a run is already scheduled: the wake does not postpone it
        // Exactly the delay of the run scheduled by the state change. Had the wake restarted that
        // delay, this step would be too short and the second transcription would not come.
        advance(1500ms);
        QTRY_COMPARE(m_controller->transcribed.size(), 2);
        QTRY_VERIFY(m_center->pending().isEmpty());
    }

    void resumedBeforeTheJournalReadIsNeverListed()
    {
        const auto kept = writeKept(60, RecordingStage::Stopped);
        makeCenter();
        m_store->adopt(kept);
        m_center->recordingKept(kept.id);
        // Called without returning to the event loop, so the journal read begun by recordingKept()
        // has not delivered yet. Its late result must not bring the entry back.
        m_center->recordingResumed(kept.id);
        QCoro::waitFor(m_store->flush());
        QTest::qWait(20);
        QVERIFY(m_center->pending().isEmpty());
        QVERIFY(filesExist(kept.id));

        m_center->recordingKept(kept.id);
        // Announced twice in a row; the wait after the first listing leaves time for a second
        // entry to appear if the duplicate were not dropped.
        m_center->recordingKept(kept.id);
        QTRY_COMPARE(m_center->pending().size(), 1);
        QTest::qWait(20);
        QCOMPARE(m_center->pending().size(), 1);
    }

    void keptFailedJournalIsListedWithoutARun()
    {
        auto kept = writeKept(60, RecordingStage::Failed);
        makeCenter();
        m_store->adopt(kept);
        m_center->recordingKept(kept.id);
        QTRY_COMPARE(m_center->pending().size(), 1);
        // writeKept() sets no failure, so TranscriptionFailed is what a failed journal without a
        // stated reason shows.
        QCOMPARE(m_center->pending()[0].failure, RecordingFailure::TranscriptionFailed);
        advance(2s);
        QTRY_VERIFY(!m_center->hasRunTask());
        QVERIFY(m_controller->transcribed.isEmpty());
        QCOMPARE(m_center->pending().size(), 1);
    }

    void notRecoverableAndNoSpeechAreDeleted()
    {
        const auto secret = writeKept(60, RecordingStage::Stopped, 0, RecordingPrivacy::Secret);
        const auto silent = writeKept(120, RecordingStage::Stopped);
        // One scripted answer for two recordings: the secret one is deleted without reaching the
        // controller, so the silent one receives NoSpeech. A single transcribed call confirms
        // this.
        m_controller->outcomes << outcomeOf(RecoveryTranscriptionOutcome::Kind::NoSpeech);
        makeCenter();
        // Kept during this run; the secret one raised its privacy after it was kept.
        for (const auto &j : {secret, silent}) {
            m_store->adopt(j);
            m_center->recordingKept(j.id);
        }
        QTRY_COMPARE(m_center->pending().size(), 2);
        advance(2s);
        QTRY_VERIFY(m_center->pending().isEmpty());
        QCOMPARE(m_controller->transcribed.size(), 1);
        QTRY_VERIFY(!filesExist(secret.id) && !filesExist(silent.id));
    }

    void entriesExpireOneSecondAfterTurning24HoursOld()
    {
        // Ten seconds short of 24 hours. The first step brings the age to 86400 s, which is still
        // allowed, and the next to 86401 s, which is not. The Failed stage keeps a run from
        // removing the entry earlier.
        const auto kept = writeKept(86400 - 10, RecordingStage::Failed);
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 1);
        QVERIFY(m_center->hasExpiryTimer());
        advance(10s); // exactly 24 hours: kept
        QTest::qWait(20);
        QCOMPARE(m_center->pending().size(), 1);
        advance(1s);
        QTRY_VERIFY(m_center->pending().isEmpty());
        QVERIFY(!m_center->hasExpiryTimer());
        QTRY_VERIFY(!filesExist(kept.id));
    }

    void discardAndDiscardAll()
    {
        const auto a = writeKept(60, RecordingStage::Failed);
        const auto b = writeKept(120, RecordingStage::Failed);
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 2);
        QSignalSpy changed(m_center.get(), &DictationRecoveryCenter::pendingChanged);
        // The entry leaves the list before discard() returns, while its files go later; hence the
        // direct check here and the polling one for the files.
        m_center->discard(a.id);
        QCOMPARE(m_center->pending().size(), 1);
        QVERIFY(changed.count() >= 1);
        m_center->discardAll();
        QVERIFY(m_center->pending().isEmpty());
        QTRY_VERIFY(!filesExist(a.id) && !filesExist(b.id));
        m_center->discardAll(); // empty: nothing
    }

    void capturedAtFromTheJournal()
    {
        // With a start at 08:00:00, a duration of 12.5 s gives 08:00:12.5. Without a duration the
        // start itself is used, and once a stop time is set, 08:00:03.
        auto journal = RecordingJournal::begin(QUuid::createUuid(), QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC));
        journal.audioDuration = 12.5;
        QCOMPARE(PendingRecording::fromJournal(journal, {}, PendingRecording::State::Queued).capturedAt,
                 journal.createdAt.addMSecs(12500));
        journal.audioDuration.reset();
        QCOMPARE(PendingRecording::fromJournal(journal, {}, PendingRecording::State::Queued).capturedAt,
                 journal.createdAt);
        journal.stoppedAt = journal.createdAt.addSecs(3);
        QCOMPARE(PendingRecording::fromJournal(journal, {}, PendingRecording::State::Queued).capturedAt,
                 *journal.stoppedAt);
    }

    // The whole path after a crash: a killed dictation leaves journal and partial audio, the next
    // launch keeps it, the center transcribes it again and the files go once the history has it.
    void recordingLeftByAKilledProcessIsTranscribedAgain()
    {
        const QUuid id = QUuid::createUuid();
        QProcess recorder;
        recorder.start(QStringLiteral(QUILLHAVEN_CRASH_RECORDER), {dir(), upper(id), QStringLiteral("32000")});
        QVERIFY(recorder.waitForFinished(10000));
        QCOMPARE(recorder.exitStatus(), QProcess::CrashExit);

        // The recorder is another process and stamps its journal with the system time, so the
        // manual clock is set to the present; otherwise the recording's age would be meaningless.
        // This must precede makeCenter(), which passes the clock by reference.
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        makeCenter(scanNow());
        QTRY_COMPARE(m_center->pending().size(), 1);
        advance(2s);
        QTRY_COMPARE(m_history->added, QList<QUuid>{id});
        // The process died before it could write a later stage, so the journal still says
        // Recording, and it is transcribed all the same.
        QCOMPARE(m_controller->transcribed.first().stage, RecordingStage::Recording);
        QTRY_VERIFY(!filesExist(id));
    }
};

// Supplies a QCoreApplication without a GUI. Its event loop runs the queued calls and timers that
// the polling macros wait for.
QTEST_GUILESS_MAIN(tst_DictationRecoveryCenter)
#include "tst_DictationRecoveryCenter.moc"
