#pragma once

#include "meetings/records/MeetingTranscript.h"
#include "meetings/speakers/MeetingSpeakerAttribution.h"

#include <QHash>

#include <optional>
#include <utility>

namespace qh {

// Turns attributed utterances into the meeting's transcript: chooses the user's voice ("S0"),
// numbers the other voices in order of first appearance, builds utterance records with their
// ids, languages and confidences, and sums talk time. Pure; any thread.
namespace MeetingTranscriptBuilder {

struct VoiceKey {
    MeetingTrack track = MeetingTrack::Microphone;
    QString label;
    bool operator==(const VoiceKey &) const = default;
};
size_t qHash(const VoiceKey &key, size_t seed = 0);
using VoicesMap = QHash<VoiceKey, QString>;

struct SelfVoice {
    std::optional<QString> label; // a microphone label
    bool uncertain = false;
};

SelfVoice selfVoice(const std::vector<AttributedUtterance> &utterances, MeetingMode mode,
                    const std::optional<QString> &profileMatch);
std::pair<MeetingTranscript, VoicesMap> build(const std::vector<AttributedUtterance> &utterances, MeetingMode mode,
                                              bool speakersSeparated, const SelfVoice &self);

// "m"/"s" and the start in whole milliseconds, rounded half away from zero.
QString utteranceIdBase(MeetingTrack track, double start);

} // namespace MeetingTranscriptBuilder

} // namespace qh
