#include "ProcessorHarness.h"
#include "../SmallFilesystem.h"

#include "core/StoredJson.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/speakers/MeetingVoiceProfile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

using namespace qh;
using namespace qh::test;

namespace {

const QString kJournal = QStringLiteral("journal.json");

class CountingDiarizer final : public MeetingDiarizing {
public:
    int calls = 0;
    std::vector<std::optional<int>> speakerHints;
    QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) override
    {
        ++calls;
        speakerHints.push_back(input.maxSpeakers);
        co_return TrackDiarization{};
    }
    QCoro::Task<void> release() override { co_return; }
};

// Holds every segment until it is stopped (its attempt aborted) or let through.
class GateEngine final : public MeetingASREngine {
public:
    int started = 0;
    bool open = false;
    QString identifier() const override { return QStringLiteral("fake:gate"); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float>, MeetingLanguagePolicy, double,
                                                      WhisperAbortFlagPtr flag) override
    {
        ++started;
        while (!open && !flag->isAborted())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (flag->isAborted())
            co_return Error{QStringLiteral("aborted"), QStringLiteral("aborted"), {}};
        MeetingSegmentASR r;
        r.text = QStringLiteral("held words");
        r.language = QStringLiteral("en");
        co_return r;
    }
};

// One voice a track, heard over the whole track; calls `during` as each track is diarized.
class OneVoiceDiarizer final : public MeetingDiarizing {
public:
    std::function<void()> during;
    QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) override
    {
        if (during)
            during();
        const bool microphone = !input.parts.empty() && input.parts.front().wavPath.contains(QStringLiteral("microphone-"));
        TrackDiarization d;
        const QString label = microphone ? QStringLiteral("A") : QStringLiteral("B");
        d.turns = {{label, 0, 100}};
        d.centroids.insert(label, microphone ? std::vector<float>{1, 0} : std::vector<float>{0, 1});
        co_return d;
    }
    QCoro::Task<void> release() override { co_return; }
};

// Answers every segment with the same words; the `hold`-th call (from 1) waits until `open`.
class HeldEngine final : public MeetingASREngine {
public:
    int hold = 0;
    bool open = false;
    int calls = 0;
    int finished = 0;
    QString identifier() const override { return QStringLiteral("fake:held"); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy, double,
                                                      WhisperAbortFlagPtr flag) override
    {
        const int call = ++calls;
        while (call == hold && !open && !flag->isAborted())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (flag->isAborted())
            co_return Error{QStringLiteral("aborted"), QStringLiteral("aborted"), {}};
        ++finished;
        MeetingSegmentASR r;
        const QStringList said{"we", "agreed", "to", "ship", "the", "release", "on", "friday"};
        r.words = spacedWords(said, 0.1, std::max(0.2, double(samples.size()) / kRate - 0.1));
        r.text = said.join(' ');
        r.language = QStringLiteral("en");
        r.languageSource = QStringLiteral("fake");
        co_return r;
    }
};

// One voice on the microphone, two on the system track (one until 9 s of it, one after), each
// with a centroid of its own, so that one track's result given to the other shows in the
// transcript; notes for each request which track it was and how many windows the engine had
// transcribed then. Holds every request until
// `letGo` when `holding`.
class WatchingDiarizer final : public MeetingDiarizing {
public:
    struct Request {
        MeetingTrack track;
        int transcribed;
    };
    const HeldEngine *engine = nullptr;
    std::vector<Request> requests;
    bool holding = false;
    bool letGo = false;
    int diarized = 0;
    int releases = 0;
    std::function<void()> onDiarized;
    QCoro::Task<Result<TrackDiarization, QString>> diarize(TrackDiarizationInput input) override
    {
        const bool microphone =
            !input.parts.empty() && input.parts.front().wavPath.contains(QStringLiteral("microphone-"));
        requests.push_back({microphone ? MeetingTrack::Microphone : MeetingTrack::System,
                            engine ? engine->finished : -1});
        while (holding && !letGo)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        TrackDiarization d;
        if (microphone) {
            d.turns = {{QStringLiteral("A"), 0, 100}};
            d.centroids.insert(QStringLiteral("A"), std::vector<float>{1, 0, 0});
        } else {
            d.turns = {{QStringLiteral("B"), 0, 9}, {QStringLiteral("C"), 9, 100}};
            d.centroids.insert(QStringLiteral("B"), std::vector<float>{0, 1, 0});
            d.centroids.insert(QStringLiteral("C"), std::vector<float>{0, 0, 1});
        }
        ++diarized;
        if (onDiarized)
            onDiarized();
        co_return d;
    }
    QCoro::Task<void> release() override
    {
        ++releases;
        co_return;
    }
};

} // namespace

class TestMeetingProcessor : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    std::unique_ptr<MeetingStore> m_store;

    QString root() const { return m_dir.filePath(QStringLiteral("Meetings")); }
    QString file(const QUuid &id, const QString &name) const { return m_store->meetingFile(id, name); }

    MeetingRecord record(const QUuid &id)
    {
        return *m_store->sync([&](MeetingStore &s) { return s.record(id); });
    }
    std::optional<MeetingProcessingJournal> journal(const QUuid &id)
    {
        return m_store->sync([&](MeetingStore &s) { return s.readFileAs<MeetingProcessingJournal>(kJournal, id); });
    }
    void setRecord(const QUuid &id, const std::function<void(MeetingRecord &)> &change)
    {
        m_store->sync([&](MeetingStore &s) {
            auto r = s.record(id);
            change(*r);
            (void)meetingjson::writeMeetingFile(s.meetingFile(id, QStringLiteral("meeting.json")), *r->toJson());
            s.updateIndex(id, MeetingStore::IndexEntry::fromRecord(*r));
        });
    }
    void writeJournal(const QUuid &id, const MeetingProcessingJournal &j)
    {
        QVERIFY(m_store->sync([&](MeetingStore &s) { return bool(s.writeFile(j.toJson(), kJournal, id)); }));
    }
    static void runUntilFinished(MeetingProcessor &processor, const QUuid &id)
    {
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id);
        QVERIFY(finished.count() > 0 || finished.wait(60000));
    }
    // Runs the helper over the store; with `hangStage`, waits until it reaches that stage and
    // kills it with SIGKILL.
    int runHelper(const QString &hangStage = {}, const QString &crashStage = {})
    {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!hangStage.isEmpty())
            env.insert(QStringLiteral("QH_HANG_STAGE"), hangStage);
        if (!crashStage.isEmpty())
            env.insert(QStringLiteral("QH_CRASH_STAGE"), crashStage);
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(QUILLHAVEN_PROCESSING_HELPER), {root()});
        if (!helper.waitForStarted(20000))
            return -1;
        if (!hangStage.isEmpty()) {
            QByteArray out;
            const QByteArray marker = QByteArray("stage ") + hangStage.toUtf8();
            while (!out.contains(marker) && helper.waitForReadyRead(120000))
                out += helper.readAllStandardOutput();
            if (!out.contains(marker))
                return -2;
            helper.kill(); // SIGKILL
            helper.waitForFinished(20000);
            return -9;
        }
        if (!helper.waitForFinished(180000))
            return -3;
        return helper.exitStatus() == QProcess::CrashExit ? -9 : helper.exitCode();
    }
    // createRecordedMeeting's recording; with `secondPart` the microphone goes on into a second
    // 14 s part (speech at 1-5 s of it) that is cut and transcribed after the system's only one;
    // with `silentSystem` nobody speaks on the system track.
    QUuid createOrderedMeeting(bool secondPart, bool silentSystem)
    {
        const QUuid id = createRecordedMeeting(*m_store);
        const QString folder = m_store->meetingFolder(id);
        if (silentSystem)
            writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")),
                     std::vector<float>(size_t(14 * kRate), 0.0f));
        if (secondPart) {
            std::vector<float> microphone(size_t(14 * kRate), 0.0f);
            const auto mine = speechLike(4, 3, 0.3, 120);
            std::copy(mine.begin(), mine.end(), microphone.begin() + kRate);
            writeWav(QDir(folder).filePath(QStringLiteral("microphone-0001.wav")), microphone);
            const uint64_t later = kHarnessBase + 14'000'000'000ULL;
            writeTiming(QDir(folder).filePath(QStringLiteral("microphone-0001.timing")), {{0, later}});
            const auto journal = captureJournal({journalSegment(MeetingTrack::Microphone, 0, 14 * kRate, kHarnessBase),
                                                 journalSegment(MeetingTrack::System, 0, 14 * kRate, kHarnessBase),
                                                 journalSegment(MeetingTrack::Microphone, 1, 14 * kRate, later)});
            (void)journal.save(folder);
        }
        return id;
    }
    void verifyDone(const QUuid &id, double seconds = 14.0)
    {
        const auto j = journal(id);
        QVERIFY(j);
        QCOMPARE(j->stage, MeetingProcessingJournal::Stage::Done);
        const MeetingRecord r = record(id);
        QCOMPARE(r.phase, MeetingPhase::Ready);
        QCOMPARE(r.audio, MeetingAudioState::Compressed);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("transcript.json"))));
        QVERIFY(MeetingAudioCompressor::verify(file(id, QStringLiteral("audio.m4a")), seconds));
        QVERIFY(!QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
    }

private Q_SLOTS:
    void init() { m_store = std::make_unique<MeetingStore>(root(), m_clock); }
    void cleanup()
    {
        m_store.reset();
        QDir(root()).removeRecursively();
    }

    void processesARecordingToTranscriptAndAudio()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        QVector<QUuid> notes;
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.notesEnabled = [] { return true; };
        deps.enqueueNotes = [&](QUuid meeting) -> QCoro::Task<void> {
            notes << meeting;
            co_return;
        };
        MeetingProcessor processor(deps);
        QSignalSpy stages(&processor, &MeetingProcessor::stageStarted);
        runUntilFinished(processor, id);
        verifyDone(id);
        QStringList started;
        for (const auto &args : stages)
            started << args.at(1).toString();
        QCOMPARE(started, QStringList({"transcribing", "assembling", "compressingAudio"}));
        QCOMPARE(notes, QVector<QUuid>{id});
        const auto transcript = m_store->sync([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); });
        QVERIFY(transcript);
        QCOMPARE(transcript->utterances.size(), size_t(2));
        QCOMPARE(transcript->utterances[0].track, MeetingTrack::Microphone);
        QVERIFY(transcript->utterances[0].text.contains(QStringLiteral("release")));
        const MeetingRecord r = record(id);
        QCOMPARE(r.audioExpiresAt, m_clock.wallNow().addSecs(30 * 86400));
        QCOMPARE(r.transcriptRevision, qint64(1));
        QCOMPARE(journal(id)->attempts.value(QStringLiteral("transcribing")), qint64(1));

        // Handing it over again later does nothing: the journal is done and the transcript there.
        const QByteArray before = readBytesOf(file(id, kJournal));
        runUntilFinished(processor, id);
        QCOMPARE(readBytesOf(file(id, kJournal)), before);
    }

    void aRecordingCutBeforeItsFirstFrameFinishesEmpty_data()
    {
        QTest::addColumn<bool>("headers");
        QTest::newRow("header-only tracks") << true;
        QTest::newRow("no journal, no tracks") << false;
    }

    // A recording the disk cut before its first frame left header-only tracks, or nothing at
    // all when the start's journal was refused: the meeting finishes with no audio to compress
    // (not failed, which Try Again would repeat), and the headers, holding nothing, go.
    void aRecordingCutBeforeItsFirstFrameFinishesEmpty()
    {
        QFETCH(bool, headers);
        const QUuid id = QUuid::createUuid();
        QVERIFY(m_store->sync([&](MeetingStore &s) {
            return bool(s.createMeeting(id, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), std::nullopt));
        }));
        const QString folder = m_store->meetingFolder(id);
        if (headers) {
            QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), {}));
            QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), {}));
            QVERIFY(captureJournal({journalSegment(MeetingTrack::Microphone, 0, 0, kHarnessBase),
                                    journalSegment(MeetingTrack::System, 0, 0, kHarnessBase)})
                        .save(folder));
        }
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::Ready);
        QCOMPARE(record(id).durationSeconds, 0.0);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files), QStringList());
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("transcript.json"))));
    }

    // A capture journal a later release wrote, or one that cannot be read, is not taken for
    // nothing recorded: the meeting fails and says why.
    void anUnreadableCaptureJournalStillFails()
    {
        const QUuid id = QUuid::createUuid();
        QVERIFY(m_store->sync([&](MeetingStore &s) {
            return bool(s.createMeeting(id, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), std::nullopt));
        }));
        QFile garbled(file(id, QStringLiteral("capture.json")));
        QVERIFY(garbled.open(QIODevice::WriteOnly));
        garbled.write("{ not json");
        garbled.close();
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        QTest::ignoreMessage(QtCriticalMsg, "No capture journal; nothing to process");
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::ProcessingFailed);
        QCOMPARE(journal(id)->lastErrorCode, QStringLiteral("missing_capture"));
    }

    void liveQueueHandOver_data()
    {
        QTest::addColumn<bool>("onePending");
        QTest::newRow("all done: straight to assembling") << false;
        QTest::newRow("one pending: failed in transcribing") << true;
    }
    void liveQueueHandOver()
    {
        QFETCH(bool, onePending);
        const QUuid id = createRecordedMeeting(*m_store);
        const QString folder = m_store->meetingFolder(id);
        std::vector<MeetingSegmentRecord> records{
            doneRecord(MeetingTrack::Microphone, 0, kRate, 5 * kRate, QStringLiteral("hello there"), spacedWords({"hello", "there"}, 0.2, 3)),
            doneRecord(MeetingTrack::System, 0, 7 * kRate, 11 * kRate, QStringLiteral("hi back"), spacedWords({"hi", "back"}, 0.2, 3),
                       onePending ? MeetingSegmentRecord::Status::Pending : MeetingSegmentRecord::Status::Done)};
        QVERIFY(writeRecords(folder, records));
        auto queue = std::make_shared<MeetingTranscriptionQueue>(folder, wordsEngine(), QStringList{QStringLiteral("en")});
        queue->setPaused(true); // as a drained live queue: nothing runs any more
        QCoro::waitFor(queue->restore(false));
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        QSignalSpy stages(&processor, &MeetingProcessor::stageStarted);
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id, queue);
        processor.enqueue(id, queue); // dropped: already running
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.count(), 1);
        if (onePending) {
            QCOMPARE(record(id).phase, MeetingPhase::ProcessingFailed);
            QCOMPARE(record(id).processingStep, MeetingProcessingStep::Transcribing);
            QCOMPARE(journal(id)->lastErrorCode, QStringLiteral("segments_failed"));
            QCOMPARE(journal(id)->stage, MeetingProcessingJournal::Stage::Transcribing);
            QCOMPARE(stages.count(), 0);
        } else {
            QCOMPARE(stages.first().at(1).toString(), QStringLiteral("assembling"));
            verifyDone(id);
        }
        QCoro::waitFor(queue->close());
    }

    // A run that fails before its compression stage ends at once, its compression beside it
    // stopped: until the run ends, the failed meeting's Retry is refused.
    void aFailedRunStopsTheCompressionBesideIt()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        const QString folder = m_store->meetingFolder(id);
        QVERIFY(writeRecords(folder, {doneRecord(MeetingTrack::Microphone, 0, kRate, 5 * kRate, QStringLiteral("hello"),
                                                 spacedWords({"hello"}, 0.2, 3), MeetingSegmentRecord::Status::Pending)}));
        auto queue = std::make_shared<MeetingTranscriptionQueue>(folder, wordsEngine(), QStringList{QStringLiteral("en")});
        queue->setPaused(true);
        QCoro::waitFor(queue->restore(false));
        auto deps = harnessDependencies(*m_store, m_clock);
        bool compressing = false;
        bool letGo = false;
        bool stopped = false;
        deps.compressAudio = [&](QString, MeetingCaptureJournal, CancellationToken stop) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            compressing = true;
            while (!letGo && !stop.isCancelled())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            stopped = stop.isCancelled();
            co_return MeetingProcessor::StageFailure{MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"), {}};
        };
        MeetingProcessor processor(deps);
        const auto release = qScopeGuard([&] {
            letGo = true;
            QTRY_VERIFY_WITH_TIMEOUT(!processor.isQueuedOrRunning(id), 60000);
        });
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id, queue);
        QTRY_COMPARE_WITH_TIMEOUT(record(id).phase, MeetingPhase::ProcessingFailed, 60000);
        QVERIFY(compressing);
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        QVERIFY(stopped);
        QVERIFY(!processor.isQueuedOrRunning(id));
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
        QCoro::waitFor(queue->close());
    }

    // A segment that failed stops the meeting in transcribing; Retry gives it another chance,
    // with the stage's attempts counted afresh, and the meeting finishes.
    void retryAfterFailedSegmentsTranscribesThemAgain()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        QVERIFY(writeRecords(m_store->meetingFolder(id), {doneRecord(MeetingTrack::Microphone, 0, kRate, 5 * kRate, {}, {},
                                                                     MeetingSegmentRecord::Status::Failed)}));
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Meeting stage transcribing failed:")));
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::ProcessingFailed);
        QCOMPARE(record(id).processingStep, MeetingProcessingStep::Transcribing);
        QCOMPARE(journal(id)->lastErrorCode, QStringLiteral("transcribing:ProcessingError"));
        QCOMPARE(journal(id)->attempts.value(QStringLiteral("transcribing")), qint64(1));
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        QCoro::waitFor(processor.retry(id));
        QVERIFY(processor.isQueuedOrRunning(id));
        QCOMPARE(record(id).phase, MeetingPhase::Processing);
        QVERIFY(finished.count() > 0 || finished.wait(60000));
        verifyDone(id);
        QCOMPARE(journal(id)->attempts.value(QStringLiteral("transcribing")), qint64(1));
        QVERIFY(!journal(id)->lastErrorCode);
    }

    void exhaustedAssemblyStillAssemblesWithoutVoices()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        QVERIFY(writeRecords(m_store->meetingFolder(id),
                             {doneRecord(MeetingTrack::Microphone, 0, kRate, 5 * kRate, QStringLiteral("hello"), spacedWords({"hello"}, 0.2, 3))}));
        MeetingProcessingJournal j;
        j.stage = MeetingProcessingJournal::Stage::Assembling;
        j.attempts = {{QStringLiteral("assembling"), 2}};
        j.updatedAt = m_clock.wallNow();
        writeJournal(id, j);
        CountingDiarizer diarizer;
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeDiarizer = [&] { return &diarizer; };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        QCOMPARE(diarizer.calls, 0);
        QCOMPARE(record(id).phase, MeetingPhase::Ready);
        QCOMPARE(journal(id)->attempts.value(QStringLiteral("assembling")), qint64(3));
        QVERIFY(!record(id).speakersSeparated);
    }

    void speakerCountHintComesFromTheCalendar_data()
    {
        QTest::addColumn<std::optional<qint64>>("attendees");
        QTest::addColumn<std::optional<int>>("hint");
        QTest::newRow("three attendees and the user") << std::optional<qint64>(3) << std::optional<int>(4);
        QTest::newRow("a count of none") << std::optional<qint64>(0) << std::optional<int>();
        QTest::newRow("no calendar event") << std::optional<qint64>() << std::optional<int>();
    }
    void speakerCountHintComesFromTheCalendar()
    {
        QFETCH(std::optional<qint64>, attendees);
        QFETCH(std::optional<int>, hint);
        const QUuid id = createRecordedMeeting(*m_store);
        setRecord(id, [&](MeetingRecord &r) { r.calendarAttendeeCount = attendees; });
        QVERIFY(writeRecords(m_store->meetingFolder(id),
                             {doneRecord(MeetingTrack::Microphone, 0, kRate, 5 * kRate, QStringLiteral("hello"), spacedWords({"hello"}, 0.2, 3))}));
        MeetingProcessingJournal j;
        j.stage = MeetingProcessingJournal::Stage::Assembling;
        j.updatedAt = m_clock.wallNow();
        writeJournal(id, j);
        CountingDiarizer diarizer;
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeDiarizer = [&] { return &diarizer; };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::Ready);
        QCOMPARE(diarizer.speakerHints, std::vector<std::optional<int>>{hint});
    }

    // A remote call in which the user did nearly all the microphone's talking teaches the profile
    // their voice, unless they turned the profile off (deleting it) while the call was assembled.
    void theVoiceProfileLearnsOnlyWhileItIsOn_data()
    {
        QTest::addColumn<bool>("turnedOff");
        QTest::newRow("left on") << false;
        QTest::newRow("turned off during assembly") << true;
    }
    void theVoiceProfileLearnsOnlyWhileItIsOn()
    {
        QFETCH(bool, turnedOff);
        const QUuid id = QUuid::createUuid();
        QVERIFY(m_store->sync([&](MeetingStore &s) {
            return bool(s.createMeeting(id, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), std::nullopt));
        }));
        const QString folder = m_store->meetingFolder(id);
        constexpr int64_t frames = 100 * kRate;
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("microphone-0000.wav")), std::vector<float>(size_t(frames), 0.0f)));
        QVERIFY(writeWav(QDir(folder).filePath(QStringLiteral("system-0000.wav")), std::vector<float>(size_t(frames), 0.0f)));
        QVERIFY(captureJournal({journalSegment(MeetingTrack::Microphone, 0, frames, kHarnessBase),
                                journalSegment(MeetingTrack::System, 0, frames, kHarnessBase)})
                    .save(folder)
                    .ok());
        QStringList mine, theirs;
        for (int i = 0; i < 88; ++i)
            mine << QStringLiteral("word%1").arg(i);
        for (int i = 0; i < 8; ++i)
            theirs << QStringLiteral("far%1").arg(i);
        QVERIFY(writeRecords(folder, {doneRecord(MeetingTrack::Microphone, 0, 0, 90 * kRate, mine.join(u' '), spacedWords(mine, 0.5, 88.5)),
                                      doneRecord(MeetingTrack::System, 0, 90 * kRate, 99 * kRate, theirs.join(u' '),
                                                 spacedWords(theirs, 0.5, 8.5))}));
        MeetingProcessingJournal j;
        j.stage = MeetingProcessingJournal::Stage::Assembling;
        j.updatedAt = m_clock.wallNow();
        writeJournal(id, j);

        const QString profilePath = QDir(root()).filePath(QStringLiteral("VoiceProfile.json"));
        MeetingVoiceProfileStore profiles(profilePath, m_clock);
        bool enabled = true;
        OneVoiceDiarizer diarizer;
        diarizer.during = [&] {
            if (turnedOff) {
                enabled = false;
                profiles.remove();
            }
        };
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeDiarizer = [&] { return &diarizer; };
        deps.voiceProfile = &profiles;
        deps.voiceProfileEnabled = [&] { return enabled; };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::Ready);
        QCOMPARE(QFileInfo::exists(profilePath), !turnedOff);
    }

    void missingPreviousTranscriptFailsAndRetryWaits()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        setRecord(id, [](MeetingRecord &r) { r.transcriptRevision = 1; });
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        runUntilFinished(processor, id);
        QCOMPARE(record(id).phase, MeetingPhase::ProcessingFailed);
        QCOMPARE(journal(id)->lastErrorCode, QStringLiteral("previous_transcript_missing"));
        QCOMPARE(journal(id)->stage, MeetingProcessingJournal::Stage::Assembling);
        const QByteArray before = readBytesOf(file(id, kJournal));
        QCoro::waitFor(processor.retry(id));
        QVERIFY(!processor.isQueuedOrRunning(id));
        QCOMPARE(readBytesOf(file(id, kJournal)), before);
    }

    // A failure the disk refused to record (a write error while it reports room) is written
    // once the disk takes it: left saying "processing", nothing would offer Retry.
    void aFailureTheDiskRefusedIsWrittenOnceItTakesIt()
    {
        SmallFilesystem disk(6 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        MeetingStore store(QDir(disk.path()).filePath(QStringLiteral("Meetings")), m_clock);
        const QUuid id = createRecordedMeeting(store);
        QVERIFY(!id.isNull());
        QVERIFY(store.sync([&](MeetingStore &s) {
            auto r = s.record(id);
            r->phase = MeetingPhase::Processing;
            r->transcriptRevision = 1; // and no transcript: the run fails at once
            return bool(s.writeRecord(id, *r));
        }));
        QVERIFY(disk.fill());
        MeetingProcessor::Dependencies deps = harnessDependencies(store, m_clock);
        deps.availableDiskBytes = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); };
        const auto phase = [&] { return store.sync([&](MeetingStore &s) { return s.record(id)->phase; }); };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        QCOMPARE(phase(), MeetingPhase::Processing);
        disk.free();
        QTRY_COMPARE_WITH_TIMEOUT(phase(), MeetingPhase::ProcessingFailed, 15000);
        const auto j = store.sync([&](MeetingStore &s) { return s.readFileAs<MeetingProcessingJournal>(kJournal, id); });
        QVERIFY(j);
        QCOMPARE(j->lastErrorCode, QStringLiteral("previous_transcript_missing"));
    }

    // A compression the disk failed while it refused every write (reporting room, so nothing
    // waits for space) is made again once the disk takes writes, within the run: the meeting
    // reads ready with its raw tracks meanwhile, and they go only with the audio proven.
    void aCompressionTheDiskRefusedIsMadeOnceItTakesWrites()
    {
        SmallFilesystem disk(12 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        MeetingStore store(QDir(disk.path()).filePath(QStringLiteral("Meetings")), m_clock);
        const QUuid id = createRecordedMeeting(store);
        QVERIFY(!id.isNull());
        const QString folder = store.meetingFolder(id);
        MeetingProcessor::Dependencies deps = harnessDependencies(store, m_clock);
        deps.availableDiskBytes = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); };
        int refused = 0;
        // The disk refuses from the moment the journal reaches the compression: both attempts at
        // it fail, and so does the journal that says so.
        deps.compressAudio = [&](QString at, MeetingCaptureJournal journal, CancellationToken stop)
            -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            if (refused < 2) {
                ++refused;
                while (!readBytesOf(QDir(at).filePath(kJournal)).contains("compressingAudio"))
                    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                (void)disk.fill();
                co_return MeetingProcessor::StageFailure{MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"),
                                                         QStringLiteral("writerUnavailable")};
            }
            co_return co_await MeetingProcessor::runAudioCompressor(at, journal, stop);
        };
        const QRegularExpression failed(QStringLiteral("^Meeting stage compressingAudio failed:"));
        QTest::ignoreMessage(QtCriticalMsg, failed);
        QTest::ignoreMessage(QtCriticalMsg, failed);
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        QCOMPARE(refused, 2);
        const auto audio = [&] { return store.sync([&](MeetingStore &s) { return s.record(id)->audio; }); };
        QCOMPARE(audio(), MeetingAudioState::Uncompressed);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("microphone-0000.wav"))));
        disk.free();
        QTRY_COMPARE_WITH_TIMEOUT(audio(), MeetingAudioState::Compressed, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processor.isQueuedOrRunning(id), 30000);
        QVERIFY(MeetingAudioCompressor::verify(QDir(folder).filePath(MeetingAudioCompressor::kFileName), 14));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("microphone-0000.wav"))));
    }

    void failedCompressionLeavesTheMeetingReadyWithItsTracks()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto deps = harnessDependencies(*m_store, m_clock);
        int compressions = 0;
        deps.compressAudio = [&](QString, MeetingCaptureJournal, CancellationToken) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            ++compressions;
            co_return MeetingProcessor::StageFailure{MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"), {}};
        };
        MeetingProcessor processor(deps);
        // Each failed attempt is logged as an error.
        const QRegularExpression failed(QStringLiteral("^Meeting stage compressingAudio failed:"));
        QTest::ignoreMessage(QtCriticalMsg, failed);
        QTest::ignoreMessage(QtCriticalMsg, failed);
        runUntilFinished(processor, id);
        QCOMPARE(compressions, 2);
        // The journal stays at the compression the raw tracks still wait for.
        QCOMPARE(journal(id)->stage, MeetingProcessingJournal::Stage::CompressingAudio);
        QCOMPARE(journal(id)->lastErrorCode, QStringLiteral("compressingAudio:CompressionError"));
        QCOMPARE(record(id).phase, MeetingPhase::Ready);
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        // The raw tracks stay when the audio was not compressed.
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
        // Notes off: the record says so.
        QCOMPARE(record(id).notes, MeetingNotesState::NotRequested);
        // Retrying a meeting that did not fail changes nothing.
        QCoro::waitFor(processor.retry(id));
        QVERIFY(!processor.isQueuedOrRunning(id));
    }

    // A meeting that turned read-only while its audio was compressed: the written file does not
    // make the record say so, and the raw tracks it was made from stay.
    void aReadOnlyMeetingKeepsItsTracksAtTheCompression()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto deps = harnessDependencies(*m_store, m_clock);
        MeetingStore *store = m_store.get();
        // Read-only from the moment the written file is checked, after the transcript was stored.
        deps.measureAudio = [store, id](QString path, CancellationToken stop) -> QCoro::Task<std::optional<double>> {
            store->sync([&](MeetingStore &s) {
                s.markReadOnly(id);
                return 0;
            });
            co_return co_await MeetingProcessor::measureAudioHere(path, stop);
        };
        MeetingProcessor processor(deps);
        // The stage fails for the store's refusal, each attempt.
        const QRegularExpression refused(QStringLiteral("^Meeting stage compressingAudio failed: meeting_read_only"));
        QTest::ignoreMessage(QtCriticalMsg, refused);
        QTest::ignoreMessage(QtCriticalMsg, refused);
        runUntilFinished(processor, id);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("audio.m4a"))));
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
    }

    void resumesAfterAKillInEveryStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("transcribing") << QStringLiteral("transcribing");
        QTest::newRow("assembling") << QStringLiteral("assembling");
        QTest::newRow("compressingAudio") << QStringLiteral("compressingAudio");
    }
    void resumesAfterAKillInEveryStage()
    {
        QFETCH(QString, stage);
        const QUuid id = createRecordedMeeting(*m_store);
        m_store.reset(); // the helper owns the library now
        QCOMPARE(runHelper(stage), -9);
        QCOMPARE(runHelper(), 0);
        m_store = std::make_unique<MeetingStore>(root(), m_clock);
        const auto j = journal(id);
        QVERIFY(j);
        QCOMPARE(j->attempts.value(stage), qint64(2)); // the killed attempt counts
        verifyDone(id);
    }

    void aStageThatAlwaysCrashesEndsFailed()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        m_store.reset();
        int runs = 0;
        int code = -9;
        while (code == -9 && runs < 8) {
            code = runHelper({}, QStringLiteral("assembling"));
            ++runs;
        }
        QCOMPARE(code, 0);
        // Two counted attempts and the journaled one without voice separation all crashed.
        QCOMPARE(runs, 4);
        m_store = std::make_unique<MeetingStore>(root(), m_clock);
        QCOMPARE(record(id).phase, MeetingPhase::ProcessingFailed);
        QCOMPARE(journal(id)->attempts.value(QStringLiteral("assembling")), qint64(3));
        // The next launch leaves it alone.
        m_store.reset();
        QCOMPARE(runHelper({}, QStringLiteral("assembling")), 0);
    }

    // A library on a disk that is full when the recording stops: nothing ends failed, the run
    // waits for space (also after a relaunch) and finishes by itself once there is some.
    void fullDiskWaitsForSpaceThenFinishes()
    {
        SmallFilesystem disk(6 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        MeetingStore store(QDir(disk.path()).filePath(QStringLiteral("Meetings")), m_clock);
        const QUuid id = createRecordedMeeting(store);
        QVERIFY(!id.isNull());
        QVERIFY(disk.fill());
        MeetingProcessor::Dependencies deps = harnessDependencies(store, m_clock);
        deps.minimumFreeBytes = 1024 * 1024;
        deps.spaceCheckInterval = 0.02;
        const auto phase = [&] { return store.sync([&](MeetingStore &s) { return s.record(id)->phase; }); };
        {
            MeetingProcessor first(deps);
            QSignalSpy waiting(&first, &MeetingProcessor::waitingForSpace);
            first.enqueue(id);
            QVERIFY(waiting.count() > 0 || waiting.wait(60000));
            QCoro::waitFor(first.cancelAll()); // the application quits meanwhile
        }
        QCOMPARE(phase(), MeetingPhase::Recording);

        MeetingProcessor next(deps);
        QSignalSpy waiting(&next, &MeetingProcessor::waitingForSpace);
        QSignalSpy finished(&next, &MeetingProcessor::meetingFinished);
        QCoro::waitFor(next.resumeUnfinished());
        QVERIFY(waiting.count() > 0 || waiting.wait(60000));
        QVERIFY(finished.isEmpty());
        disk.free();
        QVERIFY(finished.wait(120000));
        QCOMPARE(phase(), MeetingPhase::Ready);
        const auto j = store.sync([&](MeetingStore &s) { return s.readFileAs<MeetingProcessingJournal>(kJournal, id); });
        QVERIFY(j);
        QCOMPARE(j->stage, MeetingProcessingJournal::Stage::Done);
        QVERIFY(QFileInfo::exists(store.meetingFile(id, QStringLiteral("transcript.json"))));
    }

    // The full disk kept the recorder's stop from its journal: "capture.json" still says what it
    // said when the segments opened (recording, no frames), and the disk is still full when the
    // run reads it. The run waits for space, starts again from the files and keeps every frame:
    // the meeting's length, its audio and its transcript are what the tracks hold.
    void aJournalTheFullDiskKeptStaleIsRewrittenFromTheFiles()
    {
        SmallFilesystem disk(6 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small file system needs root");
        MeetingStore store(QDir(disk.path()).filePath(QStringLiteral("Meetings")), m_clock);
        const QUuid id = createRecordedMeeting(store);
        QVERIFY(!id.isNull());
        const QString folder = store.meetingFolder(id);
        // The far end's track began a quarter of a second later, so the stale journal still
        // places a sliver of a meeting on the clock.
        constexpr uint64_t kSystemStart = kHarnessBase + 250'000'000;
        MeetingCaptureJournal stale = captureJournal({journalSegment(MeetingTrack::Microphone, 0, 0, kHarnessBase),
                                                      journalSegment(MeetingTrack::System, 0, 0, kSystemStart)});
        stale.stage = MeetingCaptureJournal::Stage::Recording;
        stale.stoppedAt.reset();
        for (auto &segment : stale.segments)
            segment.closed = false;
        QVERIFY(stale.save(folder));
        // 14 s on each track, the far end's a quarter of a second later.
        const double recorded = 14.25;
        QVERIFY(disk.fill());

        MeetingProcessor::Dependencies deps = harnessDependencies(store, m_clock);
        deps.minimumFreeBytes = 1024 * 1024;
        deps.spaceCheckInterval = 0.02;
        MeetingProcessor processor(deps);
        QSignalSpy waiting(&processor, &MeetingProcessor::waitingForSpace);
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id);
        QVERIFY(waiting.count() > 0 || waiting.wait(60000));
        disk.free();
        QVERIFY(finished.count() > 0 || finished.wait(120000));

        const auto record = store.sync([&](MeetingStore &s) { return s.record(id); });
        QVERIFY(record);
        QCOMPARE(record->phase, MeetingPhase::Ready);
        QVERIFY2(std::abs(record->durationSeconds - recorded) < 0.05, qPrintable(QString::number(record->durationSeconds)));
        const auto capture = MeetingCaptureJournal::read(folder).journal;
        QVERIFY(capture);
        QCOMPARE(capture->stage, MeetingCaptureJournal::Stage::Interrupted);
        for (const auto &segment : capture->segments)
            QCOMPARE(segment.frames, int64_t(14 * kRate));
        QCOMPARE(record->audio, MeetingAudioState::Compressed);
        QVERIFY(MeetingAudioCompressor::verify(store.meetingFile(id, QStringLiteral("audio.m4a")), recorded));
        QVERIFY(!QFileInfo::exists(store.meetingFile(id, QStringLiteral("microphone-0000.wav"))));
        // Both speakers' lines, the far end's from its last seconds.
        const auto transcript = store.sync([&](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(QStringLiteral("transcript.json"), id); });
        QVERIFY(transcript);
        QCOMPARE(transcript->utterances.size(), size_t(2));
        QVERIFY(transcript->utterances.back().end > 10);
    }

    // The raw tracks go only once the compressed audio decodes back to what they hold on disk,
    // whatever the compressor reported: a file that is short, empty or no audio at all keeps
    // them, and the meeting says its audio is not compressed and why.
    void rawTracksWaitForTheirProof_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("proven");
        QTest::newRow("whole") << QStringLiteral("whole") << true;
        QTest::newRow("short") << QStringLiteral("short") << false;
        QTest::newRow("empty, as from a journal that counted no frames") << QStringLiteral("empty") << false;
        QTest::newRow("not audio") << QStringLiteral("garbage") << false;
        QTest::newRow("no file") << QStringLiteral("none") << false;
    }
    void rawTracksWaitForTheirProof()
    {
        QFETCH(QString, written);
        QFETCH(bool, proven);
        const QUuid id = createRecordedMeeting(*m_store);
        const QString folder = m_store->meetingFolder(id);
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.compressAudio = [written](QString folder, MeetingCaptureJournal journal, CancellationToken) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            const QString audio = QDir(folder).filePath(MeetingAudioCompressor::kFileName);
            for (auto &segment : journal.segments)
                segment.frames = written == QLatin1String("short") ? segment.frames / 2 : written == QLatin1String("empty") ? 0 : segment.frames;
            if (written == QLatin1String("garbage")) {
                QFile file(audio);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(QByteArray(4096, 'x'));
            } else if (written != QLatin1String("none")) {
                (void)MeetingAudioCompressor::compress(folder, MeetingTrackTimeline(journal, folder));
            }
            // Whatever it wrote, it claims the meeting's whole length.
            co_return 14.0;
        };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        const MeetingRecord r = record(id);
        QCOMPARE(r.phase, MeetingPhase::Ready);
        QCOMPARE(journal(id)->stage, proven ? MeetingProcessingJournal::Stage::Done : MeetingProcessingJournal::Stage::CompressingAudio);
        QCOMPARE(r.audio, proven ? MeetingAudioState::Compressed : MeetingAudioState::Uncompressed);
        for (const char *name : {"microphone-0000.wav", "system-0000.wav", "microphone-0000.timing"})
            QCOMPARE(QFileInfo::exists(file(id, QLatin1String(name))), !proven);
        QCOMPARE(journal(id)->lastErrorCode, proven ? std::nullopt : std::optional<QString>(QStringLiteral("compressingAudio:AudioNotProven")));
    }

    // Raw tracks whose compressed audio was not proven are compressed again at the next launch
    // (once there, counted), also those an earlier version wrote off as done, and go only once
    // the audio decodes back to them; a proof that fails at every attempt keeps them for the
    // launch after. A launch leaves alone a meeting whose audio needs nothing.
    void unprovenAudioIsCompressedAgainAtTheNextLaunch_data()
    {
        QTest::addColumn<bool>("writtenOffAsDone");
        QTest::addColumn<int>("failingProofs");
        QTest::newRow("proven at the next launch") << false << 2;
        QTest::newRow("written off as done by an earlier version") << true << 2;
        QTest::newRow("failing again at the next launch") << false << 3;
    }
    void unprovenAudioIsCompressedAgainAtTheNextLaunch()
    {
        QFETCH(bool, writtenOffAsDone);
        QFETCH(int, failingProofs);
        const bool provenAtLaunch = failingProofs == 2;
        const QUuid id = createRecordedMeeting(*m_store);
        const QUuid plain = createRecordedMeeting(*m_store);
        auto deps = harnessDependencies(*m_store, m_clock);
        int measures = 0;
        deps.measureAudio = [&](QString path, CancellationToken stop) -> QCoro::Task<std::optional<double>> {
            auto measuring = MeetingProcessor::measureAudioHere(path, stop);
            const std::optional<double> decoded = co_await std::move(measuring);
            // Only the first meeting's proofs fail, as many times as the row says.
            if (path.startsWith(m_store->meetingFolder(id)) && ++measures <= failingProofs)
                co_return std::nullopt;
            co_return decoded;
        };
        const QString wav = QStringLiteral("microphone-0000.wav");
        {
            MeetingProcessor processor(deps);
            runUntilFinished(processor, id);
            runUntilFinished(processor, plain);
        }
        QCOMPARE(measures, 2);
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        QVERIFY(QFileInfo::exists(file(id, wav)));
        if (writtenOffAsDone) {
            auto j = *journal(id);
            j.stage = MeetingProcessingJournal::Stage::Done;
            writeJournal(id, j);
        }

        // The next launch.
        MeetingProcessor processor(deps);
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        QCoro::waitFor(processor.resumeUnfinished());
        QVERIFY(processor.isQueuedOrRunning(id));
        QVERIFY(!processor.isQueuedOrRunning(plain));
        QVERIFY(finished.count() > 0 || finished.wait(60000));
        QCOMPARE(measures, 3);
        const auto j = journal(id);
        QCOMPARE(record(id).audio, provenAtLaunch ? MeetingAudioState::Compressed : MeetingAudioState::Uncompressed);
        QCOMPARE(QFileInfo::exists(file(id, wav)), !provenAtLaunch);
        QCOMPARE(j->stage, provenAtLaunch ? MeetingProcessingJournal::Stage::Done : MeetingProcessingJournal::Stage::CompressingAudio);
        QCOMPARE(j->attemptsOf(MeetingProcessingJournal::Stage::CompressingAudio), qint64(2));
        if (provenAtLaunch) {
            QVERIFY(MeetingAudioCompressor::verify(file(id, QStringLiteral("audio.m4a")), 14.0));
            // Nothing is owed any more: a later launch hands nothing over.
            QCoro::waitFor(processor.resumeUnfinished());
            QVERIFY(!processor.isQueuedOrRunning(id));
        }
    }

    void launchResumeLeavesTheLiveRecordingAlone()
    {
        // Both left unfinished in the index; the first is being recorded again by the time the
        // resume hands meetings over.
        const QUuid live = createRecordedMeeting(*m_store);
        const QUuid left = createRecordedMeeting(*m_store);
        setRecord(live, [](MeetingRecord &r) { r.phase = MeetingPhase::Recording; });
        setRecord(left, [](MeetingRecord &r) { r.phase = MeetingPhase::Interrupted; });
        MeetingProcessor processor(harnessDependencies(*m_store, m_clock));
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        QCoro::waitFor(processor.resumeUnfinished([&](const QUuid &id) { return id == live; }));
        QVERIFY(!processor.isQueuedOrRunning(live));
        QVERIFY(finished.count() > 0 || finished.wait(60000));
        QCOMPARE(finished.first().at(0).toUuid(), left);
        QCOMPARE(record(left).phase, MeetingPhase::Ready);
        QCOMPARE(record(live).phase, MeetingPhase::Recording);
        QVERIFY(!journal(live));
        QVERIFY(QFileInfo::exists(file(live, QStringLiteral("microphone-0000.wav"))));
    }

    void dictationPausesTranscriptionAndCancelEndsItUnfailed()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto engine = std::make_shared<GateEngine>();
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        MeetingProcessor processor(deps);
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id);
        QTRY_COMPARE_WITH_TIMEOUT(engine->started, 1, 60000);

        // A dictation stops the running segment, and nothing starts until it has ended.
        QCoro::waitFor(processor.setPausedForDictation(true));
        QTest::qWait(200);
        QCOMPARE(engine->started, 1);
        QVERIFY(processor.isQueuedOrRunning(id));
        QCoro::waitFor(processor.setPausedForDictation(false));
        QTRY_COMPARE_WITH_TIMEOUT(engine->started, 2, 60000);

        // Discarding the meeting closes the queue; the run ends without marking it failed.
        QCoro::waitFor(processor.cancel(id));
        QVERIFY(!processor.isQueuedOrRunning(id));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(record(id).phase, MeetingPhase::Processing);
        QCOMPARE(journal(id)->stage, MeetingProcessingJournal::Stage::Transcribing);
        QVERIFY(!journal(id)->lastErrorCode);
    }

    // The compression needs only the recorded tracks: it runs while the recogniser still holds
    // the meeting's first segment, and the compression stage takes its result instead of
    // compressing again. The raw tracks stay until that stage (assembly reads them).
    void compressionRunsBesideTranscription()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto engine = std::make_shared<GateEngine>();
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        int compressions = 0;
        bool compressedWhileTranscribing = false;
        deps.compressAudio = [&](QString folder, MeetingCaptureJournal captured, CancellationToken stop) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            ++compressions;
            auto compressing = MeetingProcessor::runAudioCompressor(folder, captured, stop);
            auto result = co_await std::move(compressing);
            compressedWhileTranscribing = !engine->open;
            co_return result;
        };
        MeetingProcessor processor(deps);
        QSignalSpy stages(&processor, &MeetingProcessor::stageStarted);
        QSignalSpy finished(&processor, &MeetingProcessor::meetingFinished);
        processor.enqueue(id);
        QTRY_COMPARE_WITH_TIMEOUT(engine->started, 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(compressedWhileTranscribing, 60000);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        engine->open = true;
        QVERIFY(finished.count() > 0 || finished.wait(60000));
        verifyDone(id);
        QCOMPARE(compressions, 1);
        QStringList started;
        for (const auto &args : stages)
            started << args.at(1).toString();
        QCOMPARE(started, QStringList({"transcribing", "assembling", "compressingAudio"}));
    }

    // A run that ends before its compression stage (here a cancel) ends only after the
    // compression started beside it, and leaves the meeting as a cancel did before: not failed,
    // its raw tracks and uncompressed audio on the record.
    void aCancelledRunEndsAfterTheCompressionBesideIt()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto engine = std::make_shared<GateEngine>();
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        QStringList events;
        bool compressing = false;
        bool letGo = false;
        deps.compressAudio = [&](QString, MeetingCaptureJournal, CancellationToken) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            compressing = true;
            while (!letGo)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            events << QStringLiteral("compressed");
            co_return 14.0;
        };
        MeetingProcessor processor(deps);
        connect(&processor, &MeetingProcessor::meetingFinished, this, [&] { events << QStringLiteral("finished"); });
        processor.enqueue(id);
        QTRY_COMPARE_WITH_TIMEOUT(engine->started, 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(compressing, 60000);
        auto cancelling = processor.cancel(id);
        letGo = true;
        QCoro::waitFor(std::move(cancelling));
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        QCOMPARE(events, QStringList({"compressed", "finished"}));
        QVERIFY(!processor.isQueuedOrRunning(id));
        QCOMPARE(record(id).phase, MeetingPhase::Processing);
        QCOMPARE(record(id).audio, MeetingAudioState::Uncompressed);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
        QVERIFY(!journal(id)->lastErrorCode);
    }

    // A track is diarized from its first words on, beside the rest of the transcription, and the
    // meeting comes out as the assembly at the end makes it: the same records assembled with
    // every diarization asked after the transcription (as a live-transcribed meeting is) give the
    // same transcript and record, byte for byte.
    void eachTrackIsDiarizedFromItsFirstWords_data()
    {
        QTest::addColumn<bool>("secondPart");
        QTest::addColumn<bool>("silentSystem");
        QTest::addColumn<QStringList>("early"); // tracks diarized before the last window was transcribed
        QTest::addColumn<int>("diarized");

        // The microphone's window, then the system's.
        QTest::newRow("a part a track") << false << false << QStringList{"microphone"} << 2;
        // The microphone's, the system's, then the microphone's second part: both tracks are
        // diarized while a window is left, the microphone's before its own last one.
        QTest::newRow("the microphone on both sides of the system")
            << true << false << QStringList{"microphone", "system"} << 2;
        // Its one window is the last: nothing to be beside.
        QTest::newRow("the system track silent") << false << true << QStringList{} << 1;
    }

    void eachTrackIsDiarizedFromItsFirstWords()
    {
        QFETCH(bool, secondPart);
        QFETCH(bool, silentSystem);
        QFETCH(QStringList, early);
        QFETCH(int, diarized);

        const QUuid id = createOrderedMeeting(secondPart, silentSystem);
        const double seconds = secondPart ? 28.0 : 14.0;
        auto engine = std::make_shared<HeldEngine>();
        WatchingDiarizer diarizer;
        diarizer.engine = engine.get();
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        deps.makeDiarizer = [&] { return &diarizer; };
        MeetingProcessor processor(deps);
        runUntilFinished(processor, id);
        verifyDone(id, seconds);
        QCOMPARE(int(diarizer.requests.size()), diarized);
        QStringList diarizedEarly;
        for (const auto &request : diarizer.requests)
            if (request.transcribed < engine->finished)
                diarizedEarly << meetingTrackName(request.track);
        QCOMPARE(diarizedEarly, early);
        QCOMPARE(diarizer.releases, 1);

        // The reference: the same recording and records, assembled after all transcription.
        const QUuid reference = createOrderedMeeting(secondPart, silentSystem);
        QVERIFY(QFile::copy(file(id, MeetingSegmentRecord::fileName), file(reference, MeetingSegmentRecord::fileName)));
        MeetingProcessingJournal assembling;
        assembling.stage = MeetingProcessingJournal::Stage::Assembling;
        assembling.updatedAt = m_clock.wallNow();
        writeJournal(reference, assembling);
        diarizer.requests.clear();
        diarizer.engine = nullptr;
        runUntilFinished(processor, reference);
        verifyDone(reference, seconds);
        QCOMPARE(int(diarizer.requests.size()), diarized);
        const QByteArray transcript = readBytesOf(file(id, QStringLiteral("transcript.json")));
        QVERIFY(!transcript.isEmpty());
        QCOMPARE(transcript, readBytesOf(file(reference, QStringLiteral("transcript.json"))));
        MeetingRecord expected = record(reference);
        expected.id = id;
        QCOMPARE(*record(id).toJson(), *expected.toJson());
    }

    // A meeting cancelled while one track is diarized and the other still transcribed: the run
    // ends only after that diarization (nothing of the run outlives it), stores nothing and lets
    // the diarizer go.
    void aCancelEndsAfterTheTrackDiarizedEarly()
    {
        const QUuid id = createOrderedMeeting(false, false);
        auto engine = std::make_shared<HeldEngine>();
        engine->hold = 2;
        WatchingDiarizer diarizer;
        diarizer.engine = engine.get();
        diarizer.holding = true;
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        deps.makeDiarizer = [&] { return &diarizer; };
        QStringList events;
        diarizer.onDiarized = [&] { events << QStringLiteral("diarized"); };
        MeetingProcessor processor(deps);
        connect(&processor, &MeetingProcessor::meetingFinished, this, [&] { events << QStringLiteral("finished"); });
        processor.enqueue(id);
        QTRY_COMPARE_WITH_TIMEOUT(int(diarizer.requests.size()), 1, 60000);
        QCOMPARE(diarizer.requests.front().track, MeetingTrack::Microphone);
        auto cancelling = processor.cancel(id);
        // The transcription is closed, and the run still waits for the diarization it started.
        QTest::qWait(100);
        QVERIFY(events.isEmpty());
        QVERIFY(processor.isQueuedOrRunning(id));
        diarizer.letGo = true;
        QCoro::waitFor(std::move(cancelling));
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        QCOMPARE(events, QStringList({"diarized", "finished"}));
        QCOMPARE(diarizer.releases, 1);
        QVERIFY(!processor.isQueuedOrRunning(id));
        QVERIFY(!QFileInfo::exists(file(id, QStringLiteral("transcript.json"))));
        QCOMPARE(record(id).phase, MeetingPhase::Processing);
        QVERIFY(!journal(id)->lastErrorCode);
    }

    // A meeting deleted in the first moments of its processing: the cancel stops the compression
    // (which would otherwise run for minutes on a long meeting) and ends at once.
    void aCancelStopsTheCompression()
    {
        const QUuid id = createRecordedMeeting(*m_store);
        auto engine = std::make_shared<GateEngine>();
        auto deps = harnessDependencies(*m_store, m_clock);
        deps.makeEngine = [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(engine);
        };
        bool compressing = false;
        bool letGo = false;
        bool stopped = false;
        deps.compressAudio = [&](QString, MeetingCaptureJournal, CancellationToken stop) -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            compressing = true;
            while (!letGo && !stop.isCancelled())
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            stopped = stop.isCancelled();
            co_return MeetingProcessor::StageFailure{MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"), {}};
        };
        MeetingProcessor processor(deps);
        const auto release = qScopeGuard([&] { letGo = true; });
        processor.enqueue(id);
        QTRY_COMPARE_WITH_TIMEOUT(engine->started, 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(compressing, 60000);
        bool cancelled = false;
        // What the coroutine reads comes in as its parameters: a capture would live in the lambda,
        // a temporary gone before the cancel ends.
        auto cancelling = [](MeetingProcessor &p, QUuid meeting, bool &done) -> QCoro::Task<void> {
            auto c = p.cancel(meeting);
            co_await std::move(c);
            done = true;
        }(processor, id, cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 20000);
        QVERIFY(stopped);
        QVERIFY(!processor.isQueuedOrRunning(id));
        QCOMPARE(record(id).phase, MeetingPhase::Processing);
        QVERIFY(!journal(id)->lastErrorCode);
        QVERIFY(QFileInfo::exists(file(id, QStringLiteral("microphone-0000.wav"))));
    }

private:
    static QByteArray readBytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestMeetingProcessor)
#include "tst_MeetingProcessor.moc"
