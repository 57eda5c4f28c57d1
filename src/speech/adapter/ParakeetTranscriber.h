#pragma once

#include "speech/adapter/SpeechModelAdapter.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace qh {

// The transducer recogniser of meetings on the installed transcription pack. Thread and
// ownership: the Parakeet context is loaded, used and freed only on its own SerialExecutor.
class ParakeetTranscriber {
public:
    // The model file the transcription pack installs (resources/models/MeetingModels.json):
    // TDT 0.6B, model version 3, with 16-bit weights.
    static inline const QString modelFileName = QStringLiteral("ggml-parakeet-tdt-0.6b-v3-f16.bin");

    struct Token {
        QString text;
        double start = 0; // seconds from the first sample of the buffer
        double end = 0;
        float confidence = 0;
        bool operator==(const Token &) const = default;
    };
    struct Output {
        QString text;
        float confidence = 0; // the mean of the token probabilities
        std::vector<Token> tokens;
    };
    enum class Error { NotPrepared, ModelMissing, LoadFailed, TranscriptionFailed };

    // `threadCount` 0: chosen for each run by ThreadBudget (the free processors, the model's size).
    explicit ParakeetTranscriber(QString modelsDirectory, int threadCount = 0);
    ~ParakeetTranscriber();
    ParakeetTranscriber(const ParakeetTranscriber &) = delete;
    ParakeetTranscriber &operator=(const ParakeetTranscriber &) = delete;

    QCoro::Task<Result<void, Error>> prepare();
    QCoro::Task<Result<Output, Error>> transcribe(std::vector<float> samples);
    QCoro::Task<void> release();
    bool isPrepared() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
