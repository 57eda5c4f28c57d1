#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/kit/MeetingStatusTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// What the three previews of the meetings home say, worked out apart from their views.
namespace qh::preview {

// ---- A past meeting ----

QString meetingTitle(const MeetingStore::IndexEntry &entry);
// Day heading, time, length (from a minute on) and the call application, kept together.
QString meetingFacts(const MeetingStore::IndexEntry &entry, const std::optional<QString> &appName, const QDateTime &now,
                     const QLocale &locale, const QTimeZone &zone);

// The heading and sentence told when a finished meeting has no notes.
struct NoNotesMessage {
    QString heading;
    QString sentence;
    bool operator==(const NoNotesMessage &) const = default;
};

struct MeetingOverview {
    enum class Kind {
        Mentions, // the overview runs, some of them mentions
        Text,     // the overview's plain text
        Status,   // a status line (`text`, `isWarning`)
        NoNotes,  // "No notes were written for this meeting."
        Message,  // a heading and a sentence
    };
    Kind kind = Kind::Status;
    QString text;
    bool isWarning = false;
    NoNotesMessage message;
    bool operator==(const MeetingOverview &) const = default;
};
// `live`: none unless the coordinator records this meeting, else whether it is paused.
// `aiUnavailable`: why the AI service can't be reached here; empty while it can.
// `activity`: what the notes service is doing with its notes, which the status line tells as the
// meeting's row does.
MeetingOverview meetingOverview(const MeetingStore::IndexEntry &entry, const std::optional<library::Digest> &digest,
                                std::optional<bool> live, bool notesWithAI, const QString &aiUnavailable,
                                MeetingNotesActivityKind activity);

// ---- A folder ----

QString seriesTitle(const MeetingSeriesRule &rule);

// ---- An upcoming event ----

QString upcomingTitle(const UpcomingMeetingEvent &event);

struct UpcomingPerson {
    QString label;
    std::optional<QString> avatarName;
    bool isDeclined = false;
    bool operator==(const UpcomingPerson &) const = default;
};
struct UpcomingPeople {
    bool hasSection = false;       // someone other than the user is invited
    QList<UpcomingPerson> shown;
    bool hasToggle = false;        // seven people or more
    int hiddenCount = 0;           // while collapsed
    QStringList hiddenFaces;       // display names of the hidden people, collapsed
    bool operator==(const UpcomingPeople &) const = default;
};
// Everyone but rooms, the user included; all of them up to six, else the first five until
// expanded.
UpcomingPeople upcomingPeople(const UpcomingMeetingEvent &event, bool showsAll);

// Day ("Today", "Tomorrow" or the weekday), time range and countdown, kept together.
QString upcomingTimeLine(const UpcomingMeetingEvent &event, const QDateTime &now, const QLocale &locale,
                         const QTimeZone &zone);

MeetingSeriesKey upcomingSeriesKey(const UpcomingMeetingEvent &event);

struct Recap {
    QString heading;
    QStringList tasks;     // the first five
    QStringList questions; // the first three
    bool operator==(const Recap &) const = default;
};
Recap recap(const MeetingsLibrary::LastTime &lastTime, const QDateTime &now, const QLocale &locale, const QTimeZone &zone);

} // namespace qh::preview
