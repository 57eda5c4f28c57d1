#include "meetings/detection/MeetingCallClosure.h"

namespace qh {

bool MeetingCallClosure::update(const MeetingCallObservation &observation, double now)
{
    if (!observation.surfaceMissing || !observation.isComplete || !observation.candidate.surface) {
        *this = {};
        return false;
    }
    const MeetingCallSurface &s = *observation.candidate.surface;
    if (!surface || !(*surface == s))
        firstMissing.reset();
    else if (lastMissing && (now - *lastMissing > maximumGap || now < *lastMissing))
        firstMissing.reset();
    surface = s;
    lastMissing = now;
    if (!firstMissing) {
        firstMissing = now;
        return false;
    }
    return now - *firstMissing >= goneAfter;
}

} // namespace qh
