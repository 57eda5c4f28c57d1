#pragma once

#include "audio/StreamingVAD.h"
#include "core/SerialExecutor.h"
#include "core/StoredJsonFwd.h"
#include "meetings/capture/AsyncStream.h"
#include "meetings/capture/CaptureTypes.h"
#include "meetings/capture/live/SpeechSegmenter.h"

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

// A speech segment on its way to transcription: the track, the capture segment (recording file)
// its samples belong to, the segment, and the mean speech probability of its frames.
struct MeetingSegmentJob {
    MeetingTrack track = MeetingTrack::Microphone;
    int64_t captureSegment = 1;
    MeetingSpeechSegment speech;
    std::optional<float> vadMean;
    bool operator==(const MeetingSegmentJob &) const = default;

    // "microphone-0003@48000": the capture segment's stem, "@", the segment's start sample.
    QString key() const;
    json::Json toJson() const;
    static std::optional<MeetingSegmentJob> fromJson(const json::Json &value);
};

// The recorder's live sink: per track it runs a voice-activity detector over the written samples,
// logs the frames, feeds a segmenter (holding frames back 0.5 s, and while a mask is open) and
// publishes each finished segment as a job. Keeps the host time of each track's latest speech.
//
// Threads: append()/receive() copy and post to the pipeline's own queue (".meeting.segmentation"),
// where everything else runs; lastSpeechNanos() from any thread.
class MeetingSegmentationPipeline final : public MeetingAudioSink {
public:
    using MakeVAD = std::function<std::unique_ptr<StreamingVAD>()>;

    MeetingSegmentationPipeline(QString folder, MakeVAD makeVAD, SpeechSegmenterConfiguration configuration = {},
                                double holdbackSeconds = 0.5);
    ~MeetingSegmentationPipeline() override;
    Q_DISABLE_COPY_MOVE(MeetingSegmentationPipeline)

    std::shared_ptr<AsyncStream<MeetingSegmentJob>> segments() const { return m_segments; }

    void receive(const MeetingCaptureEvent &event) override;
    void append(MeetingTrack track, int64_t segment, int64_t startFrame, uint64_t hostNanos, const float *samples,
                size_t count) override;

    // Ends every track, publishes what is left and finishes the job stream.
    QCoro::Task<void> finish();
    // The same, blocking the caller (for a caller without an event loop).
    void finishBlocking();

    std::optional<uint64_t> lastSpeechNanos(MeetingTrack track) const;

    // Blocks until everything posted so far has been handled (tests, benchmarks).
    void waitForIdle();

    // The Silero model shipped with the application (one thread, 16 frames a batch), else none.
    static std::unique_ptr<StreamingVAD> makeMeetingVAD();

private:
    struct TrackState;
    void handle(const MeetingCaptureEvent &event);
    void handleSamples(MeetingTrack track, int64_t segment, int64_t startFrame, uint64_t hostNanos, std::vector<float> samples);
    void startTrack(MeetingTrack track, int64_t segment);
    void endTrack(MeetingTrack track);
    void drain(TrackState &state, bool final);
    void publish(TrackState &state, const MeetingSpeechSegment &segment);
    void finishOnQueue();

    QString m_folder;
    MakeVAD m_makeVAD;
    SpeechSegmenterConfiguration m_configuration;
    int64_t m_holdbackSamples;
    std::shared_ptr<AsyncStream<MeetingSegmentJob>> m_segments;
    mutable std::mutex m_speechMutex;
    std::map<MeetingTrack, uint64_t> m_speech;
    std::map<MeetingTrack, std::unique_ptr<TrackState>> m_tracks;
    SerialExecutor m_queue{QStringLiteral(".meeting.segmentation")};
};

} // namespace qh
