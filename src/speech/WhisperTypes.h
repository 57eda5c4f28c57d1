#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// 16 kHz mono float samples in [-1, 1], held once and shared by the gate, the quality measure
// and inference.
using SampleBuffer = std::shared_ptr<const std::vector<float>>;

inline SampleBuffer makeSampleBuffer(std::vector<float> samples)
{
    return std::make_shared<const std::vector<float>>(std::move(samples));
}

// A map from a whisper.cpp language code to its probability.
using LanguageProbabilities = QMap<QString, float>;

struct WhisperDecodingOptions {
    float temperature = 0.0f;
    // 0: chosen for each run by ThreadBudget (the free processors, the model's size).
    int64_t threadCount = 1;
    bool noContext = true;
    bool singleSegment = false;
    std::optional<QString> vadModelPath;
    int64_t vadSpeechPadMs = 30;
    bool tokenTimestamps = false;
    bool suppressNonSpeechTokens = false;
    // Absent: whisper.cpp's own defaults. Set only where the decoder must be bounded (tests and
    // benchmarks on generated models with random weights, which fail every temperature).
    std::optional<float> temperatureIncrement;
    std::optional<int> maxTokens;

    bool operator==(const WhisperDecodingOptions &) const = default;

    // The options of dictation, computed once: temperature 0, no context, threads chosen per
    // run, speech padding 30 ms, everything else off. QUILLHAVEN_WHISPER_THREADS fixes the
    // thread count; QUILLHAVEN_WHISPER_MAX_TOKENS (one segment of at most that many tokens per
    // window) and QUILLHAVEN_WHISPER_TEMPERATURE_INC bound the decoder (benchmarks on generated
    // models).
    static const WhisperDecodingOptions &defaults();
    // The fixed count of a build without the thread budget: processorCount - 2, 1…8.
    static int64_t defaultThreadCount(int64_t processorCount);
};

// The abort of one whisper.cpp run: set from any thread, read by whisper.cpp's abort callback
// on its compute threads. Shared between the canceller and the run.
class WhisperAbortFlag {
public:
    void abort() { m_aborted.store(true, std::memory_order_release); }
    bool isAborted() const { return m_aborted.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_aborted{false};
};
using WhisperAbortFlagPtr = std::shared_ptr<WhisperAbortFlag>;

struct WhisperTimedToken {
    QByteArray bytes; // raw, may be part of a multi-byte UTF-8 character
    double start = 0; // seconds from the start of the block
    double end = 0;
    float probability = 0;
    float logProbability = 0;
    bool operator==(const WhisperTimedToken &) const = default;
};

struct WhisperTextSegment {
    double start = 0;
    double end = 0;
    float noSpeechProbability = 0;
    std::vector<WhisperTimedToken> tokens; // special tokens left out
    QString text;
    bool operator==(const WhisperTextSegment &) const = default;
};

struct WhisperRun {
    enum class Status { Succeeded, Aborted, Failed };
    Status status = Status::Failed;
    std::vector<WhisperTextSegment> segments;
    std::optional<QString> languageCode;
    // A run asked to hear its languages: their probabilities in its first 30 s, read off the
    // encoder pass the run made anyway; none otherwise, or when they could not be had.
    std::optional<LanguageProbabilities> heardLanguages;

    static const WhisperRun &failed();
    static const WhisperRun &aborted();
};

QString runStatusName(WhisperRun::Status status);

struct WhisperRunDiagnostics {
    int64_t segmentCount = 0;
    std::optional<QString> languageCode;
    bool operator==(const WhisperRunDiagnostics &) const = default;
};

} // namespace qh
