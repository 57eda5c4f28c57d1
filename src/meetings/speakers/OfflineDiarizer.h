#pragma once

#include "audio/PCM16WAVFile.h"
#include "core/Result.h"
#include "core/SerialExecutor.h"
#include "speech/adapter/Diarizer.h"
#include "speech/adapter/SpeechModelAdapter.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qh {

// One recorded track handed to the diarizer: its WAV segment files in recording order.
struct TrackDiarizationInput {
    struct Part {
        QString wavPath;
        std::vector<std::pair<int64_t, int64_t>> silencedRanges; // half-open sample ranges heard as silence
    };
    std::vector<Part> parts;
    std::optional<int> maxSpeakers;
};

struct TrackDiarization {
    struct Turn {
        QString label;
        double start = 0; // seconds from the first sample of the parts placed end to end
        double end = 0;
        bool operator==(const Turn &) const = default;
    };
    std::vector<Turn> turns;
    QMap<QString, std::vector<float>> centroids;
};

// One WAV part as a sample source: positional reads of only the samples asked for, with its
// silenced ranges read as zeros. Holds the file open for its life.
class TrackAudioSource final : public QuillSampleSource {
public:
    static Result<std::unique_ptr<TrackAudioSource>, PCM16WAVFile::ReadError>
    open(const QString &path, std::vector<std::pair<int64_t, int64_t>> silencedRanges = {});
    ~TrackAudioSource() override;

    int64_t sampleCount() const override { return m_sampleCount; }
    Status readSamples(float *into, int64_t startingAt, int64_t count) const override;
    Result<void, PCM16WAVFile::ReadError> read(float *into, int64_t startingAt, int64_t count) const;

private:
    TrackAudioSource() = default;
    int m_descriptor = -1;
    int64_t m_sampleCount = 0;
    int64_t m_dataOffset = 0;
    std::vector<std::pair<int64_t, int64_t>> m_silenced;
};

// The parts of a track one after the other; parts without samples are left out.
class ConcatenatedTrackSource final : public QuillSampleSource {
public:
    explicit ConcatenatedTrackSource(std::vector<std::unique_ptr<TrackAudioSource>> parts);

    int64_t sampleCount() const override { return m_sampleCount; }
    Status readSamples(float *into, int64_t startingAt, int64_t count) const override;

private:
    std::vector<std::unique_ptr<TrackAudioSource>> m_parts;
    std::vector<int64_t> m_offsets;
    int64_t m_sampleCount = 0;
};

// Diarizes recorded tracks for meeting processing, each request on the least busy of two workers
// of its own, so that a meeting's two tracks are diarized at once. The prepared diarizer of the
// default options is kept for the tracks of one meeting (the requests in flight share it) and
// released afterwards; a request with its own speaker bound gets a diarizer of its own.
class OfflineDiarizer {
public:
    struct Failure {
        enum class Kind { File, NotPrepared, ModelMissing, ReadFailed };
        Kind kind = Kind::ReadFailed;
        PCM16WAVFile::ReadError fileError;
        QString description() const;
    };
    using Progress = std::function<void(double)>;

    OfflineDiarizer(QString modelsDirectory, Diarizer::Options options, Diarizer::MakeVAD makeVAD = {});
    ~OfflineDiarizer();

    QCoro::Task<Result<TrackDiarization, Failure>> diarize(TrackDiarizationInput input, Progress progress = {});
    QCoro::Task<void> releaseModels();

    // Analyses a recording's tracks while they are recorded: each track's parts
    // ("<track>-NNNN.wav" in the folder, in name order) are read as they grow, `lag` seconds
    // behind the newest part's end (a dictation's mask may still zero what came last), every
    // `interval` seconds. A later diarize() of those parts then has only the rest to read and the
    // clustering to do. What it analysed is a cache, never the source: diarize() takes it only
    // when the parts begin with the very samples it read (read again and compared) and
    // otherwise diarizes the track whole; a process that ends loses it. It goes when its track
    // is diarized, when its folder or a part it read is gone, or with stopFollowing().
    void follow(const QString &folder, double interval = 5.0, double lag = 3.0);
    void stopFollowing(const QString &folder);
    // Reads now what the folder's tracks hold (a followed folder), as one interval's turn does.
    QCoro::Task<void> catchUp(QString folder);
    // The samples read ahead of each followed track of the folder, by its name ("microphone").
    QMap<QString, int64_t> followedSamples(const QString &folder) const;
    bool isFollowing(const QString &folder) const;
    // How many tracks diarize() finished from what was read ahead.
    int followedTaken() const { return m_followedTaken.load(); }

    // Synchronous forms, run on the caller's thread; for the workers and for tests. Thread-safe.
    Result<TrackDiarization, Failure> diarizeNow(const TrackDiarizationInput &input, const Progress &progress = {});
    void releaseModelsNow();
    int preparedCount() const;

    static constexpr int kWorkers = 2; // a meeting's tracks

private:
    struct TrackFollow;
    struct FolderFollow;
    // One turn of a followed track: what its parts hold now, `lag` samples short of the newest's end.
    static void readAhead(TrackFollow &follow, int64_t lag);
    void pollFolder(const QString &folder);
    // The followed analysis of these parts carried to their end, if it read what they hold.
    std::optional<Diarizer::Output> fromFollowed(const TrackDiarizationInput &input, const Diarizer::Options &options);

    // The diarizer for `options`, prepared: the kept one for the default options.
    Result<std::shared_ptr<Diarizer>, Failure> preparedDiarizer(const Diarizer::Options &options);

    QString m_modelsDirectory;
    Diarizer::Options m_options;
    Diarizer::MakeVAD m_makeVAD;
    mutable std::mutex m_mutex; // the kept diarizer and the count, shared by the workers
    std::shared_ptr<Diarizer> m_diarizer;
    int m_prepareCount = 0;
    std::array<std::atomic<int>, kWorkers> m_queued{}; // requests posted to each worker, not finished
    std::array<std::unique_ptr<SerialExecutor>, kWorkers> m_workers;
    QHash<QString, std::shared_ptr<FolderFollow>> m_follows; // by folder, under m_mutex
    std::atomic<int> m_followedTaken{0};
};

} // namespace qh
