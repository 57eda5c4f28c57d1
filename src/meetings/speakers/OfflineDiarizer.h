#pragma once

#include "audio/PCM16WAVFile.h"
#include "core/Result.h"
#include "core/SerialExecutor.h"
#include "speech/adapter/Diarizer.h"
#include "speech/adapter/SpeechModelAdapter.h"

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

    // Synchronous forms, run on the caller's thread; for the workers and for tests. Thread-safe.
    Result<TrackDiarization, Failure> diarizeNow(const TrackDiarizationInput &input, const Progress &progress = {});
    void releaseModelsNow();
    int preparedCount() const;

    static constexpr int kWorkers = 2; // a meeting's tracks

private:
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
};

} // namespace qh
