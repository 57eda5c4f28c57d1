// The recovery center as the service root builds it, over the real journal store, transcript
// history and dictation controller (its speech engine and other neighbours are fakes): kept
// recordings reach the controller through the bridge and their text reaches the history.
#include "ControllerFakes.h"

#include "dictation/recovery/RecordingJournal.h"
#include "core/AppDefaults.h"
#include "dictation/adapters/HistoryAdapters.h"
#include "dictation/adapters/RecoveryAdapters.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

QString canonical(const QString &folder, const QUuid &id, const QString &extension)
{
    return folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
}

// Whole seconds: the journal file keeps no more.
QDateTime wallSecondsAgo(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - seconds, Qt::UTC);
}

// A recording an earlier run left behind: audio (long enough to keep) and its journal.
RecordingJournal leaveRecording(const QString &folder, RecordingPrivacy privacy)
{
    RecordingJournal journal = RecordingJournal::begin(QUuid::createUuid(), wallSecondsAgo(120));
    journal.markStopped(journal.createdAt.addSecs(3), 3.0);
    journal.raisePrivacy(privacy);
    QFile audio(canonical(folder, journal.id, QStringLiteral("wav")));
    if (audio.open(QIODevice::WriteOnly))
        audio.write(QByteArray(96'044, '\0'));
    QFile file(canonical(folder, journal.id, QStringLiteral("json")));
    if (file.open(QIODevice::WriteOnly))
        file.write(*journal.encode());
    return journal;
}

// What the service root wires for recovery: the journal store over the Recordings folder,
// the history store, the controller over their adapters, its recovery bridge and the center.
struct RecoveryRoot {
    QTemporaryDir scratch;
    ManualClock clock{QDateTime::currentDateTimeUtc()}; // the recordings were made just now
    AppDefaults defaults{scratch.filePath(QStringLiteral("defaults.conf")), QStringLiteral("test")};
    RecordingJournalStore journalStore;
    dictation::JournalStoreAdapter journals{journalStore};
    TranscriptHistoryStore historyStore{scratch.filePath(QStringLiteral("TranscriptHistory.json")), defaults, clock};
    dictation::HistoryStoreAdapter history{historyStore, clock};
    test::FakeJournals unusedJournals{scratch.path()};
    test::FakeRecorder recorder{unusedJournals};
    test::FakeInputDevices devices;
    test::FakeTranscription transcription;
    test::FakeModels models;
    test::FakeEnhancer enhancer{clock};
    test::FakeTargets targets;
    test::FakeInserter inserter;
    test::FakeVocabulary vocabulary;
    test::FakeMuting muting;
    test::FakeSounds sounds;
    test::FakeActivity activity;
    test::FakeTrace trace;
    dictation::RecoveryKeptRecordings keptRecordings;
    std::unique_ptr<LocalTranscriptionController> controller;
    std::unique_ptr<dictation::RecoveryControllerBridge> bridge;
    WakeNotice wake;
    std::unique_ptr<DictationRecoveryCenter> center;

    RecoveryRoot(const QString &recordings, std::optional<DictationRecoveryCenter::LaunchScan> launchScan)
        : journalStore(recordings)
    {
        controller = std::make_unique<LocalTranscriptionController>(dictation::ControllerServices{
            &clock, &recorder, &devices, &transcription, &models, &enhancer, &targets, &inserter, &journals, &history,
            &vocabulary, &muting, &sounds, &activity, &trace, &defaults, nullptr, &keptRecordings});
        bridge = std::make_unique<dictation::RecoveryControllerBridge>(*controller);
        center = launchScan ? dictation::makeRecoveryCenter(*bridge, history, journalStore, clock, &wake, *launchScan)
                            : dictation::makeRecoveryCenter(*bridge, history, journalStore, clock, &wake);
        keptRecordings.tellCenter(center.get());
    }
    ~RecoveryRoot()
    {
        center.reset();
        bridge.reset();
        controller.reset();
        journalStore.waitForIdle();
        historyStore.waitForWrites();
    }
};

} // namespace

class tst_RecoveryAdapters : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QString m_recordings;

private Q_SLOTS:
    void initTestCase()
    {
        // The process-wide trace reads this once, on first use.
        qputenv("QUILLHAVEN_PIPELINE_TRACE", "1");
        QVERIFY(m_data.isValid());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_data.path()));
        m_recordings = AppDirectories::recordings();
        QVERIFY(QDir().mkpath(m_recordings));
    }

    // At launch the one cleanup of kept recordings deletes the secret recording; the center
    // adopts the recoverable one and, once the controller is idle, has it transcribed into the
    // history, after which its files go.
    void launchHandsRecoverableRecordingsToTheController()
    {
        const RecordingJournal recoverable = leaveRecording(m_recordings, RecordingPrivacy::Recoverable);
        const RecordingJournal secret = leaveRecording(m_recordings, RecordingPrivacy::Secret);
        const QString audio = canonical(m_recordings, recoverable.id, QStringLiteral("wav"));

        RecoveryRoot root(m_recordings, std::nullopt); // the launch scan of the service root
        QTRY_COMPARE(root.center->pending().size(), 1);
        QCOMPARE(root.center->pending().first().id, recoverable.id);
        QCOMPARE(root.center->pending().first().state, PendingRecording::State::Queued);
        QVERIFY(!QFile::exists(canonical(m_recordings, secret.id, QStringLiteral("wav"))));
        QVERIFY(!QFile::exists(canonical(m_recordings, secret.id, QStringLiteral("json"))));

        root.clock.advance(2s); // the launch delay
        QTRY_VERIFY(root.history.contains(recoverable.id));
        QCOMPARE(root.transcription.requests.size(), 1);
        QCOMPARE(root.transcription.requests.first().audioPath, audio);
        const QList<dictation::TranscriptResult> stored = root.history.transcripts();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().rawText, root.transcription.text);
        QCOMPARE(stored.first().capturedAt, *recoverable.stoppedAt);
        QVERIFY(stored.first().recoveredAt.has_value());
        QTRY_VERIFY(!QFile::exists(audio));
        QVERIFY(!QFile::exists(canonical(m_recordings, recoverable.id, QStringLiteral("json"))));
        QVERIFY(root.center->pending().isEmpty());
    }

    // A recording the controller keeps while the application runs (here one interrupted by
    // sleep, which keeps it without a verdict) goes to the center it was pointed at; the
    // center transcribes it only when its journal says it may be recovered.
    void recordingKeptWhileRunning_data()
    {
        QTest::addColumn<RecordingPrivacy>("privacy");
        QTest::addColumn<bool>("transcribed");
        QTest::newRow("recoverable") << RecordingPrivacy::Recoverable << true;
        QTest::newRow("secret") << RecordingPrivacy::Secret << false;
        QTest::newRow("never judged") << RecordingPrivacy::Unknown << false;
    }
    void recordingKeptWhileRunning()
    {
        QFETCH(RecordingPrivacy, privacy);
        QFETCH(bool, transcribed);
        RecoveryRoot root(m_recordings, DictationRecoveryCenter::LaunchScan([]() -> QCoro::Task<RecordingRecoveryScan> {
                              co_return RecordingRecoveryScan{};
                          }));
        const QUuid id = QUuid::createUuid();
        const QString audio = canonical(m_recordings, id, QStringLiteral("wav"));
        QFile file(audio);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(96'044, '\0'));
        file.close();
        root.journalStore.begin(id, root.clock.wallNow());
        root.journalStore.update(id, [privacy, now = root.clock.wallNow()](RecordingJournal &j) {
            j.markStopped(now, 3.0);
            j.raisePrivacy(privacy);
        });

        root.keptRecordings.recordingKept(id); // as the controller does when it keeps a recording
        QTRY_COMPARE(root.center->pending().size(), 1);
        root.clock.advance(2s); // the run scheduled after the (empty) launch scan takes it
        QTRY_VERIFY(!QFile::exists(audio));
        QCOMPARE(root.history.contains(id), transcribed);
        QCOMPARE(root.transcription.requests.size(), transcribed ? 1 : 0);
        QVERIFY(root.center->pending().isEmpty());
        // Once the center has gone, nobody hears of a kept recording.
        root.center.reset();
        root.keptRecordings.recordingKept(QUuid::createUuid());
    }

    // The controller hands the recorder's artifact to the trace port; the trace's own writer
    // renders it: duration with one decimal, the file's size, "missing" for what is not known.
    void traceRendersTheStoppedRecording_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QStringList>("fields"); // audioDurationMs, recordingBytes, sampleCount
        QTest::newRow("1.5 s on disk") << true << true << QStringList{"1500.0", "96044", "24000"};
        QTest::newRow("file already gone") << true << false << QStringList{"1500.0", "missing", "24000"};
        QTest::newRow("nothing recorded") << false << false << QStringList{"missing", "missing", "missing"};
    }
    void traceRendersTheStoppedRecording()
    {
        QFETCH(bool, recorded);
        QFETCH(bool, fileKept);
        QFETCH(QStringList, fields);
        const QString path = m_data.filePath(QStringLiteral("stopped.wav"));
        QFile::remove(path);
        if (fileKept) {
            QFile audio(path);
            QVERIFY(audio.open(QIODevice::WriteOnly));
            audio.write(QByteArray(96'044, '\0'));
        }
        std::optional<RecordingArtifact> artifact;
        if (recorded)
            artifact = RecordingArtifact{path, 24'000, 1.5, std::nullopt};
        const QUuid run = QUuid::createUuid();
        dictation::PipelineTraceAdapter().recordRecordingStopped(run, artifact);

        const QList<PipelineTraceRecord> records = PipelineTraceDiagnosticRecordStore::shared().records();
        QVERIFY(!records.isEmpty());
        const PipelineTraceRecord &record = records.last();
        QCOMPARE(record.operationID, run);
        QCOMPARE(record.phase, PipelineTracePhase::RecordingStopped);
        QCOMPARE(record.fields.keys(), (QStringList{"audioDurationMs", "recordingBytes", "sampleCount"}));
        QCOMPARE(record.fields.values(), fields);
    }

    // The trace tells the built-in models from imported ones by the download catalogue.
    void modelLabelUsesTheCatalogue()
    {
        const dictation::PipelineTraceAdapter trace;
        QCOMPARE(trace.modelLabel(QStringLiteral(" ggml-large-v3-turbo ")), QStringLiteral("ggml-large-v3-turbo"));
        QCOMPARE(trace.modelLabel(QStringLiteral("ggml-large-v3-turbo-mine")), QStringLiteral("imported"));
        QCOMPARE(trace.modelLabel(QStringLiteral("None")), QStringLiteral("missing"));
    }
};

QTEST_GUILESS_MAIN(tst_RecoveryAdapters)
#include "tst_RecoveryAdapters.moc"
