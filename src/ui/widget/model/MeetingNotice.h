#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The meeting side's values as the widget sees them: the notices the meeting coordinator raises,
// the choices their buttons hand back, and the meeting pill. They stand here until the meetings
// area lands, and then move there unchanged.
namespace qh {

// A detected call; the widget only carries it from a notice back into its action.
struct MeetingNoticeCandidate {
    QString appName;
    QString title;
    bool operator==(const MeetingNoticeCandidate &) const = default;
};

// What a meeting notice's button asks the coordinator to do.
struct MeetingNoticeAction {
    enum class Kind {
        finishAndStartNew,
        discard,
        keep,
        open,
        join,
        takeNotes,
        notNow,
        later,
        cancelCountdown,
        stop,
        keepGoing,
        addTime,
        allowSystemAudio,
        turnOffSuggestions,
        keepSuggestions,
        downloadModels,
        openMeetingsSetup,
        dismiss,
        copyLink,
    };
    Kind kind = Kind::dismiss;
    MeetingNoticeCandidate candidate; // finishAndStartNew
    QUuid meetingId;            // discard, keep, open
    QUrl link; // join, copyLink
    bool takeNotes = false;     // join

    static MeetingNoticeAction of(Kind kind) { MeetingNoticeAction a; a.kind = kind; return a; }
    static MeetingNoticeAction forMeeting(Kind kind, const QUuid &id) { MeetingNoticeAction a; a.kind = kind; a.meetingId = id; return a; }
    static MeetingNoticeAction finishAndStartNewFor(const MeetingNoticeCandidate &c) { MeetingNoticeAction a; a.kind = Kind::finishAndStartNew; a.candidate = c; return a; }
    static MeetingNoticeAction joinAt(const QUrl &link, bool takeNotes) { MeetingNoticeAction a; a.kind = Kind::join; a.link = link; a.takeNotes = takeNotes; return a; }
    static MeetingNoticeAction copyLinkOf(const QUrl &link)
    {
        MeetingNoticeAction a;
        a.kind = Kind::copyLink;
        a.link = link;
        return a;
    }
    bool operator==(const MeetingNoticeAction &) const = default;
};

// A notice the meeting coordinator raises for the widget; fields not used by a kind stay default.
struct MeetingNotice {
    enum class Kind {
        detected,
        introduction,
        countdown,
        finishing,
        uncertainEnd,
        differentCall,
        maximumLengthWarning,
        startedByMistake,
        notesReady,
        calendarReminder,
        modelsNeeded,
        autoStarted,
        hourlyCheckIn,
        systemAudioMissing,
        systemAudioCheck,
        offerTurnOff,
        suggestionsTurnedOff,
        modelsDownloading,
        setupInvitation,
        linkNotOpened,
    };
    enum class EndUncertainty { missingSignals, silence };

    Kind kind = Kind::autoStarted;
    std::optional<QString> title;   // detected, introduction, countdown, differentCall, notesReady; calendarReminder (plain)
    QString service;                // detected
    bool weak = false;              // detected
    double seconds = 0;             // countdown, finishing; remaining of maximumLengthWarning
    EndUncertainty reason = EndUncertainty::silence; // uncertainEnd
    MeetingNoticeCandidate candidate;     // differentCall
    QUuid meetingId;                // startedByMistake, notesReady
    std::optional<QUrl> link; // calendarReminder, linkNotOpened
    QDateTime startsAt;             // calendarReminder
    int openTasks = 0;              // calendarReminder
    bool takesNotes = false;        // calendarReminder
    std::optional<qint64> bytes;    // modelsNeeded
    bool downloadFailed = false;    // modelsNeeded: the last download stopped

    static MeetingNotice of(Kind kind) { MeetingNotice n; n.kind = kind; return n; }
    bool operator==(const MeetingNotice &) const = default;
};

// What the meeting pill shows.
struct WidgetMeetingPillState {
    enum class Phase { recording, paused, finishing };
    Phase phase = Phase::recording;
    QString title;
    int words = 0;
    bool isNotepadInFront = false;
    bool operator==(const WidgetMeetingPillState &) const = default;
};

} // namespace qh
