#pragma once

#include "core/Clock.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/rows/MeetingNotesCopy.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QWidget>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AiAvailability;
class MeetingAskSession;
class MeetingCoordinator;
class MeetingDocument;
class MeetingLiveTranscript;
class MeetingNotepad;
class MeetingSkillCatalog;
class MeetingNotesService;
class MeetingPageCommands;
class MeetingPageModel;
class MeetingPreferences;
class MeetingSummaryDrafts;
class MeetingsLibrary;
class QHDialogCenter;
class ToastCenter;

// How a meeting's page moves and what it leaves for the rest of the meetings area. Closures, so
// the page knows its meeting only and the navigator's own shape can change behind them; each may
// be empty (a page shown outside the meetings routes, a screen).
struct MeetingPageNavigation {
    // The navigator's shown route is this meeting's page.
    std::function<bool()> isCurrent;
    std::function<bool(int by)> canStep;
    // False when it did not move (either end of the walk order).
    std::function<bool(int by)> step;
    std::function<void()> goBack;
    // The line another page asked this one to reveal, cleared as it is taken.
    std::function<std::optional<QString>()> takePendingLine;
    // Whether a chat was asked for this meeting, cleared as it is taken.
    std::function<bool()> takePendingChat;
    std::function<void(std::optional<MeetingPageTab>)> setCurrentTab;

    // Over the meetings navigator for one meeting's page.
    static MeetingPageNavigation over(MeetingsNavigator &navigator, const QUuid &meeting);
};

// What a meeting's page works with besides its document. The services are the meetings feature's
// and outlive the page; any of them may be missing (then what needs it is off). Main thread.
struct MeetingPageServices {
    QPointer<MeetingsLibrary> library;
    QPointer<MeetingNotesService> notes;
    QPointer<MeetingPreferences> preferences;
    QPointer<MeetingCoordinator> coordinator;
    QPointer<MeetingSummaryDrafts> drafts;
    QPointer<MeetingProcessor> processor;
    QPointer<ToastCenter> toasts;
    QPointer<QHDialogCenter> dialogs;
    // The window's undo stack; undo toasts still offer "Undo" without it.
    QPointer<QUndoStack> undoStack;
    MeetingPageNavigation navigation;
    // When given, the page also follows it: a pending line or a change of the shown route.
    QPointer<MeetingsNavigator> navigator;
    // A new playback engine for the page's own player; none leaves the page without audio.
    std::function<std::unique_ptr<MeetingPlaybackEngine>()> makePlaybackEngine;
    // Asks where to save an export; the desktop's save dialog when empty.
    MeetingSaveFileChooser chooseFile;
    // The meeting opened afresh from its store, not yet loaded: what a copy, an export or Delete
    // Audio started on the page works on once the page and its document went meanwhile (another
    // meeting shown, Back). None: such a copy says it could not copy.
    std::function<std::unique_ptr<MeetingDocument>(const QUuid &meeting)> openDocument;
    // The floating notepad, shown with focus (the live My Notes tab's button).
    std::function<void()> showNotepad;
    // The recording's notepad: what it saves for this meeting is read back into the document, so
    // My Notes shows the notes typed there (the last ones land as the recording ends).
    QPointer<MeetingNotepad> notepad;
    // The tabs other parts of the meetings area build, given the page's state and commands;
    // empty (or a null result) shows a short plain note in the tab instead.
    using TabBuilder = std::function<QWidget *(MeetingPageModel &, MeetingPageCommands &, QWidget *parent)>;
    TabBuilder summaryTab;
    // The notices of the meeting's summary corrections that could not be saved, at the top of
    // the Summary tab (also while it shows no notes).
    TabBuilder summarySaveStatus;
    TabBuilder tasksTab;
    TabBuilder myNotesTab;
    TabBuilder liveNotesTab;
    TabBuilder liveTranscriptTab;
    // The attendees of a calendar event, offered as names for the meeting's voices; none when
    // calendars are off.
    std::function<QCoro::Task<QStringList>(QString eventID)> attendees;
    // The folder chip of the pills row; none shows no chip.
    std::function<QWidget *(const QUuid &meeting, QWidget *parent)> folderChip;
    // The question session of this finished meeting, asking about its document (one per meeting,
    // reused); none without a question client. The page loads it before offering it.
    std::function<std::shared_ptr<MeetingAskSession>(MeetingDocument &)> askSession;
    // The question session of the meeting being recorded; none without a question client.
    std::function<std::shared_ptr<MeetingAskSession>(const QUuid &meeting)> liveAskSession;
    // The recording's transcript: live citations and "What did I miss?".
    QPointer<MeetingLiveTranscript> liveTranscript;
    // The skills of the composer's "/" menu and gallery; the built-in ones when none.
    QPointer<MeetingSkillCatalog> skills;
    // Why the AI service can't be reached here (the availability answer's reason); empty while
    // it can. Unset: reachable.
    std::function<QString()> aiUnavailable;
    // While it can't, whether what would change that is set in Settings › AI Enhancement. Unset: no.
    std::function<bool()> aiMendedInSettings;
    // Opens Settings › AI Enhancement, where a key refused or a certificate not trusted is set
    // right; none offers no way there.
    std::function<void()> openAiSettings;
    // Its changes are the page's: a key set again or a certificate trusted in Settings brings
    // Try Again back to notes that failed for it. None: only the meeting's own changes.
    QPointer<AiAvailability> aiAvailability;
    // Timers of the page (the highlight, the pill's redraw); the system clock when none.
    Clock *clock = nullptr;
};

} // namespace qh
