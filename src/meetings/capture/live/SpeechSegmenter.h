#pragma once

#include "core/StoredJsonFwd.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qh {

// One speech segment cut from a track's capture segment: the audio to transcribe [start, end)
// around the detected speech [speechStart, speechEnd), in 16 kHz samples of that capture segment.
struct MeetingSpeechSegment {
    enum class CutReason { Silence, MaxLength, Mask, TrackEnd };
    int64_t start = 0;
    int64_t end = 0;
    int64_t speechStart = 0;
    int64_t speechEnd = 0;
    CutReason cutReason = CutReason::Silence;
    float maxProbability = 0;
    bool operator==(const MeetingSpeechSegment &) const = default;

    json::Json toJson() const;
    static std::optional<MeetingSpeechSegment> fromJson(const json::Json &value);
};

QString cutReasonRawValue(MeetingSpeechSegment::CutReason reason);

struct SpeechSegmenterConfiguration {
    int64_t sampleRate = 16000;
    int64_t frameSamples = 512;
    float onsetProbability = 0.5f;
    float offsetProbability = 0.35f;
    double minimumBurst = 0.25;
    double closeGapMinimumSegment = 4.0;
    double closeGap = 0.6;
    double alwaysCloseGap = 1.2;
    double softMaximum = 18.0;
    double softMaximumGap = 0.25;
    double hardMaximum = 25.0;
    double hardCutSearchStart = 12.0;
    int64_t hardCutWindowFrames = 3;
    double hardCutOverlap = 0.3;
    double padBefore = 0.2;
    double padAfter = 0.3;
    double minimumLength = 1.5;
    double weakSpeechMaximum = 0.3;
    float weakSpeechProbability = 0.8f;
    bool operator==(const SpeechSegmenterConfiguration &) const = default;

    int64_t framesOf(double seconds) const;
    int64_t samplesOf(double seconds) const;
};

// Turns a track's voice-activity frames into speech segments short enough to transcribe one at a
// time: hysteresis on the probability, a minimum burst, pauses that close a segment depending on
// its length, a hard cut at the quietest moment after 25 s, padding and a minimum length within
// the room between segments, and masks (dictation) that no segment may cover. A pure value: no
// clock, no threads, no input or output.
class SpeechSegmenterCore {
public:
    explicit SpeechSegmenterCore(SpeechSegmenterConfiguration configuration = {});

    // Half-open sample ranges the owner appends and keeps sorted by start.
    std::vector<std::pair<int64_t, int64_t>> masks;

    std::vector<MeetingSpeechSegment> process(int64_t frame, float probability, float level);
    std::vector<MeetingSpeechSegment> finish(std::optional<int64_t> endSample);

    const SpeechSegmenterConfiguration &configuration() const { return m_config; }

private:
    struct OpenSegment {
        int64_t speechStartFrame = 0;
        int64_t lastSpeechEndFrame = 0;
        float maxProbability = 0;
        std::vector<float> probabilities;
        std::vector<float> levels;
        std::optional<int64_t> audioFloor;
    };
    struct PendingSegment {
        int64_t speechStart = 0;
        int64_t speechEnd = 0;
        MeetingSpeechSegment::CutReason reason = MeetingSpeechSegment::CutReason::Silence;
        float maxProbability = 0;
        int64_t audioFloor = 0;
        bool overlapsPrevious = false;
        std::optional<int64_t> audioCeiling;
        std::optional<int64_t> fixedEnd;
    };

    void emitPending(std::optional<int64_t> nextSpeechStart, std::optional<int64_t> limit, std::vector<MeetingSpeechSegment> &out);
    void confirmBurst(int64_t start, int64_t frame, std::vector<MeetingSpeechSegment> &out);
    void closeOnSilence(int64_t frame, std::vector<MeetingSpeechSegment> &out);
    void cutAtMaximum(int64_t frame, std::vector<MeetingSpeechSegment> &out);
    void flushPendingAfterSilence(int64_t frame, std::vector<MeetingSpeechSegment> &out);
    PendingSegment pendingFrom(const OpenSegment &open, int64_t speechStart, int64_t speechEnd,
                               MeetingSpeechSegment::CutReason reason, std::optional<int64_t> ceiling,
                               std::optional<int64_t> fixedEnd) const;

    SpeechSegmenterConfiguration m_config;
    bool m_inSpeech = false;
    std::optional<int64_t> m_tentativeBurstStart;
    float m_tentativeBurstMaxProbability = 0;
    std::optional<OpenSegment> m_open;
    std::optional<PendingSegment> m_pending;
    int64_t m_previousAudioEnd = 0;
    std::optional<int64_t> m_previousSpeechEnd;
    int64_t m_nextAudioFloor = 0;
    int64_t m_nextFrame = 0;
};

} // namespace qh
