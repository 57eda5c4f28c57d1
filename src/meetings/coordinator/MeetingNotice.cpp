/*
 * Builds the cards about a meeting and the answers to them as plain values, and gives each kind
 * its display time and its name. The named constructors start from of(), which sets the kind and
 * leaves the other fields at their defaults, then fill in what that kind needs. Equality relies on
 * those defaults: two cards match when their kind and every field match, which is how the reminder
 * refresh tells that its card is still the one on show. The two name functions index tables that
 * must follow the order of their enums.
 */
#include "meetings/coordinator/MeetingNotice.h"

#include "core/UnicodeText.h"

namespace qh::meetings {

// Only countdown and finishing take their time from the card; the other kinds have a fixed time or
// none. The switch has no default, so a compiler can warn when a new kind is missing here.
std::optional<double> MeetingNotice::duration() const
{
    switch (kind) {
    case Kind::Detected: return 20;
    case Kind::Introduction: return 30;
    case Kind::Countdown: return seconds;
    case Kind::Finishing: return seconds;
    case Kind::UncertainEnd: return std::nullopt;
    case Kind::DifferentCall: return std::nullopt;
    // Here seconds holds the recording time left, not the time on screen: a warning with 300 s
    // remaining still goes after 30 s.
    case Kind::MaximumLengthWarning: return 30;
    case Kind::StartedByMistake: return 60;
    case Kind::NotesReady: return 10;
    case Kind::CalendarReminder: return 60;
    case Kind::ModelsNeeded: return 30;
    case Kind::AutoStarted: return 8;
    case Kind::HourlyCheckIn: return 30;
    case Kind::SystemAudioMissing: return std::nullopt;
    case Kind::SystemAudioCheck: return 30;
    case Kind::OfferTurnOff: return 30;
    case Kind::SuggestionsTurnedOff: return 10;
    case Kind::ModelsDownloading: return 10;
    case Kind::SetupInvitation: return 30;
    case Kind::LinkNotOpened: return 30;
    // Stays until the user has read why the notes stopped.
    case Kind::DiskFull: return std::nullopt;
    // Stays until what the recording kept has been finished.
    case Kind::WriteFailed: return std::nullopt;
    }
    // Reached only by a value outside the enum, which is then treated as a card that waits for an
    // answer.
    return std::nullopt;
}

// Written by hand because of the title, so a field added to the struct must be added here too, or
// cards differing only in it would count as the same.
bool MeetingNotice::operator==(const MeetingNotice &other) const
{
    // Titles must be both present or both absent before they are compared; the !title test keeps
    // two absent ones from being dereferenced. An "é" stored as one code point equals an "e"
    // followed by a combining accent.
    const bool sameTitle = title.has_value() == other.title.has_value() && (!title || unicode::canonicallyEqual(*title, *other.title));
    return kind == other.kind && sameTitle && service == other.service && weak == other.weak && seconds == other.seconds
        && reason == other.reason && candidate == other.candidate && meetingID == other.meetingID && link == other.link
        && startsAt == other.startsAt && openTasks == other.openTasks && takesNotes == other.takesNotes
        && bytes == other.bytes && downloadFailed == other.downloadFailed;
}

MeetingNotice MeetingNotice::of(Kind kind)
{
    MeetingNotice n;
    n.kind = kind;
    return n;
}

MeetingNotice MeetingNotice::detected(std::optional<QString> title, MeetingCatalog::Service service, bool weak)
{
    MeetingNotice n = of(Kind::Detected);
    n.title = std::move(title);
    n.service = service;
    n.weak = weak;
    return n;
}

MeetingNotice MeetingNotice::introduction(std::optional<QString> title)
{
    MeetingNotice n = of(Kind::Introduction);
    n.title = std::move(title);
    return n;
}

// The seconds given are also the card's display time, so the card goes when the countdown has run
// out.
MeetingNotice MeetingNotice::countdown(std::optional<QString> title, double seconds)
{
    MeetingNotice n = of(Kind::Countdown);
    n.title = std::move(title);
    n.seconds = seconds;
    return n;
}

MeetingNotice MeetingNotice::finishing(double seconds)
{
    MeetingNotice n = of(Kind::Finishing);
    n.seconds = seconds;
    return n;
}

MeetingNotice MeetingNotice::uncertainEnd(MeetingEndUncertainty reason)
{
    MeetingNotice n = of(Kind::UncertainEnd);
    n.reason = reason;
    return n;
}

// The card carries the other call itself, so an answer made with finishAndStartNew can name that
// call without looking it up again.
MeetingNotice MeetingNotice::differentCall(MeetingCandidate candidate, std::optional<QString> title)
{
    MeetingNotice n = of(Kind::DifferentCall);
    n.candidate = std::move(candidate);
    n.title = std::move(title);
    return n;
}

MeetingNotice MeetingNotice::maximumLengthWarning(double remaining)
{
    MeetingNotice n = of(Kind::MaximumLengthWarning);
    n.seconds = remaining;
    return n;
}

MeetingNotice MeetingNotice::startedByMistake(const QUuid &meetingID)
{
    MeetingNotice n = of(Kind::StartedByMistake);
    n.meetingID = meetingID;
    return n;
}

MeetingNotice MeetingNotice::notesReady(const QUuid &meetingID, std::optional<QString> title)
{
    MeetingNotice n = of(Kind::NotesReady);
    n.meetingID = meetingID;
    n.title = std::move(title);
    return n;
}

MeetingNotice MeetingNotice::diskFull(const QUuid &meetingID)
{
    MeetingNotice n = of(Kind::DiskFull);
    n.meetingID = meetingID;
    return n;
}

// Start and task count take part in equality, so a reminder for a moved meeting is a different
// card even under the same title and link.
MeetingNotice MeetingNotice::calendarReminder(QString title, std::optional<QUrl> link, QDateTime startsAt, int openTasks,
                                              bool takesNotes)
{
    MeetingNotice n = of(Kind::CalendarReminder);
    n.title = std::move(title);
    n.link = std::move(link);
    n.startsAt = std::move(startsAt);
    n.openTasks = openTasks;
    n.takesNotes = takesNotes;
    return n;
}

// An absent size stays absent instead of becoming 0. downloadFailed keeps its default false here,
// so a caller reporting a stopped download has to set it afterwards.
MeetingNotice MeetingNotice::modelsNeeded(std::optional<qint64> bytes)
{
    MeetingNotice n = of(Kind::ModelsNeeded);
    n.bytes = bytes;
    return n;
}

MeetingNotice MeetingNotice::linkNotOpened(QUrl link)
{
    MeetingNotice n = of(Kind::LinkNotOpened);
    n.link = std::move(link);
    return n;
}

// The table is indexed by the enum's number, so a new kind needs its name at the same position.
// CalendarReminder is number 9 and gives the tenth entry, "calendarReminder". There is no range
// check: kind must be a declared value.
QString noticeKindName(MeetingNotice::Kind kind)
{
    static const char *const names[] = {
        "detected",      "introduction",         "countdown",         "finishing",          "uncertainEnd",
        "differentCall", "maximumLengthWarning", "startedByMistake",  "notesReady",         "calendarReminder",
        "modelsNeeded",  "autoStarted",          "hourlyCheckIn",     "systemAudioMissing", "systemAudioCheck",
        "offerTurnOff",  "suggestionsTurnedOff", "modelsDownloading", "setupInvitation",    "linkNotOpened",
        "diskFull",      "writeFailed",
    };
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

MeetingNoticeAction MeetingNoticeAction::of(Kind kind)
{
    MeetingNoticeAction a;
    a.kind = kind;
    return a;
}

// For the answers that concern a stored meeting; the kind is taken as given and not checked
// against those that use an ID.
MeetingNoticeAction MeetingNoticeAction::forMeeting(Kind kind, const QUuid &id)
{
    MeetingNoticeAction a = of(kind);
    a.meetingID = id;
    return a;
}

MeetingNoticeAction MeetingNoticeAction::finishAndStartNew(MeetingCandidate candidate)
{
    MeetingNoticeAction a = of(Kind::FinishAndStartNew);
    a.candidate = std::move(candidate);
    return a;
}

// takeNotes tells a plain join from one that should also take notes, so both share the kind Join.
MeetingNoticeAction MeetingNoticeAction::join(const QUrl &link, bool takeNotes)
{
    MeetingNoticeAction a = of(Kind::Join);
    a.link = link;
    a.takeNotes = takeNotes;
    return a;
}

MeetingNoticeAction MeetingNoticeAction::copyLink(const QUrl &link)
{
    MeetingNoticeAction a = of(Kind::CopyLink);
    a.link = link;
    return a;
}

// Follows the order of MeetingNoticeAction::Kind in the same way: Join is number 4 and gives the
// fifth entry, "join". A kind added in the middle of the enum shifts every later name unless the
// table is changed with it.
QString actionKindName(MeetingNoticeAction::Kind kind)
{
    static const char *const names[] = {
        "finishAndStartNew",
        "discard",
        "keep",
        "open",
        "join",
        "takeNotes",
        "notNow",
        "later",
        "cancelCountdown",
        "stop",
        "keepGoing",
        "addTime",
        "allowSystemAudio",
        "turnOffSuggestions",
        "keepSuggestions",
        "downloadModels",
        "openMeetingsSetup",
        "dismiss",
        "copyLink",
    };
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

} // namespace qh::meetings
