#pragma once

#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/MeetingClockMap.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/speakers/MeetingSpeakerAttribution.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

// Every frame of both tracks' WAV segments on one meeting clock: seconds since the earliest known
// segment start. Built from the capture journal and the ".timing" files; an immutable value.
class MeetingTrackTimeline {
public:
    static constexpr double kRate = 16000;
    static constexpr int64_t kLevelChunkFrames = 960000;

    struct Segment {
        MeetingTrack track = MeetingTrack::Microphone;
        int64_t index = 0;
        int64_t frames = 0;
        MeetingClockMap map;
        double startSeconds = 0;
        // Meeting seconds of a frame of this segment.
        double seconds(int64_t frame) const;
    };

    MeetingTrackTimeline(const MeetingCaptureJournal &journal, const QString &folder);
    // The journal's segments with the frames their WAV files hold on disk (none for a file that
    // is gone), whatever the journal counts: what the raw tracks would lose if they went.
    static MeetingTrackTimeline onDisk(MeetingCaptureJournal journal, const QString &folder);

    uint64_t originNanos() const { return m_originNanos; }
    const std::vector<Segment> &segments() const { return m_segments; }
    // The track's segments that hold frames, by index.
    std::vector<const Segment *> segments(MeetingTrack track) const;
    const Segment *segment(MeetingTrack track, int64_t index) const;
    // A position in the track's audio laid end to end, in meeting seconds; none without segments.
    std::optional<double> meetingSeconds(MeetingTrack track, double trackSeconds) const;
    double duration() const;
    // One level (dB, -100 where the track is silent or absent) per `step` seconds of meeting time.
    std::vector<float> levels(MeetingTrack track, const QString &folder, double step) const;

    // The recognised words of both tracks on the meeting clock, the overlaps of neighbouring
    // speech segments counted once, ordered by start, then microphone before system.
    std::vector<MeetingTimedWord> timedWords(const std::vector<MeetingSegmentRecord> &records) const;
    // Whether a record is one that timedWords() takes words from: transcribed, with a text that
    // holds more than spaces and tabs.
    static bool givesWords(const MeetingSegmentRecord &record);

    static QString wavPath(const QString &folder, MeetingTrack track, int64_t index);

private:
    uint64_t m_originNanos = 0;
    std::vector<Segment> m_segments;
};

} // namespace qh
