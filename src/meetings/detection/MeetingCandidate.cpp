#include "meetings/detection/MeetingCandidate.h"

namespace qh {

std::optional<MeetingCatalog::Service> MeetingCandidate::effectiveService() const
{
    if (webProvider)
        return webProvider;
    return MeetingCatalog::known(service);
}

QString MeetingCandidate::meetingKey() const
{
    QString key = bundleID + u'#';
    if (code)
        key += *code;
    else if (contextID)
        key += *contextID;
    if (surface)
        key += u'#' + surface->tab.value_or(surface->window);
    key += u'#' + QString::number(episode);
    return key;
}

bool MeetingCandidate::isSameMeeting(const MeetingCandidate &other) const
{
    if (bundleID != other.bundleID || episode != other.episode)
        return false;
    if (mainPID && other.mainPID && *mainPID != *other.mainPID)
        return false;
    const auto mine = effectiveService();
    const auto theirs = other.effectiveService();
    if (mine && theirs && *mine != *theirs)
        return false;
    if (code && other.code && *code != *other.code)
        return false;
    if (surface && other.surface) {
        if (surface->tab && other.surface->tab)
            return *surface->tab == *other.surface->tab;
        if (!surface->tab && !other.surface->tab)
            return surface->window == other.surface->window;
        return false;
    }
    if (code && other.code)
        return true;
    if (contextID && other.contextID)
        return *contextID == *other.contextID;
    return true;
}

} // namespace qh
