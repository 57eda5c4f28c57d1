#pragma once

#include "meetings/notes/MeetingNotepad.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/page/MeetingPageServices.h"

#include <QPointer>

#include <functional>

namespace qh {

class MeetingsLibrary;
class MeetingStore;
class MeetingSummaryDrafts;

// What the tabs of a meeting's page stand on besides the page itself (whose clipboard they copy
// and paste through, mentions included): the meetings feature's library, summary drafts and
// store. They outlive every page built over them.
struct MeetingPageTabServices {
    MeetingsLibrary &library;
    MeetingSummaryDrafts &drafts;
    MeetingStore &store;
    // The recording's notepad and transcript for the live tabs; none shows the page's short
    // note in their place.
    QPointer<MeetingNotepad> notepad = {};
    QPointer<MeetingLiveTranscript> liveTranscript = {};
    // "View All in My Tasks"; none leaves the Tasks tab without the way there.
    std::function<void()> openMyTasks = {};
};

// The tabs of a meeting's page as the application builds them; the screen catalogue builds its
// pages through the same call. Main thread.
namespace MeetingPageTabs {

// Fills the page's tab builders (Summary with its save notices, My Notes in both forms, Tasks,
// the live transcript) and points the page at the same library and drafts as its tabs.
void install(MeetingPageServices &page, const MeetingPageTabServices &tabs);

} // namespace MeetingPageTabs

} // namespace qh
