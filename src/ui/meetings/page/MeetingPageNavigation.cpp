/*
 * Ties one meeting's page to the shared navigator through closures that hold it weakly: once the
 * navigator is gone, queries answer false or nothing and commands do nothing.
 */
#include "ui/meetings/page/MeetingPageServices.h"

namespace qh {

MeetingPageNavigation MeetingPageNavigation::over(MeetingsNavigator &navigator, const QUuid &meeting)
{
    QPointer<MeetingsNavigator> nav(&navigator);
    MeetingPageNavigation out;
    out.isCurrent = [nav, meeting] { return nav && nav->currentRoute().isMeeting(meeting); };
    out.canStep = [nav](int by) { return nav && nav->canStep(by); };
    out.step = [nav](int by) { return nav && nav->step(by); };
    out.goBack = [nav] {
        if (nav)
            nav->goBack();
    };
    out.takePendingLine = [nav]() -> std::optional<QString> {
        if (!nav || !nav->pendingLine())
            return std::nullopt;
        // Copied out before the clear below, which would otherwise leave nothing to return.
        const std::optional<QString> line = nav->pendingLine();
        nav->setPendingLine(std::nullopt);
        return line;
    };
    out.takePendingChat = [nav, meeting] {
        // A chat asked for another meeting stays pending, so that meeting's page can still take
        // it.
        if (!nav || nav->pendingChat() != meeting)
            return false;
        nav->setPendingChat(std::nullopt);
        return true;
    };
    out.setCurrentTab = [nav](std::optional<MeetingPageTab> tab) {
        if (nav)
            nav->setCurrentTab(tab);
    };
    return out;
}

} // namespace qh
