#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qh {

// The two tracks of a meeting recording: the user's microphone and the computer's audio output.
enum class MeetingTrack { Microphone, System };

inline constexpr std::array<MeetingTrack, 2> kMeetingTracks{MeetingTrack::Microphone, MeetingTrack::System};

inline QString meetingTrackName(MeetingTrack track)
{
    return track == MeetingTrack::Microphone ? QStringLiteral("microphone") : QStringLiteral("system");
}

inline std::optional<MeetingTrack> meetingTrackFromName(const QString &name)
{
    if (name == QLatin1String("microphone"))
        return MeetingTrack::Microphone;
    if (name == QLatin1String("system"))
        return MeetingTrack::System;
    return std::nullopt;
}

} // namespace qh
