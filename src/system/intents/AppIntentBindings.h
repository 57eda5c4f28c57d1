#pragma once

#include "system/intents/AppIntentActions.h"

#include <functional>

namespace qh {
class ExternalKeyTriggers;
class FrontmostApplicationSource;
class LocalTranscriptionController;
class MeetingFeatureService;
class MenuBarManager;
class RecordingController;
enum class MeetingRecordingState;
} // namespace qh

namespace qh::intents {

// The system actions' hooks over the application's own services, for the composition root to
// bind once. The services are held by guarded pointers: a dictation controller or meetings
// feature that is gone reads as not dictating, idle and unavailable.

// Dictating, cancelling and copying the last transcript through the dictation controller; a
// recording of the recorder counts as busy.
void bindDictation(AppIntentActions::Hooks &hooks, LocalTranscriptionController *controller,
                   RecordingController *recorder);
// Meeting notes and questions through the meetings feature (none: notes idle, questions unavailable).
void bindMeetings(AppIntentActions::Hooks &hooks, MeetingFeatureService *feature);
// The Meetings page, a history search on Home and the main window, through the menu bar's
// pending requests (none, or gone: nothing opens).
void bindMainWindow(AppIntentActions::Hooks &hooks, MenuBarManager *menuBar);
// Waits for the user's own application to be frontmost again (not one of the desktop's launchers).
void bindUserApplication(AppIntentActions::Hooks &hooks, FrontmostApplicationSource *frontmost, Clock &clock);
// A key action handed in from a compositor binding, to the external keys `keys` gives at the time
// (none: unbound).
void bindExternalKeys(AppIntentActions::Hooks &hooks, std::function<ExternalKeyTriggers *()> keys);

// The meetings coordinator's state as the system actions name it.
NotesState notesState(MeetingRecordingState state);

} // namespace qh::intents
