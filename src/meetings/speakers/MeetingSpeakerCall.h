#pragma once

#include "meetings/detection/MeetingCallObservation.h"
#include "meetings/records/MeetingService.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qh {

// What the speaker code needs to know of one detected call (meeting detection's candidate).
struct MeetingSpeakerCall {
    QString bundleID; // the call application's id
    MeetingService service = MeetingService::Unknown;
    std::optional<MeetingService> webProvider; // the service of a browser call's page
    std::optional<QString> code;               // the meeting code
    std::optional<qint32> mainPID;
    std::optional<QString> contextID; // "pid:window-hash:element-hash"
    bool confirmedActive = false;
    quint64 episode = 0;
    // The window or tab showing the call, when known.
    struct Surface {
        QString window;
        std::optional<QString> tab;
    };
    std::optional<Surface> surface;

    // The web provider, else the service when it is a known one.
    std::optional<MeetingService> effectiveService() const;
    // Whether two readings name the same call.
    bool isSameMeeting(const MeetingSpeakerCall &other) const;
};

// One accessibility reading of a call.
struct MeetingSpeakerObservation {
    MeetingSpeakerCall call;
    MeetingCallState state = MeetingCallState::Unknown;
    bool isComplete = false;
    bool hasCompetingCall = false;
};

} // namespace qh
