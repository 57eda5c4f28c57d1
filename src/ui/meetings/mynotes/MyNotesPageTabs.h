#pragma once

#include <functional>

class QWidget;

namespace qh {

class MeetingLiveTranscript;
class MeetingNotepad;
class MeetingPageCommands;
class MeetingPageModel;
class MeetingsLibrary;
class Pasteboard;

// The meeting page's My Notes tab in both forms, and the Transcript tab while recording, built
// over the page's state and commands as the page's tab builders want them. Each returns null
// when what it needs is missing, so the page shows its stand-in. Main thread.
namespace MyNotesPageTabs {

// The editor of the user's notes; its citations open the Transcript tab from the note's anchor
// and "Update Summary" writes the notes again. Mentions are copied through `pasteboard`, and
// `library` is told when one is linked to another person.
QWidget *editor(MeetingPageModel &model, MeetingPageCommands &commands, Pasteboard &pasteboard, MeetingsLibrary &library,
                QWidget *parent);
// The live notes over the feature's notepad; `showNotepad` brings the notepad forward with focus.
QWidget *live(MeetingPageModel &model, MeetingNotepad *notepad, std::function<void()> showNotepad, QWidget *parent);
// The live transcript, following new lines while the page is at its end.
QWidget *liveTranscript(MeetingPageModel &model, MeetingLiveTranscript *transcript, QWidget *parent);

} // namespace MyNotesPageTabs

} // namespace qh
