#pragma once

#include "meetings/notes/MeetingUserNote.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

class MeetingStore;

namespace meetingdocument {

// On the store's executor: the user's own notes, none when the file is missing or unreadable.
std::optional<std::vector<MeetingUserNote>> readUserNotes(MeetingStore &store, const QUuid &id);

} // namespace meetingdocument
} // namespace qh
