#pragma once

#include "meetings/detection/MeetingCallSurface.h"
#include "meetings/detection/MeetingCatalog.h"

#include <QString>

#include <optional>

namespace qh {

// One call as the coordinator observed it: the application holding the microphone, what the
// catalogue knows of it and, where read, what its window or browser tab shows.
struct MeetingCandidate {
    QString bundleID;
    MeetingCatalog::Service service = MeetingCatalog::Service::Unknown;
    MeetingCatalog::Kind kind = MeetingCatalog::Kind::Other;
    std::optional<QString> code;
    std::optional<QString> title;
    bool calendarMatch = false;
    std::optional<qint32> mainPID;
    std::optional<QString> contextID;
    bool confirmedActive = false;
    bool isRunningInput = false;
    bool isRunningOutput = false;
    quint64 episode = 0;
    std::optional<MeetingCallSurface> surface;
    std::optional<MeetingCatalog::Service> webProvider;

    bool operator==(const MeetingCandidate &) const = default;

    // The web provider, else the service when it is a known one.
    std::optional<MeetingCatalog::Service> effectiveService() const;
    bool hasKnownService() const { return effectiveService().has_value(); }
    // "<bundleID>#<code|contextID|>[#<tab|window>]#<episode>": names one call.
    QString meetingKey() const;
    // Looser than equality: the same call of the same application and episode.
    bool isSameMeeting(const MeetingCandidate &other) const;
};

} // namespace qh
