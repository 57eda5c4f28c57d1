/*
 * Picks the one active call whose speaker names a recording may use, and remembers it in `bound`.
 * Until a call is bound, it must pass the time, process and event checks; afterwards it only has
 * to be the same meeting in the same context.
 */
#include "meetings/speakers/MeetingManualSpeakerBinding.h"

#include "meetings/speakers/MeetingSpeakerDirectory.h"

namespace qh {

std::optional<MeetingSpeakerCall> MeetingManualSpeakerBinding::candidate(const std::vector<MeetingSpeakerObservation> &observations,
                                                                         const QDateTime &now)
{
    const MeetingSpeakerObservation *active = nullptr;
    for (const auto &o : observations) {
        if (o.state != MeetingCallState::Active)
            continue;
        // Two active calls are ambiguous, so neither is used, even when one of them is already
        // bound.
        if (active)
            return std::nullopt;
        active = &o;
    }
    if (!active || !active->isComplete || active->hasCompetingCall)
        return std::nullopt;
    const MeetingSpeakerCall &call = active->call;
    if (!MeetingSpeakerDirectory::rosterApp(call))
        return std::nullopt;
    if (!bound) {
        const qint64 elapsed = initialDate.msecsTo(now);
        // Both ends count: 0 and 6000 ms pass, 6001 does not. The default initialDate lies so far
        // back that nothing binds until it is set.
        if (elapsed < 0 || elapsed > 6000)
            return std::nullopt;
        if (!call.mainPID || !initialHosts.contains(*call.mainPID))
            return std::nullopt;
        if (event) {
            const auto service = call.effectiveService();
            if (!service || *service != event->service)
                return std::nullopt;
            // An event that has a code also turns away a call without one.
            if (event->code && call.code != event->code)
                return std::nullopt;
        }
        bound = call;
        return call;
    }
    if (call.contextID != bound->contextID || !call.isSameMeeting(*bound))
        return std::nullopt;
    return call;
}

} // namespace qh
