#pragma once

#include "meetings/questions/MeetingAskSession.h"

namespace qh {

class MeetingStore;

// A meeting's chat ("ask.json") through the meeting store, for the sessions of one meeting and
// for the removal of a meeting's chat. The store outlives the closures.
inline constexpr const char *kMeetingAskFileName = "ask.json";
MeetingAskSession::MeetingFileAccess meetingAskFileAccess(MeetingStore &store);
// Reads and removes the file in one step of the store; a file that does not decode is kept and
// reported as an error.
MeetingAskSession::TakeAskFile meetingAskFileTake(MeetingStore &store);

} // namespace qh
