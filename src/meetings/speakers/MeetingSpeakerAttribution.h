#pragma once

#include "meetings/records/MeetingTrack.h"

#include <QString>

#include <optional>
#include <vector>

namespace qh {

// One transcribed word on the meeting's timeline (seconds, both tracks share it).
struct MeetingTimedWord {
    MeetingTrack track = MeetingTrack::Microphone;
    double start = 0;
    double end = 0;
    QString text; // with its own leading space where one belongs
    std::optional<float> probability;
    std::optional<QString> language;
    QString segmentKey; // equal for all words of one transcribed segment
    bool operator==(const MeetingTimedWord &) const = default;
};

// One stretch of one voice, as the diarizer found it on a track.
struct MeetingSpeakerTurn {
    MeetingTrack track = MeetingTrack::Microphone;
    QString label; // unique within its track only
    double start = 0;
    double end = 0;
    bool operator==(const MeetingSpeakerTurn &) const = default;
};

// A run of words by one voice on one track.
struct AttributedUtterance {
    MeetingTrack track = MeetingTrack::Microphone;
    QString label; // "unknown" when no turn could be given to the words
    std::vector<MeetingTimedWord> words;
    bool overlapsOther = false;

    double start() const { return words.empty() ? 0 : words.front().start; }
    double end() const { return words.empty() ? 0 : words.back().end; }
    bool operator==(const AttributedUtterance &) const = default;
};

struct AttributionOptions {
    double nearestTurnMaxDistance = 1.0;
    int islandMaxWords = 2;
    double islandMaxDuration = 0.5;
    int sentenceLookaround = 2;
    double utteranceMaxGap = 1.5;
    double utteranceMaxDuration = 60.0;
};

// Gives every word a voice and cuts the words into utterances. Pure; any thread.
namespace MeetingSpeakerAttribution {
inline const QString kUnknownLabel = QStringLiteral("unknown");
std::vector<AttributedUtterance> attribute(const std::vector<MeetingTimedWord> &words,
                                           const std::vector<MeetingSpeakerTurn> &turns,
                                           const AttributionOptions &options = {});
} // namespace MeetingSpeakerAttribution

} // namespace qh
