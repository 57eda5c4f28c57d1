#pragma once

#include "meetings/speakers/MeetingSpeakerCall.h"

#include <QDateTime>
#include <QSet>

#include <optional>
#include <vector>

namespace qh {

// Binds a recording started by hand (or for a calendar event) to the one call that plainly
// belongs to it: already using audio when the recording started and seen active within its
// first 6 seconds. From then on only that call is read.
struct MeetingManualSpeakerBinding {
    struct Event {
        MeetingService service;
        std::optional<QString> code;
    };
    QSet<qint32> initialHosts;
    QDateTime initialDate = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(-2000);
    std::optional<Event> event;
    std::optional<MeetingSpeakerCall> bound;

    // The call to read speaker names from now, or none; binds on the first call that qualifies.
    std::optional<MeetingSpeakerCall> candidate(const std::vector<MeetingSpeakerObservation> &observations, const QDateTime &now);
};

} // namespace qh
