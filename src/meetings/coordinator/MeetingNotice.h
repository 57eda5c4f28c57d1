#pragma once

#include "meetings/detection/MeetingCandidate.h"
#include "meetings/detection/MeetingEndDetector.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The coordinator's own notice and action values; the floating widget draws the notices and
// hands the actions back as they are.
namespace qh::meetings {

// The one card the coordinator shows about a meeting. Fields a kind does not use stay at their
// defaults, so comparing every field is the equality of the cards.
struct MeetingNotice {
    enum class Kind {
        Detected,
        Introduction,
        Countdown,
        Finishing,
        UncertainEnd,
        DifferentCall,
        MaximumLengthWarning,
        StartedByMistake,
        NotesReady,
        CalendarReminder,
        ModelsNeeded,
        AutoStarted,
        HourlyCheckIn,
        SystemAudioMissing,
        SystemAudioCheck,
        OfferTurnOff,
        SuggestionsTurnedOff,
        ModelsDownloading,
        SetupInvitation,
        LinkNotOpened,
        DiskFull,
        WriteFailed,
    };

    Kind kind = Kind::AutoStarted;
    std::optional<QString> title; // detected, introduction, countdown, differentCall, notesReady, calendarReminder
    MeetingCatalog::Service service = MeetingCatalog::Service::Unknown; // detected
    bool weak = false;                                                  // detected
    double seconds = 0; // countdown, finishing; remaining of maximumLengthWarning
    MeetingEndUncertainty reason = MeetingEndUncertainty::MissingSignals; // uncertainEnd
    std::optional<MeetingCandidate> candidate;                            // differentCall
    QUuid meetingID;                                                      // startedByMistake, notesReady, diskFull
    std::optional<QUrl> link; // calendarReminder, linkNotOpened
    QDateTime startsAt;                                                   // calendarReminder
    int openTasks = 0;                                                    // calendarReminder
    bool takesNotes = false;                                              // calendarReminder
    std::optional<qint64> bytes;                                          // modelsNeeded
    bool downloadFailed = false;                                          // modelsNeeded: the last download stopped

    // Field by field; the title compares as text, so its composed and decomposed forms (call
    // windows and calendar servers give either) are the same card.
    bool operator==(const MeetingNotice &other) const;

    // Seconds on screen before the card goes by itself; none for cards that wait for an answer.
    std::optional<double> duration() const;

    static MeetingNotice of(Kind kind);
    static MeetingNotice detected(std::optional<QString> title, MeetingCatalog::Service service, bool weak);
    static MeetingNotice introduction(std::optional<QString> title);
    static MeetingNotice countdown(std::optional<QString> title, double seconds);
    static MeetingNotice finishing(double seconds);
    static MeetingNotice uncertainEnd(MeetingEndUncertainty reason);
    static MeetingNotice differentCall(MeetingCandidate candidate, std::optional<QString> title);
    static MeetingNotice maximumLengthWarning(double remaining);
    static MeetingNotice startedByMistake(const QUuid &meetingID);
    static MeetingNotice notesReady(const QUuid &meetingID, std::optional<QString> title);
    static MeetingNotice diskFull(const QUuid &meetingID);
    static MeetingNotice calendarReminder(QString title, std::optional<QUrl> link, QDateTime startsAt, int openTasks,
                                          bool takesNotes);
    static MeetingNotice modelsNeeded(std::optional<qint64> bytes);
    // A join whose link nothing on the desktop could open (no web browser): the link to copy.
    static MeetingNotice linkNotOpened(QUrl link);
};

QString noticeKindName(MeetingNotice::Kind kind);

// A view's answer to a card.
struct MeetingNoticeAction {
    enum class Kind {
        FinishAndStartNew,
        Discard,
        Keep,
        Open,
        Join,
        TakeNotes,
        NotNow,
        Later,
        CancelCountdown,
        Stop,
        KeepGoing,
        AddTime,
        AllowSystemAudio,
        TurnOffSuggestions,
        KeepSuggestions,
        DownloadModels,
        OpenMeetingsSetup,
        Dismiss,
        CopyLink,
    };
    Kind kind = Kind::Dismiss;
    std::optional<MeetingCandidate> candidate; // finishAndStartNew
    QUuid meetingID;                           // discard, keep, open
    QUrl link; // join, copyLink
    bool takeNotes = false;                    // join

    bool operator==(const MeetingNoticeAction &) const = default;

    static MeetingNoticeAction of(Kind kind);
    static MeetingNoticeAction forMeeting(Kind kind, const QUuid &id);
    static MeetingNoticeAction finishAndStartNew(MeetingCandidate candidate);
    static MeetingNoticeAction join(const QUrl &link, bool takeNotes);
    static MeetingNoticeAction copyLink(const QUrl &link);
};

QString actionKindName(MeetingNoticeAction::Kind kind);

} // namespace qh::meetings
