/*
 * Pins down which status a meeting row shows for a given mix of phase, recorded notes state, live
 * activity and flags. The first table feeds whole input structs to meetingRowStatus and compares
 * kind, text, phrases and retry, then asks meetingRowOffersRetry the same question so the two
 * cannot drift apart. The second calls meetingProgressPhrases directly with a phase and an
 * optional step. The last test starts from inputs that offer writing notes and breaks one
 * condition at a time. Read together, the rows fix an order of precedence: a live recording first,
 * then the phase, then the service's activity, then the stored notes state.
 */
#include "ui/meetings/rows/MeetingRowStatus.h"

#include <QTest>

using namespace qh;
using Kind = MeetingRowStatus::Kind;
using Activity = MeetingNotesService::Activity::Kind;

// The macro specialises a template at global scope, so it stays outside any namespace and takes
// the fully qualified name.
Q_DECLARE_METATYPE(qh::MeetingRowStatusInputs)
Q_DECLARE_METATYPE(qh::MeetingRowStatus::Kind)

namespace {
// Sets just the phase and the notes state. Everything else keeps its default, so a row's extra
// assignments are exactly what sets its case apart.
MeetingRowStatusInputs inputs(MeetingPhase phase, MeetingNotesState notes)
{
    MeetingRowStatusInputs in;
    in.phase = phase;
    in.notes = notes;
    return in;
}
// The lists are compared whole, so wording and order both count: swapping two phrases in the code
// under test fails the rows that expect them.
const QStringList notesPhrases{"Writing your notes", "Spotting action items", "Pulling out highlights"};
const QStringList transcriptPhrases{"Finishing the transcript", "Tidying up the transcript"};
const QStringList voicePhrases{"Telling the voices apart", "Putting names to the lines"};
} // namespace

class tst_MeetingRowStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values are streamed into a row in the order the columns are added, and their types must
    // match. A new column therefore needs a value in the same place in every row.
    void statusTail_data()
    {
        QTest::addColumn<MeetingRowStatusInputs>("in");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<bool>("retry");

        auto failed = inputs(MeetingPhase::ProcessingFailed, MeetingNotesState::NotRequested);
        QTest::newRow("processing failed") << failed << Kind::Stalled << "The transcript couldn’t be finished" << QStringList() << true;
        auto recordingFailed = failed;
        // Being set is what makes the row live, not being true: false reads "Recording", true
        // reads "Paused" below. The phase is still ProcessingFailed here, which alone would give
        // the stalled row above.
        recordingFailed.live = false;
        QTest::newRow("recorded live wins over failure") << recordingFailed << Kind::Live << "Recording" << QStringList() << false;
        // Without the live value, this same phase and notes state gives Kind::None, as the "notes
        // ready" row shows.
        auto paused = inputs(MeetingPhase::Ready, MeetingNotesState::Ready);
        paused.live = true;
        QTest::newRow("paused live") << paused << Kind::Live << "Paused" << QStringList() << false;

        QTest::newRow("pending without activity shimmers")
            << inputs(MeetingPhase::Ready, MeetingNotesState::Pending) << Kind::Progress << "" << notesPhrases << false;
        auto queued = inputs(MeetingPhase::Ready, MeetingNotesState::Pending);
        queued.activity = Activity::Queued;
        QTest::newRow("pending and queued") << queued << Kind::Progress << "" << notesPhrases << false;
        // The recorded failure alone is Stalled with a retry. A queued activity overrides it, so
        // the row shows progress and withdraws the retry.
        auto failedButQueued = inputs(MeetingPhase::Ready, MeetingNotesState::Failed);
        failedButQueued.activity = Activity::Queued;
        QTest::newRow("failed notes still queued") << failedButQueued << Kind::Progress << "" << notesPhrases << false;
        // Here the record says NotRequested, which alone shows nothing; the Generating activity is
        // enough for progress.
        auto generatingFailed = inputs(MeetingPhase::Ready, MeetingNotesState::NotRequested);
        generatingFailed.activity = Activity::Generating;
        QTest::newRow("generating with no label") << generatingFailed << Kind::Progress << "" << notesPhrases << false;

        QTest::newRow("waiting for a connection")
            << inputs(MeetingPhase::Ready, MeetingNotesState::WaitingForConnection) << Kind::Stalled << "Waiting for a connection"
            << QStringList() << true;
        QTest::newRow("notes failed") << inputs(MeetingPhase::Ready, MeetingNotesState::Failed) << Kind::Stalled
                                      << "The notes couldn’t be written" << QStringList() << true;
        auto failedActivity = inputs(MeetingPhase::Ready, MeetingNotesState::Failed);
        failedActivity.activity = Activity::Failed;
        QTest::newRow("failed activity still retries") << failedActivity << Kind::Stalled << "The notes couldn’t be written"
                                                       << QStringList() << true;
        // Whatever the failure, the row's Retry asks again: the tooltip says why it failed.
        for (const char *code : {"context_too_small", "untrusted_certificate", "ai_service_stopped_again", "provider_unauthorized"}) {
            // A fresh copy on each pass, so the rows differ in nothing but the code.
            auto coded = failedActivity;
            coded.failureCode = QString::fromLatin1(code);
            // An explanation of why the AI is unavailable does not turn the row into "Waiting for
            // AI"; the WaitingForAI activity does that in the rows below.
            coded.aiUnavailable = QStringLiteral("Your server refused the key.");
            QTest::addRow("failed, %s", code) << coded << Kind::Stalled << "The notes couldn’t be written" << QStringList() << true;
        }
        // Notes that never began: the list's record still says "pending", the service says why.
        auto parked = inputs(MeetingPhase::Ready, MeetingNotesState::Pending);
        parked.activity = Activity::WaitingForConnection;
        QTest::newRow("pending, parked for a connection")
            << parked << Kind::Stalled << "Waiting for a connection" << QStringList() << true;
        // Parked until the AI can be used: not being written, and a retry would change nothing.
        auto waitingForAI = inputs(MeetingPhase::Ready, MeetingNotesState::Pending);
        waitingForAI.activity = Activity::WaitingForAI;
        QTest::newRow("pending, waiting for AI") << waitingForAI << Kind::Stalled << "Waiting for AI" << QStringList() << false;
        // A scheduled retry parked for the AI: the record still says "failed", and the row offers
        // no Retry, drawn or to assistive technologies.
        auto failedWaitingForAI = inputs(MeetingPhase::Ready, MeetingNotesState::Failed);
        failedWaitingForAI.activity = Activity::WaitingForAI;
        QTest::newRow("failed, then parked for AI")
            << failedWaitingForAI << Kind::Stalled << "Waiting for AI" << QStringList() << false;
        // The reverse of "failed notes still queued": the record would show progress, but the
        // activity's failure wins and brings the retry back.
        auto failedPending = inputs(MeetingPhase::Ready, MeetingNotesState::Pending);
        failedPending.activity = Activity::Failed;
        QTest::newRow("pending, failed meanwhile")
            << failedPending << Kind::Stalled << "The notes couldn’t be written" << QStringList() << true;

        // The notes are pending too, yet the transcript phrases win: the phase is looked at before
        // the notes state.
        QTest::newRow("processing") << inputs(MeetingPhase::Processing, MeetingNotesState::Pending) << Kind::Progress << ""
                                    << transcriptPhrases << false;
        auto separating = inputs(MeetingPhase::Processing, MeetingNotesState::Pending);
        separating.processingStep = MeetingProcessingStep::SeparatingVoices;
        QTest::newRow("separating voices") << separating << Kind::Progress << "" << voicePhrases << false;
        QTest::newRow("interrupted") << inputs(MeetingPhase::Interrupted, MeetingNotesState::NotRequested) << Kind::Progress << ""
                                     << transcriptPhrases << false;
        // The Recording phase without a live value counts as unfinished processing, so it shows
        // transcript progress and not "Recording".
        QTest::newRow("stored as recording, not live") << inputs(MeetingPhase::Recording, MeetingNotesState::Pending)
                                                       << Kind::Progress << "" << transcriptPhrases << false;
        // Nothing is finished while processing only waits for the disk to have room.
        for (const MeetingPhase phase : {MeetingPhase::Processing, MeetingPhase::Recording, MeetingPhase::Interrupted}) {
            auto waiting = inputs(phase, MeetingNotesState::Pending);
            waiting.waitingForSpace = true;
            QTest::addRow("%s, waiting for disk space", qPrintable(meetingPhaseName(phase)))
                << waiting << Kind::Stalled << "Waiting for disk space" << QStringList() << false;
        }
        // An old notes failure the record keeps offers no Retry: the notes are written after the run.
        auto overOldFailure = inputs(MeetingPhase::Processing, MeetingNotesState::Failed);
        overOldFailure.waitingForSpace = true;
        QTest::newRow("processing over an old notes failure, waiting for disk space")
            << overOldFailure << Kind::Stalled << "Waiting for disk space" << QStringList() << false;
        // Waiting for space changes the row while the transcript is unfinished; once the phase is
        // Ready the flag has no effect.
        auto compressingOnFullDisk = inputs(MeetingPhase::Ready, MeetingNotesState::Ready);
        compressingOnFullDisk.waitingForSpace = true;
        QTest::newRow("ready, its audio waiting for disk space")
            << compressingOnFullDisk << Kind::None << "" << QStringList() << false;

        QTest::newRow("notes ready") << inputs(MeetingPhase::Ready, MeetingNotesState::Ready) << Kind::None << "" << QStringList() << false;
        QTest::newRow("never requested, no digest")
            << inputs(MeetingPhase::Ready, MeetingNotesState::NotRequested) << Kind::None << "" << QStringList() << false;
        auto canWrite = inputs(MeetingPhase::Ready, MeetingNotesState::NotRequested);
        canWrite.canWriteNotes = true;
        QTest::newRow("can write, AI notes off") << canWrite << Kind::None << "" << QStringList() << false;
        // The row above already holds its own copy of the inputs, so changing canWrite now leaves
        // that row as it was.
        canWrite.notesWithAI = true;
        QTest::newRow("can write, AI notes on") << canWrite << Kind::WriteNotes << "" << QStringList() << false;
        // Copied after both flags are on, so canWriteNotes is the one difference from the row that
        // offers writing.
        auto tooLittle = canWrite;
        tooLittle.canWriteNotes = false;
        QTest::newRow("too little said") << tooLittle << Kind::None << "" << QStringList() << false;
    }
    // Runs once per row. QCOMPARE returns at the first mismatch, so a wrong kind hides any later
    // difference in that row.
    void statusTail()
    {
        QFETCH(MeetingRowStatusInputs, in);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, phrases);
        QFETCH(bool, retry);
        const MeetingRowStatus status = meetingRowStatus(in);
        QCOMPARE(status.kind, kind);
        QCOMPARE(status.text, text);
        QCOMPARE(status.phrases, phrases);
        QCOMPARE(status.offersRetry, retry);
        QCOMPARE(meetingRowOffersRetry(in), retry);
    }

    void progressPhrases_data()
    {
        QTest::addColumn<MeetingPhase>("phase");
        QTest::addColumn<int>("step"); // -1 none, 0 transcribing, 1 separating voices
        QTest::addColumn<QStringList>("phrases");
        // The step is ignored once the phase is Ready: step 1 would otherwise give the voice
        // phrases.
        QTest::newRow("ready") << MeetingPhase::Ready << 1 << notesPhrases;
        // A failed phase also ignores the step and yields a single entry, the same sentence the
        // stalled row shows as its text.
        QTest::newRow("failed") << MeetingPhase::ProcessingFailed << 1 << QStringList{"The transcript couldn’t be finished"};
        QTest::newRow("processing, voices") << MeetingPhase::Processing << 1 << voicePhrases;
        QTest::newRow("processing, transcribing") << MeetingPhase::Processing << 0 << transcriptPhrases;
        QTest::newRow("processing, no step") << MeetingPhase::Processing << -1 << transcriptPhrases;
        QTest::newRow("paused, voices") << MeetingPhase::Paused << 1 << voicePhrases;
    }
    void progressPhrases()
    {
        QFETCH(MeetingPhase, phase);
        QFETCH(int, step);
        QFETCH(QStringList, phrases);
        // Stays empty for -1, which must give the same phrases as the transcribing step.
        std::optional<MeetingProcessingStep> s;
        if (step == 0)
            s = MeetingProcessingStep::Transcribing;
        else if (step == 1)
            s = MeetingProcessingStep::SeparatingVoices;
        QCOMPARE(meetingProgressPhrases(phase, s), phrases);
    }

    void writeNotesNeedsEveryCondition()
    {
        MeetingRowStatusInputs in = inputs(MeetingPhase::Ready, MeetingNotesState::NotRequested);
        in.canWriteNotes = true;
        in.notesWithAI = true;
        // Proves the starting inputs do offer writing, so each refusal below comes from the one
        // field its copy changes.
        QVERIFY(meetingRowOffersWriteNotes(in));
        auto busy = in;
        busy.activity = Activity::Queued;
        QVERIFY(!meetingRowOffersWriteNotes(busy));
        // Despite its name, this copy leaves the live field unset and changes the phase alone.
        auto live = in;
        live.phase = MeetingPhase::Processing;
        QVERIFY(!meetingRowOffersWriteNotes(live));
        auto requested = in;
        requested.notes = MeetingNotesState::Ready;
        QVERIFY(!meetingRowOffersWriteNotes(requested));
    }
};

// Runs on a QCoreApplication without a GUI, so the tests here cannot create widgets. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_MeetingRowStatus)
#include "tst_MeetingRowStatus.moc"
