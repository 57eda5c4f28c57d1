#include "ui/meetings/preview/PreviewContent.h"

#include "ui/meetings/kit/MeetingStatusTexts.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QCoreApplication>

namespace qh::preview {

namespace {
// A free function has no class to take a translation context from, so every text here is looked up
// under "MeetingPreview".
QString tr(const char *text) { return QCoreApplication::translate("MeetingPreview", text); }
} // namespace

QString meetingTitle(const MeetingStore::IndexEntry &entry)
{
    if (entry.title && !entry.title->isEmpty())
        return *entry.title;
    return tr("Untitled meeting");
}

QString meetingFacts(const MeetingStore::IndexEntry &entry, const std::optional<QString> &appName, const QDateTime &now,
                     const QLocale &locale, const QTimeZone &zone)
{
    QStringList parts{meetingDayHeading(entry.startedAt, now, locale, zone), meetingTimeText(entry.startedAt, locale, zone)};
    // A recording under a minute shows no duration: 59 seconds is left out, 60 is shown.
    if (entry.durationSeconds >= 60)
        parts << meetingDurationText(entry.durationSeconds, locale);
    if (appName)
        parts << *appName;
    return bulletJoined(parts, true);
}

// The first case that applies wins. Written overview content comes before any status, so a meeting
// whose notes are being worked on again still shows the overview it has.
MeetingOverview meetingOverview(const MeetingStore::IndexEntry &entry, const std::optional<library::Digest> &digest,
                                std::optional<bool> live, bool notesWithAI, const QString &aiUnavailable,
                                MeetingNotesActivityKind activity)
{
    using Kind = MeetingOverview::Kind;
    if (digest) {
        const bool hasMention = std::any_of(digest->overviewRuns.begin(), digest->overviewRuns.end(),
                                            [](const MeetingMentionRun &run) { return run.target.has_value(); });
        // The text stays empty because the runs remain in the digest; one run with a target is
        // enough to choose this kind.
        if (hasMention)
            return {Kind::Mentions, {}, false, {}};
        // An empty overview falls through to the status line, as a missing digest does.
        if (digest->overview && !digest->overview->isEmpty())
            return {Kind::Text, *digest->overview, false, {}};
    }
    if (const auto line = meetingNotesStatus(entry.phase, entry.notes, live, activity))
        return {Kind::Status, line->text, line->isStalled, {}};
    // Notes were requested at some point but there is neither an overview nor a status to show.
    // Only `NotRequested` goes on to the message below, where a missing digest counts as being
    // unable to write notes.
    if (entry.notes != MeetingNotesState::NotRequested)
        return {Kind::NoNotes, tr("No notes were written for this meeting."), false, {}};
    // The same verdict as the meeting's own page.
    const MeetingNoNotesText none = meetingNoNotesText(notesWithAI, aiUnavailable, digest && digest->canWriteNotes);
    return {Kind::Message, {}, false, NoNotesMessage{none.title, none.message}};
}


QString seriesTitle(const MeetingSeriesRule &rule)
{
    if (rule.series.title && !rule.series.title->isEmpty())
        return *rule.series.title;
    return tr("A calendar series");
}

QString upcomingTitle(const UpcomingMeetingEvent &event)
{
    return event.event.title.isEmpty() ? tr("Untitled event") : event.event.title;
}

// The section depends on `otherAttendees`, but the list is built from all attendees who aren't
// rooms, so the current user can appear in it.
UpcomingPeople upcomingPeople(const UpcomingMeetingEvent &event, bool showsAll)
{
    UpcomingPeople out;
    out.hasSection = !event.otherAttendees().isEmpty();
    if (!out.hasSection)
        return out;
    QList<UpcomingAttendee> people;
    for (const auto &attendee : event.attendees)
        if (!attendee.isRoom)
            people << attendee;
    // Up to six people are all shown; from seven on, the collapsed list shows five. With seven,
    // two are hidden, so the toggle never stands for a single person.
    const qsizetype shown = people.size() <= 6 || showsAll ? people.size() : 5;
    for (qsizetype i = 0; i < people.size(); ++i) {
        const auto &person = people[i];
        const auto name = person.displayName();
        if (i >= shown) {
            // Hidden people without a name add no face, so `hiddenFaces` can be shorter than
            // `hiddenCount`.
            if (name)
                out.hiddenFaces << *name;
            continue;
        }
        const QString label = person.isCurrentUser ? name.value_or(QString()) + tr(" (you)") : name.value_or(tr("Someone"));
        out.shown << UpcomingPerson{label, name, person.status == UpcomingAttendee::Status::Declined};
    }
    // The toggle doesn't depend on `showsAll`, so it is still there once the list is open; only
    // the hidden count drops to 0.
    out.hasToggle = people.size() >= 7;
    out.hiddenCount = out.hasToggle && !showsAll ? int(people.size() - 5) : 0;
    return out;
}

QString upcomingTimeLine(const UpcomingMeetingEvent &event, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    const auto &e = event.event;
    // The line changes at minute boundaries: it reads the start of the current minute.
    QDateTime minute = now.toTimeZone(zone);
    // Dropping the seconds turns 10:04:59 into 10:04:00, so the countdown stays the same
    // throughout a minute.
    minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
    const QDate today = minute.date();
    // The start is moved to `zone` like `minute`, so "Today" and "Tomorrow" compare calendar days
    // there, not spans of 24 hours.
    const QDate day = e.start.toTimeZone(zone).date();
    QString dayText;
    if (day == today)
        dayText = tr("Today");
    else if (day == today.addDays(1))
        dayText = tr("Tomorrow");
    else
        dayText = meetingDateFormatStyle(locale, zone).format(e.start, QStringLiteral("EEEE"));
    const QString time = meetingTimeRangeText(e.start, e.end, locale, zone);
    const auto countdown = meetingCountdownText(e.start, e.end, minute, locale, zone, CountdownTomorrowStyle::Omitted);
    return bulletJoined({dayText, time, countdown.value_or(QString())}, true);
}

MeetingSeriesKey upcomingSeriesKey(const UpcomingMeetingEvent &event)
{
    return MeetingSeriesKey{event.event.seriesID, event.event.identifier, event.event.calendarID, event.event.title};
}

// Keeps the first five tasks and first three questions in their order; `mid` returns a shorter
// list whole, so two tasks stay two.
Recap recap(const MeetingsLibrary::LastTime &lastTime, const QDateTime &now, const QLocale &locale, const QTimeZone &zone)
{
    return {meetingDayHeading(lastTime.date, now, locale, zone), lastTime.tasks.mid(0, 5), lastTime.questions.mid(0, 3)};
}

} // namespace qh::preview
