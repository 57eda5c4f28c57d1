#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/capture/AsyncStream.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/MeetingRecorder.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// One recording of one meeting: the two-track recorder, the live segmentation that is its sink
// and the transcription queue fed from it. Adds the pause of transcription while the user
// dictates (with a mask over the microphone track on the capture clock) and the orderly end of
// capture and transcription.
//
// Abstract so that the coordinator's logic can be driven over a scripted session in tests;
// `MeetingSession::make` builds the real one. Main thread: every operation is called there.
class MeetingSession {
public:
    struct Configuration {
        QString folder;
        bool capturesSystemAudio = true;
        QStringList languages;
        double dictationMargin = 0.25;
        double resumeAfterDictation = 1.0;
        bool operator==(const Configuration &) const = default;
    };

    virtual ~MeetingSession() = default;

    virtual const Configuration &configuration() const = 0;
    // Starts moving segments into the queue, then the recorder.
    virtual QCoro::Task<Status> start() = 0;
    // Pauses transcription and opens a mask on the microphone track `dictationMargin` early.
    virtual QCoro::Task<void> pauseForDictation() = 0;
    // Closes the mask `dictationMargin` late and resumes transcription `resumeAfterDictation` later.
    virtual QCoro::Task<void> resumeAfterDictation() = 0;
    // Ends capture and transcription at once (an abandoned start, the quit).
    virtual QCoro::Task<MeetingCaptureJournal> stop(MeetingCaptureJournal::StopReason reason) = 0;
    // The normal end: stops the recorder and flushes the segmentation; transcription goes on.
    virtual QCoro::Task<MeetingCaptureJournal> stopCapture(MeetingCaptureJournal::StopReason reason) = 0;
    // Lets the queue transcribe everything captured, at raised priority; returns when it is idle.
    virtual QCoro::Task<void> finishTranscription() = 0;
    virtual QCoro::Task<void> closeQueue() = 0;
    // The recording pause of the user (both tracks), not the dictation pause.
    virtual QCoro::Task<void> pauseRecording() = 0;
    virtual QCoro::Task<Status> resumeRecording() = 0;

    // For finishing sessions while the user dictates: transcription only, no mask.
    virtual void holdTranscription() = 0;
    virtual void releaseTranscriptionLater() = 0;

    virtual std::optional<double> secondsSinceLastSpeech() const = 0;
    virtual int64_t transcribedWords() const = 0;
    virtual std::vector<MeetingSegmentRecord> orderedRecords() const = 0;
    virtual std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events() const = 0;
    virtual std::optional<MeetingRecorder::Levels> levels() const = 0;
    // The live queue, handed to processing with the meeting; none for a scripted session.
    virtual std::shared_ptr<MeetingTranscriptionQueue> queue() const = 0;

    using MakeVAD = MeetingSegmentationPipeline::MakeVAD;
    using HostNanosNow = std::function<uint64_t()>;

    // The real session over its recorder, pipeline and queue. `clock` times the resumption after
    // dictation; `hostNanosNow` defaults to the capture clock.
    static std::shared_ptr<MeetingSession> make(Configuration configuration, MeetingRecorder::Dependencies recorder,
                                                MeetingTranscriptionQueue::MakeEngine makeEngine, MakeVAD makeVAD,
                                                Clock &clock, HostNanosNow hostNanosNow = {});

    // The segmenter settings of meeting recordings.
    static SpeechSegmenterConfiguration segmenterConfiguration();
    // Start of the dictation mask: `margin` before now, never before the clock's origin.
    static uint64_t maskStart(uint64_t now, double margin);
};

} // namespace qh
