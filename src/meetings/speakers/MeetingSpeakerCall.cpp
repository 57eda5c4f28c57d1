#include "meetings/speakers/MeetingSpeakerCall.h"

namespace qh {

std::optional<MeetingService> MeetingSpeakerCall::effectiveService() const
{
    if (webProvider)
        return webProvider;
    return knownMeetingService(service);
}

bool MeetingSpeakerCall::isSameMeeting(const MeetingSpeakerCall &o) const
{
    if (bundleID != o.bundleID || episode != o.episode)
        return false;
    if (mainPID && o.mainPID && *mainPID != *o.mainPID)
        return false;
    const auto mine = effectiveService(), theirs = o.effectiveService();
    if (mine && theirs && *mine != *theirs)
        return false;
    if (code && o.code && *code != *o.code)
        return false;
    if (surface && o.surface) {
        if (surface->tab || o.surface->tab)
            return surface->tab == o.surface->tab;
        return surface->window == o.surface->window;
    }
    if (code && o.code)
        return true;
    if (contextID && o.contextID)
        return *contextID == *o.contextID;
    return true;
}

} // namespace qh
