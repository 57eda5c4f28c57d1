#pragma once

#include "ui/main/shell/MainWindowContext.h"
#include "ui/meetings/folders/MeetingFolderActions.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qh {

class MeetingAskSession;
class MeetingDocument;
class MeetingFeature;

// What the Meetings page and its cards read of the meetings feature. Each closure holds the
// feature (or its part) weakly: one that outlives it answers nothing. Main thread.
namespace MeetingFeatureServices {

// Loads the folder library.
std::function<QCoro::Task<void>()> loadFolders(MeetingFeature &feature);
// Writes a meeting's pending summary edits.
std::function<QCoro::Task<void>(QUuid meeting)> flushDrafts(MeetingFeature &feature);
// A calendar event's attendees while calendars are on; none otherwise.
std::function<QCoro::Task<QStringList>(QString eventID)> calendarAttendees(MeetingFeature &feature);
// Questions about a finished meeting, asked over its document as read when asked; none without
// a question client.
std::function<std::shared_ptr<MeetingAskSession>(MeetingDocument &)> documentAskSession(MeetingFeature &feature);
// The folder views' services, alive as long as `owner`; none without the folders, the library
// or the window's dialogs and toasts.
std::optional<FolderActionsEnvironment> folderEnvironment(MeetingFeature &feature, const MainWindowContext &context, QObject *owner);

} // namespace MeetingFeatureServices

} // namespace qh
