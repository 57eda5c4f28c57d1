// Processing a stopped meeting: a generated two-track meeting (turns of jfk.wav on the
// microphone and a lower voice on the system track, with pauses, in 10-minute parts), the
// Whisper meeting engine on the generated tiny-size model with bounded decoding. Two runs:
// without live results (the processor transcribes every speech segment itself) and live-
// transcribed (the segment records are already there: timeline, echo, diarization of both
// tracks, assembly, store and compression). Baseline: bare whisper_full (the context's run, with
// the engine's decoding options and the meeting's language) over the speech segments the processor
// cut, read from the same recorded files, in the same run; and the same calls with the meeting's
// default language, "auto" ("baseline_auto_ms": whisper_full detects each segment's language
// before decoding, as the engine must). Also reported: the engine's own call
// (language detection and decoding) over those segments, and the same engine over whole speech
// turns ("turns_ms", the figure this file measured against before). Reported: each run's
// milliseconds and its ratio to the baseline, the time of each stage (from its start to the next
// one's), the compression's own time ("…_compression_ms": it runs beside the stages before its
// own, whose stage then only waits for it and removes the tracks), the number of segments and
// the process's peak memory: "peak_rss_mb" over the whole run, "without_live_peak_rss_mb" and
// "live_peak_rss_mb" from each processing's start to its end.
// Word error against what jfk.wav says, over both tracks: "word_error_without_live" of the
// records the processor wrote, "word_error_segments" of the engine over each segment alone (how
// the processor transcribed before it joined neighbouring segments into windows of up to 30 s)
// and "word_error_turns" of the whole turns. "without_live_cpu_ratio" is the ratio of the
// processor times of the same two runs (steadier than wall time on a shared machine) and
// "without_live_engine_calls" the recognition runs the processor made for its "segments". A random-weight model gets nearly every word wrong
// either way; QUILLHAVEN_BENCH_WHISPER_MODEL names a real whisper.cpp model file to compare them
// with (the generated tiny-size model otherwise).
// QUILLHAVEN_BENCH_MEETING_MINUTES sets the meeting's length (default 60).
// "without_live_calls_two_at_once" counts the calls made two at a time (most_at_once:2).
// QUILLHAVEN_BENCH_BASELINE_ONLY=1 leaves out the references beside the baseline (the "auto"
// baseline, the engine over the segments, the turns and their word errors): a long meeting's
// run then takes about half the time.
// The live-transcribed meeting's compression followed its recording, as the application's
// compressor follows one: "live_compression_followed_chunks" were encoded before the stop (all
// but the last 8 s and the chunk they fall in), and "live_compression_kept_followed" is 1 when
// the stop kept them (0: it compressed whole).
// Run: scripts/build bench_meetings_processing && taskset -c 0-4 build/bench/meetings/bench_meetings_processing

#include "../speech/SpeechBenchSupport.h"
#include "../support/BusyMachine.h"
#include "../../tests/meetings/processing/ProcessingFixture.h"
#include "core/StoredJson.h"

#include "audio/PCM16WAVFile.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/MeetingProcessingJournal.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/processing/MeetingSegmentList.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/processing/MeetingTranscriptAssembler.h"
#include "meetings/speakers/OfflineDiarizer.h"
#include "meetings/store/MeetingStore.h"
#include "speech/WhisperContext.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <ctime>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kPartSeconds = 600;
constexpr int kCycleSeconds = 30; // microphone turn at 0 s, system turn at 15 s
constexpr uint64_t kBase = 20'000'000'000'000ULL;

struct Voices {
    std::vector<float> microphone, system; // one turn each, 11 s
};

Voices voices()
{
    const QString path = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
    const auto header = PCM16WAVFile::readHeader(path);
    std::vector<float> speech = *PCM16WAVFile::readSamples(path, 0, header->sampleCount);
    speech.resize(size_t(11 * kRate), 0.0f);
    Voices v;
    v.microphone = speech;
    // Played slower: another voice to the diarizer.
    for (double at = 0; v.system.size() < speech.size() && at + 1 < double(speech.size()); at += 0.8) {
        const size_t i = size_t(at);
        const double frac = at - double(i);
        v.system.push_back(float(speech[i] * (1 - frac) + speech[i + 1] * frac));
    }
    v.system.resize(speech.size(), 0.0f);
    return v;
}

// What jfk.wav says, each turn of either track.
const QString kTurnText = QStringLiteral("and so my fellow americans ask not what your country can do for you ask what you can do for your country");

QStringList words(const QString &text)
{
    static const QRegularExpression nonWord(QStringLiteral("[^a-z0-9' ]"));
    return text.toLower().replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(nonWord).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Word-level edit distance.
int editDistance(const QStringList &reference, const QStringList &hypothesis)
{
    std::vector<int> row(size_t(hypothesis.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row.back();
}

// Word error of each track's texts (in time order) against `turns` turns of jfk.wav per track.
double wordError(const std::map<MeetingTrack, QStringList> &texts, int turns)
{
    QStringList reference;
    for (int t = 0; t < turns; ++t)
        reference += words(kTurnText);
    int errors = 0;
    for (const MeetingTrack track : {MeetingTrack::Microphone, MeetingTrack::System}) {
        const auto it = texts.find(track);
        errors += editDistance(reference, it == texts.end() ? QStringList() : words(it->second.join(QLatin1Char(' '))));
    }
    return reference.isEmpty() ? 0 : double(errors) / double(2 * reference.size());
}

std::string modelPath()
{
    const QString chosen = qEnvironmentVariable("QUILLHAVEN_BENCH_WHISPER_MODEL");
    return chosen.isEmpty() ? bench::tinyModelPath() : chosen.toStdString();
}

bool baselineOnly() { return qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_BASELINE_ONLY") != 0; }

int meetingMinutes()
{
    const int minutes = qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_MEETING_MINUTES");
    return minutes > 0 ? minutes : 60;
}

// Writes the meeting's parts and capture journal into a new meeting of `store`.
QUuid writeMeeting(MeetingStore &store, const Voices &v, int minutes)
{
    const QUuid id = QUuid::createUuid();
    if (!store.sync([&](MeetingStore &s) { return s.createMeeting(id, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), std::nullopt); }))
        return {};
    const QString folder = store.meetingFolder(id);
    const int seconds = minutes * 60;
    std::vector<MeetingCaptureJournal::Segment> segments;
    for (int part = 0; part * kPartSeconds < seconds; ++part) {
        const int length = std::min(kPartSeconds, seconds - part * kPartSeconds);
        std::vector<float> microphone(size_t(length) * kRate, 0.0f), system(size_t(length) * kRate, 0.0f);
        for (int t = 0; t + 26 <= length; t += kCycleSeconds) {
            std::copy(v.microphone.begin(), v.microphone.end(), microphone.begin() + size_t(t) * kRate);
            std::copy(v.system.begin(), v.system.end(), system.begin() + size_t(t + 15) * kRate);
        }
        const QString number = QStringLiteral("%1").arg(part, 4, 10, QLatin1Char('0'));
        const uint64_t start = kBase + uint64_t(part) * kPartSeconds * 1'000'000'000ULL;
        writeWav(QDir(folder).filePath(QStringLiteral("microphone-%1.wav").arg(number)), microphone);
        writeWav(QDir(folder).filePath(QStringLiteral("system-%1.wav").arg(number)), system);
        writeTiming(QDir(folder).filePath(QStringLiteral("microphone-%1.timing").arg(number)), {{0, start}});
        segments.push_back(journalSegment(MeetingTrack::Microphone, part, int64_t(length) * kRate, start));
        segments.push_back(journalSegment(MeetingTrack::System, part, int64_t(length) * kRate, start));
    }
    auto journal = captureJournal(std::move(segments));
    journal.stoppedAt = journal.startedAt.addSecs(seconds);
    (void)journal.save(folder);
    return id;
}

QString voicesFolder(const QString &root)
{
    const QString folder = root + QStringLiteral("/voices");
    QDir().mkpath(folder + QLatin1Char('/') + Diarizer::modelFolderName);
    QFile marker(folder + QLatin1Char('/') + Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision"));
    if (marker.open(QIODevice::WriteOnly))
        marker.write("r1");
    return folder;
}

// The process's peak resident size since the last `resetPeakRss` (VmHWM), in MB.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Starts the peak over from the present resident size, so that a stage's own peak can be read;
// the run's peak so far is folded into `runPeak` first.
void resetPeakRss(double &runPeak)
{
    runPeak = std::max(runPeak, peakRssMb());
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The process's processor time in milliseconds (whisper.cpp's threads are the process's): on a
// machine shared with other work the wall times of the two sides of a ratio may see different
// loads, their processor times much less so.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The calling thread's processor time in milliseconds: a main thread that waits asleep takes
// next to none of it, one that spins as much as the wait's wall time.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The processor's engine, counting its calls: each is one recognition run (one encoder pass for
// a window of up to 30 s, as for one segment).
// `mostAtOnce` caps the calls it lets the processor make at once (1: one at a time, as before
// the processor measured which is faster); `callsTwoAtOnce` counts those made while two went.
class CountingEngine final : public MeetingASREngine {
public:
    CountingEngine(std::shared_ptr<MeetingASREngine> engine, int mostAtOnce) : m_engine(std::move(engine)), m_most(mostAtOnce) {}
    int calls = 0;
    int callsTwoAtOnce = 0;
    QString identifier() const override { return m_engine->identifier(); }
    bool joinsSpeech(const MeetingLanguagePolicy &policy) const override { return m_engine->joinsSpeech(policy); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy, double speechSeconds,
                                                      WhisperAbortFlagPtr abort) override
    {
        ++calls;
        callsTwoAtOnce += m_runs > 1 ? 1 : 0;
        return m_engine->transcribe(std::move(samples), std::move(policy), speechSeconds, std::move(abort));
    }
    QCoro::Task<Result<std::vector<MeetingSegmentASR>>> transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                         MeetingLanguagePolicy policy, double speechSeconds,
                                                                         WhisperAbortFlagPtr abort) override
    {
        ++calls;
        callsTwoAtOnce += m_runs > 1 ? 1 : 0;
        return m_engine->transcribeWindow(std::move(window), std::move(samples), std::move(policy), speechSeconds, std::move(abort));
    }
    int maxConcurrentRuns() const override { return std::min(m_most, m_engine->maxConcurrentRuns()); }
    void setConcurrentRuns(int runs) override
    {
        m_runs = runs;
        m_engine->setConcurrentRuns(runs);
    }

private:
    std::shared_ptr<MeetingASREngine> m_engine;
    int m_most = 2;
    int m_runs = 1;
};

// Processes `id` and answers its milliseconds; each stage's milliseconds go into `stages`.
double process(MeetingProcessor &processor, const QUuid &id, std::map<QString, double> &stages)
{
    QElapsedTimer total, stage;
    QString current;
    QEventLoop loop;
    auto started = QObject::connect(&processor, &MeetingProcessor::stageStarted, [&](const QUuid &, const QString &name) {
        if (!current.isEmpty())
            stages[current] += double(stage.nsecsElapsed()) / 1e6;
        current = name;
        stage.start();
    });
    auto finished = QObject::connect(&processor, &MeetingProcessor::meetingFinished, [&](const QUuid &) { loop.quit(); });
    total.start();
    processor.enqueue(id);
    loop.exec();
    if (!current.isEmpty())
        stages[current] += double(stage.nsecsElapsed()) / 1e6;
    QObject::disconnect(started);
    QObject::disconnect(finished);
    return double(total.nsecsElapsed()) / 1e6;
}

void BM_ProcessMeeting(benchmark::State &state)
{
    bench::quietEngineLogs();
    const int minutes = meetingMinutes();
    const std::string model = modelPath();
    WhisperDecodingOptions options = WhisperMeetingEngine::meetingOptions();
    options.temperatureIncrement = 0.0f;
    options.maxTokens = 8;
    auto context = std::make_shared<WhisperContext>(options);
    if (!bench::wait(context->load(QString::fromStdString(model)))) {
        state.SkipWithError("the model did not load");
        return;
    }
    auto engine = std::make_shared<WhisperMeetingEngine>(context, QStringLiteral("tiny"), options, false);
    const Voices v = voices();
    // loaded:1: stress-ng on every processor this benchmark may use, through the processing and
    // its baseline alike.
    bench::BusyMachine busy;
    if (state.range(1) != 0) {
        if (const QString error = busy.start(); !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }

    for (auto _ : state) {
        QTemporaryDir dir;
        ManualClock wall(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
        MeetingStore store(dir.filePath(QStringLiteral("Meetings")), wall);
        OfflineDiarizer diarizer(voicesFolder(dir.path()), Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                                 [] { return MeetingSegmentationPipeline::makeMeetingVAD(); });
        OfflineMeetingDiarizer diarizing(diarizer);
        MeetingProcessor::Dependencies deps;
        deps.store = &store;
        auto counting = std::make_shared<CountingEngine>(engine, int(state.range(0)));
        deps.makeEngine = [counting]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            co_return std::shared_ptr<MeetingASREngine>(counting);
        };
        deps.makeDiarizer = [&diarizing] { return &diarizing; };
        deps.makeVAD = [] { return MeetingSegmentationPipeline::makeMeetingVAD(); };
        deps.languages = [] { return QStringList{QStringLiteral("en")}; };
        deps.notesEnabled = [] { return false; };
        deps.wallClock = &wall;
        // The compression's own time: it runs beside the stages before its own. A meeting whose
        // recording was followed finishes what its follower encoded (as the application's
        // compressor hands the stop's journal to the one that followed the recording).
        double compressionMs = 0;
        std::unique_ptr<MeetingAudioCompressor::FollowedCompression> followed;
        QString followedFolder;
        bool keptFollowed = false;
        deps.compressAudio = [&](QString folder, MeetingCaptureJournal journal, CancellationToken stop)
            -> QCoro::Task<Result<double, MeetingProcessor::StageFailure>> {
            QElapsedTimer timer;
            timer.start();
            Result<double, MeetingProcessor::StageFailure> result = 0.0;
            if (followed && folder == followedFolder) {
                auto follower = std::shared_ptr(std::exchange(followed, nullptr));
                QFuture<Result<double, MeetingAudioCompressor::CompressionError>> finishing =
                    QtConcurrent::run([follower, folder, journal] { return follower->finish(MeetingTrackTimeline(journal, folder)); });
                auto finished = co_await finishing;
                keptFollowed = follower->keptFollowed();
                if (finished)
                    result = *finished;
                else
                    result = MeetingProcessor::StageFailure{MeetingProcessor::StageFailure::Kind::Other, QStringLiteral("CompressionError"),
                                                            MeetingAudioCompressor::errorCode(finished.error())};
            } else {
                auto compressing = MeetingProcessor::runAudioCompressor(folder, journal, stop);
                result = co_await std::move(compressing);
            }
            compressionMs += double(timer.nsecsElapsed()) / 1e6;
            co_return result;
        };
        MeetingProcessor processor(deps);

        // Without live results: the processor transcribes every speech segment.
        const QUuid full = writeMeeting(store, v, minutes);
        double runPeakMb = 0;
        resetPeakRss(runPeakMb);
        std::map<QString, double> fullStages;
        const double fullCpuStart = cpuMs();
        const double fullMs = process(processor, full, fullStages);
        const double fullCpu = cpuMs() - fullCpuStart;
        const double fullPeakMb = peakRssMb();
        const int fullCalls = counting->calls;
        const int fullCallsTwoAtOnce = counting->callsTwoAtOnce;
        engine->setConcurrentRuns(1); // the references below run one at a time
        const double fullCompressionMs = std::exchange(compressionMs, 0.0);

        // Live-transcribed: the same meeting with its segment records already written.
        const QUuid live = writeMeeting(store, v, minutes);
        QFile::copy(QDir(store.meetingFolder(full)).filePath(QStringLiteral("segments.ndjson")),
                    QDir(store.meetingFolder(live)).filePath(QStringLiteral("segments.ndjson")));

        // Baseline: the processor's segments through bare whisper_full, read from the live
        // meeting's files (the same samples) before its processing removes them.
        const auto records = MeetingSegmentList::loadRecords(store.meetingFolder(live));
        const QString liveFolder = store.meetingFolder(live);
        // In time order on each track, for the word error of the texts.
        auto byTime = records;
        std::stable_sort(byTime.begin(), byTime.end(), [](const auto &a, const auto &b) {
            return std::pair(a.job.captureSegment, a.job.speech.start) < std::pair(b.job.captureSegment, b.job.speech.start);
        });
        // Each segment's samples are read at its turn, outside the timed calls: held all at once
        // they would be some 7 MB a minute of meeting, the benchmark's own memory in the peak.
        struct SegmentAudio {
            QString path;
            int64_t start = 0, end = 0;
            MeetingTrack track = MeetingTrack::Microphone;
        };
        std::vector<SegmentAudio> segmentAudio;
        std::map<MeetingTrack, QStringList> processorTexts; // the processor's own
        for (const auto &record : byTime) {
            const QString path = MeetingTrackTimeline::wavPath(liveFolder, record.job.track, record.job.captureSegment);
            if (PCM16WAVFile::readHeader(path))
                segmentAudio.push_back({path, record.job.speech.start, record.job.speech.end, record.job.track});
            if (record.status == MeetingSegmentRecord::Status::Done && record.text)
                processorTexts[record.job.track] << *record.text;
        }
        const auto samplesOf = [](const SegmentAudio &segment) {
            return PCM16WAVFile::readSamples(segment.path, segment.start, segment.end).valueOr(std::vector<float>{});
        };
        // Runs `call` over every segment's samples; its wall and processor milliseconds.
        const auto overSegments = [&](const auto &call) {
            double wall = 0, cpu = 0;
            for (size_t i = 0; i < segmentAudio.size(); ++i) {
                std::vector<float> samples = samplesOf(segmentAudio[i]);
                QElapsedTimer timer;
                const double cpuFrom = cpuMs();
                timer.start();
                call(i, std::move(samples));
                wall += double(timer.nsecsElapsed()) / 1e6;
                cpu += cpuMs() - cpuFrom;
            }
            return std::pair(wall, cpu);
        };
        const auto [baselineMs, baselineCpu] = overSegments([&](size_t, std::vector<float> samples) {
            auto running = context->run(makeSampleBuffer(std::move(samples)), QStringLiteral("en"), options, nullptr);
            (void)bench::wait(std::move(running));
        });
        // The same with the meeting's default language, "auto": whisper_full finds each
        // segment's language itself before decoding, as the engine does before it decodes.
        const bool references = !baselineOnly();
        double baselineAutoMs = 0, engineMs = 0;
        std::map<MeetingTrack, QStringList> segmentTexts;
        if (references) {
            baselineAutoMs = overSegments([&](size_t, std::vector<float> samples) {
                auto running = context->run(makeSampleBuffer(std::move(samples)), std::nullopt, options, nullptr);
                (void)bench::wait(std::move(running));
            }).first;
            // The engine's own call over the same segments: language detection and decoding.
            engineMs = overSegments([&](size_t i, std::vector<float> samples) {
                const double seconds = double(samples.size()) / kRate;
                auto running = engine->transcribe(std::move(samples), MeetingLanguagePolicy(QStringList{QStringLiteral("en")}), seconds, nullptr);
                auto result = bench::wait(std::move(running));
                if (result)
                    segmentTexts[segmentAudio[i].track] << result->text;
            }).first;
        }

        // Its tracks were followed while it was recorded, as the application does: what the
        // diarizer had not read at the stop is at most one interval and its lag (5 s and 3 s).
        diarizer.follow(liveFolder, 3600, 8.0);
        QCoro::waitFor(diarizer.catchUp(liveFolder));
        const auto readAhead = diarizer.followedSamples(liveFolder);
        // So was its compression, leaving the stop the same 8 s and the chunk they fall in.
        followed = std::make_unique<MeetingAudioCompressor::FollowedCompression>(liveFolder);
        followedFolder = liveFolder;
        followed->advance(8.0);
        const auto followedChunks = double(followed->encodedChunks());

        MeetingProcessingJournal journal;
        journal.stage = MeetingProcessingJournal::Stage::Assembling;
        journal.updatedAt = wall.wallNow();
        (void)store.sync([&](MeetingStore &s) { return s.writeFile(journal.toJson(), MeetingProcessingJournal::fileName, live); });
        std::map<QString, double> liveStages;
        resetPeakRss(runPeakMb);
        const double liveMs = process(processor, live, liveStages);
        const double livePeakMb = peakRssMb();
        const double liveCompressionMs = std::exchange(compressionMs, 0.0);

        // The engine over whole speech turns, as this file measured before.
        QElapsedTimer turnsTimer;
        turnsTimer.start();
        int count = 0;
        std::map<MeetingTrack, QStringList> turnTexts;
        for (int t = 0; t + 26 <= minutes * 60; t += kCycleSeconds) {
            if (t % kPartSeconds + 26 > kPartSeconds)
                continue;
            count += 2; // a turn on each track
            if (!references)
                continue;
            for (const MeetingTrack track : {MeetingTrack::Microphone, MeetingTrack::System}) {
                const auto &turn = track == MeetingTrack::Microphone ? v.microphone : v.system;
                auto running = engine->transcribe(turn, MeetingLanguagePolicy(QStringList{QStringLiteral("en")}), 11.0, nullptr);
                auto result = bench::wait(std::move(running));
                if (result)
                    turnTexts[track] << result->text;
            }
        }
        const double turnsMs = double(turnsTimer.nsecsElapsed()) / 1e6;

        state.counters["minutes"] = minutes;
        state.counters["turns"] = count;
        state.counters["turns_ms"] = turnsMs;
        state.counters["segments"] = double(segmentAudio.size());
        state.counters["engine_segments_ms"] = engineMs;
        state.counters["baseline_ms"] = baselineMs;
        state.counters["without_live_ms"] = fullMs;
        state.counters["without_live_ratio"] = fullMs / baselineMs;
        state.counters["without_live_cpu_ratio"] = fullCpu / baselineCpu;
        state.counters["without_live_engine_calls"] = fullCalls;
        state.counters["without_live_calls_two_at_once"] = fullCallsTwoAtOnce;
        state.counters["baseline_auto_ms"] = baselineAutoMs;
        state.counters["without_live_ratio_auto"] = fullMs / baselineAutoMs;
        state.counters["live_ms"] = liveMs;
        state.counters["live_ratio"] = liveMs / baselineMs;
        state.counters["without_live_compression_ms"] = fullCompressionMs;
        state.counters["live_compression_ms"] = liveCompressionMs;
        state.counters["live_compression_followed_chunks"] = followedChunks;
        state.counters["live_compression_kept_followed"] = keptFollowed ? 1 : 0;
        state.counters["live_read_ahead_s"] = double(readAhead.value(QStringLiteral("microphone")) + readAhead.value(QStringLiteral("system"))) / kRate;
        state.counters["live_tracks_from_read_ahead"] = diarizer.followedTaken();
        for (const auto &[name, ms] : fullStages)
            state.counters["without_live_" + name.toStdString() + "_ms"] = ms;
        for (const auto &[name, ms] : liveStages)
            state.counters["live_" + name.toStdString() + "_ms"] = ms;
        state.counters["word_error_without_live"] = wordError(processorTexts, count / 2);
        if (references) {
            state.counters["word_error_segments"] = wordError(segmentTexts, count / 2);
            state.counters["word_error_turns"] = wordError(turnTexts, count / 2);
        }
        state.counters["peak_rss_mb"] = std::max(runPeakMb, peakRssMb());
        state.counters["without_live_peak_rss_mb"] = fullPeakMb;
        state.counters["live_peak_rss_mb"] = livePeakMb;
    }
}

// The engine's windows one at a time on every thread the budget gives against two at a time on a
// share each (the context's two states), in turns under the same load: eight windows of 30 s of
// the meeting's speech (jfk.wav's turn with pauses), `rounds` rounds of both (QUILLHAVEN_BENCH_ROUNDS,
// default 3). Counters: one_ms and two_ms (medians of the rounds' times for the eight windows),
// two_over_one (the median of the rounds' ratios: below 1, two at a time is faster),
// main_thread_cpu_share (the waiting main thread's processor time over the rounds' wall time:
// near 0 when it sleeps, near 1 when it spins beside the runs).
void BM_WindowsOneOrTwoAtOnce(benchmark::State &state)
{
    bench::quietEngineLogs();
    WhisperDecodingOptions options = WhisperMeetingEngine::meetingOptions();
    options.temperatureIncrement = 0.0f;
    options.maxTokens = 8;
    auto context = std::make_shared<WhisperContext>(options);
    if (!bench::wait(context->load(QString::fromStdString(modelPath())))) {
        state.SkipWithError("the model did not load");
        return;
    }
    const Voices v = voices();
    std::vector<float> window(size_t(30 * kRate), 0.0f);
    for (size_t at = 0; at + v.microphone.size() <= window.size(); at += v.microphone.size() + size_t(4 * kRate))
        std::copy(v.microphone.begin(), v.microphone.end(), window.begin() + std::ptrdiff_t(at));
    const SampleBuffer samples = makeSampleBuffer(std::move(window));
    constexpr int kWindows = 8;
    const int rounds = qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_ROUNDS") : 3;
    double mainCpuMs = 0, wallMs = 0;
    const auto timed = [&](int atOnce) {
        context->setConcurrentRuns(atOnce);
        QElapsedTimer clock;
        clock.start();
        const double cpuFrom = threadCpuMs();
        for (int done = 0; done < kWindows; done += atOnce) {
            // The loop sleeps until the last run's answer arrives: processEvents with a time
            // limit returns at once when nothing is pending, and its spinning would take a
            // processor from the runs it measures.
            QEventLoop loop;
            int left = atOnce;
            for (int i = 0; i < atOnce; ++i) {
                [](QCoro::Task<WhisperRun> t, int *pending, QEventLoop *done) -> QCoro::Task<void> {
                    (void)co_await std::move(t);
                    if (--*pending == 0)
                        done->quit();
                }(context->run(samples, QStringLiteral("en"), std::nullopt, nullptr), &left, &loop);
            }
            if (left > 0)
                loop.exec();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        mainCpuMs += threadCpuMs() - cpuFrom;
        wallMs += ms;
        return ms;
    };
    std::vector<double> one, two, ratio;
    for (auto _ : state) {
        (void)timed(2); // the second state made and warm
        for (int round = 0; round < rounds; ++round) {
            one.push_back(timed(1));
            two.push_back(timed(2));
            ratio.push_back(two.back() / one.back());
            std::fprintf(stderr, "round %d: one at a time %.0f ms, two at a time %.0f ms (%.3f), load %.1f\n", round + 1, one.back(),
                         two.back(), ratio.back(), [] {
                             double load = 0;
                             if (FILE *f = std::fopen("/proc/loadavg", "r")) {
                                 if (std::fscanf(f, "%lf", &load) != 1)
                                     load = 0;
                                 std::fclose(f);
                             }
                             return load;
                         }());
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["one_ms"] = median(one);
    state.counters["two_ms"] = median(two);
    state.counters["two_over_one"] = median(ratio);
    state.counters["main_thread_cpu_share"] = wallMs > 0 ? mainCpuMs / wallMs : 0.0;
}

BENCHMARK(BM_WindowsOneOrTwoAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// most_at_once:1 keeps the engine's calls one at a time (the processor before it measured
// whether two at once are faster); 2 lets it choose, as the application does. loaded:1 runs
// beside stress-ng on every allowed processor.
BENCHMARK(BM_ProcessMeeting)
    ->ArgNames({"most_at_once", "loaded"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
