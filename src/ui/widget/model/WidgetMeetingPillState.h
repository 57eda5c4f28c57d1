#pragma once

#include <QString>

namespace qh {

// What the meeting pill shows.
struct WidgetMeetingPillState {
    enum class Phase { recording, paused, finishing };
    Phase phase = Phase::recording;
    QString title;
    int words = 0;
    bool isNotepadInFront = false;
    bool operator==(const WidgetMeetingPillState &) const = default;
};

} // namespace qh
