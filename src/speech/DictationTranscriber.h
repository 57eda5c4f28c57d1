#pragma once

#include "speech/ChunkPlanner.h"
#include "speech/ChunkedTranscript.h"
#include "speech/DictationAudioSource.h"
#include "speech/DictationLanguagePlan.h"
#include "speech/LocalTranscriptionService.h"
#include "speech/SileroSpeechRule.h"

#include "audio/AudioQuality.h"
#include "audio/StreamingVAD.h"
#include "core/Clock.h"
#include "core/Result.h"

#include <QFuture>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

struct DictationTranscriberReport {
    // Draft: no chunk was cut, and the pass over the whole recording had been made before the
    // release, over all of its speech.
    enum class Finish { Whole, Tail, Nothing, Draft };
    Finish finish = Finish::Whole;
    std::optional<QString> fallbackReason;
    int64_t chunks = 0;
    double committedSeconds = 0;
    double tailSeconds = 0;
    int64_t passes = 0;
    int64_t languagePasses = 0;
    double computeMsWhileRecording = 0;
    double computeMsAfterRelease = 0;
    std::optional<SpeechSummary> speech;
    // Draft passes made (see DictationTranscriber) and whether the release took one's result.
    int64_t draftPasses = 0;
    bool draftUsed = false;
    bool operator==(const DictationTranscriberReport &) const = default;

    static QString finishRawValue(Finish finish); // "whole", "tail", "nothing", "draft"
    static std::optional<Finish> finishFromRawValue(const QString &raw);
};

struct DictationTranscriberResult {
    enum class Kind { Chunked, WholeRecording };
    Kind kind = Kind::WholeRecording;
    ASRTranscription transcription;   // Chunked
    DictationLanguageOutcome outcome; // Chunked
    WholeRecordingLanguage language;  // WholeRecording: the state to transcribe the whole file with
    // WholeRecording: the samples read while recording, with the gate's decision and the quality
    // measured from them; none when they are not the whole recording.
    std::optional<PreparedRecording> prepared;
    // WholeRecording: the plan's foreign-language check was not made while recording (no chunk
    // ran over the start), so the pass over the whole recording is to make it.
    bool foreignCheckDue = false;
    DictationTranscriberReport report;
};

// Transcribes a dictation in chunks while it is recorded: polls the growing file, runs voice
// activity over new samples, cuts chunks at pauses once the language is settled, and runs them
// with context windows on the engine's loaded model. Any failure only sets the chunks aside;
// the caller then transcribes the whole recording.
// Drafts: each time the detector closes a stretch of speech (once the language is settled), the
// pass the release would make next is made over what was said so far: the whole recording's run
// while no chunk is cut, else the tail after the last chunk with its context. At the release
// that draft stands for the last pass when no speech followed it, so the release waits for no
// recognition; otherwise it is dropped and the release makes its own. One draft runs at a time
// and a newer stretch replaces one still waiting. whisper.cpp's encoder
// always works on a 30 s window, so a pass over the last stretch alone would cost what the
// whole recording's does: recognising each stretch apart would only change the words.
// The foreign-language check has no pass of its own: it is heard on the encoder pass of the
// first chunk, or left to the pass over the whole recording (foreignCheckDue). A pass of its own
// costs a full 30 s encoder window, as much as the recognition of a short dictation, and a key
// released while it ran waited for all of it.
// Thread and ownership: its state lives on the main thread (coroutines interleave at their
// awaits, as an actor's would); file reads and voice activity run on its own SerialExecutor.
// Held by shared_ptr: the poll loop holds it weakly, the running job strongly.
class DictationTranscriber : public std::enable_shared_from_this<DictationTranscriber> {
public:
    struct Setup {
        QUuid operationID;
        DictationLanguagePlan language;
        ChunkingPolicy chunking;
        Duration pollInterval = std::chrono::milliseconds(100);
    };

    struct Job {
        enum class Kind { EarlyLanguage, Chunk, FirstWindowLanguage, Draft };
        Kind kind = Kind::Chunk;
        SampleRange range;
        double speechSeconds = 0;
    };

    using MakeVAD = std::function<std::unique_ptr<StreamingVAD>()>;

    // `engine` must outlive the transcriber. `modelReady` resolves to whether the model loaded.
    static std::shared_ptr<DictationTranscriber> create(Setup setup, DictationASREngine *engine,
                                                        std::shared_ptr<DictationAudioSource> source, MakeVAD makeVAD,
                                                        std::optional<QFuture<bool>> modelReady,
                                                        DictationAbortPtr abort, Clock *clock = nullptr);
    ~DictationTranscriber();
    DictationTranscriber(const DictationTranscriber &) = delete;
    DictationTranscriber &operator=(const DictationTranscriber &) = delete;

    void start();
    void cancel();
    // Blocks until the file reads and voice-activity analyses queued so far have run: at the end
    // of the process the detector's model must not be in use.
    void waitForIdle();
    QCoro::Task<Result<DictationTranscriberResult, LocalTranscriptionError>> finish(int64_t endSample);

    // For tests and diagnostics.
    const std::optional<QString> &failure() const;
    const DictationTranscriberReport &report() const;
    const WholeRecordingLanguage &language() const;
    const ChunkedTranscript &transcript() const;
    bool isLanguageLocked() const;
    int64_t readSamples() const;
    // The stretch of the last draft that ran; none before one.
    std::optional<SampleRange> draftStretch() const;

    static uint64_t windowHash(const std::vector<float> &samples);

private:
    DictationTranscriber();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
