#pragma once

#include "core/Result.h"
#include "meetings/capture/live/MeetingLanguagePolicy.h"
#include "meetings/capture/live/MeetingSegmentFilter.h"
#include "meetings/capture/live/MeetingSpeechWindow.h"
#include "speech/WhisperTypes.h"
#include "speech/adapter/ParakeetTranscriber.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class WhisperContextServing;
struct LocalTranscriptionError;

// The failure an engine reports when its abort flag stopped it; the queue tells interruptions
// from failures by this code.
Error meetingTranscriptionAborted();
bool isMeetingTranscriptionAborted(const Error &error);
// The failure of making a meeting's engine when neither the meeting transcription model nor a
// dictation model on disk can transcribe it: the transcription error for the model "meeting".
Error meetingModelUnavailable();
// The failure of loading the dictation model a meeting falls back to: the model's own load
// error, so that its code, its advice and the file it names reach the log unchanged.
Error meetingModelLoadFailed(const LocalTranscriptionError &error);
// What the meeting transcription model's own failure says.
Error parakeetMeetingError(ParakeetTranscriber::Error error);

// Turns the samples of one speech segment into a result. Engines are made once per queue with
// their model loaded and used for every segment; the model's own executor serialises the work.
class MeetingASREngine {
public:
    virtual ~MeetingASREngine() = default;
    virtual QString identifier() const = 0;
    virtual QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                              double speechSeconds, WhisperAbortFlagPtr abort) = 0;
    // Whether neighbouring segments under `policy` may be joined into one window: they cost less
    // joined (a model whose every pass encodes a fixed 30 s) and are heard in one language, as a
    // window is decoded in one.
    virtual bool joinsSpeech(const MeetingLanguagePolicy &) const { return false; }
    // One result per part of `window`, from its joined `samples`; `speechSeconds` is the speech
    // of all parts. Here each part is transcribed on its own; the first failure ends the window.
    virtual QCoro::Task<Result<std::vector<MeetingSegmentASR>>> transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                                 MeetingLanguagePolicy policy, double speechSeconds,
                                                                                 WhisperAbortFlagPtr abort);
    // Calls the engine can run at once, each on its share of the processors (1 here), and how
    // many its caller makes at once from now on.
    virtual int maxConcurrentRuns() const { return 1; }
    virtual void setConcurrentRuns(int) {}
};

// The transducer model: decodes any of its languages untold; the language of its text is
// guessed among the user's candidates.
class ParakeetMeetingEngine final : public MeetingASREngine {
public:
    explicit ParakeetMeetingEngine(std::shared_ptr<ParakeetTranscriber> transcriber);
    QString identifier() const override { return QStringLiteral("parakeet:tdt-0.6b-v3"); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                      double speechSeconds, WhisperAbortFlagPtr abort) override;

    static std::vector<MeetingWord> words(const std::vector<ParakeetTranscriber::Token> &tokens);
    // None without candidates, the only one with one; otherwise the text's language among them.
    static std::optional<QString> guessLanguage(const QString &text, const QStringList &candidates);

private:
    std::shared_ptr<ParakeetTranscriber> m_transcriber;
};

// A Whisper model: detects the language, lets the policy choose among the user's languages,
// then decodes in it.
class WhisperMeetingEngine final : public MeetingASREngine {
public:
    WhisperMeetingEngine(std::shared_ptr<WhisperContextServing> context, QString modelName, WhisperDecodingOptions options,
                         bool isEnglishOnly);
    QString identifier() const override { return QStringLiteral("whisper:") + m_modelName; }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy,
                                                      double speechSeconds, WhisperAbortFlagPtr abort) override;
    // Only an English-only model: a multilingual one detects each segment's language, and even
    // on a track of one language a guest's longer turn in another is heard as foreign; joined,
    // it would be decoded in the window's language.
    bool joinsSpeech(const MeetingLanguagePolicy &) const override { return m_isEnglishOnly; }
    // One run over the window, the policy choosing its language once for all its parts.
    QCoro::Task<Result<std::vector<MeetingSegmentASR>>> transcribeWindow(MeetingSpeechWindow window, std::vector<float> samples,
                                                                         MeetingLanguagePolicy policy, double speechSeconds,
                                                                         WhisperAbortFlagPtr abort) override;
    // Two at once on the context's two states over the one model.
    int maxConcurrentRuns() const override;
    void setConcurrentRuns(int runs) override;

    // The meeting decoding options. Threads are chosen for each run by the thread budget, as for
    // dictation: only the processors free now (affinity and cgroup quota counted), so that a
    // machine with one or two free ones is not left spinning at whisper.cpp's barriers.
    static WhisperDecodingOptions meetingOptions();
    // The language `policy` most likely chooses, decoded in before the segment's own detection
    // is known (a wrong guess costs one more encoder pass): the only candidate, else the one
    // heard most on the track (the first on ties), else without candidates the language chosen
    // last (`last`), else English.
    static QString expectedLanguage(const MeetingLanguagePolicy &policy, const QString &last);

private:
    struct Decoded {
        WhisperRun run;
        MeetingLanguagePolicy::Choice choice;
    };
    QCoro::Task<Decoded> decode(std::vector<float> samples, MeetingLanguagePolicy policy, double speechSeconds, WhisperAbortFlagPtr abort);
    static MeetingSegmentASR resultFrom(const std::vector<WhisperTextSegment> &segments, const WhisperRun &run,
                                        const MeetingLanguagePolicy::Choice &choice);

    std::shared_ptr<WhisperContextServing> m_context;
    QString m_modelName;
    WhisperDecodingOptions m_options;
    bool m_isEnglishOnly;
    QString m_lastLanguage;
};

} // namespace qh
