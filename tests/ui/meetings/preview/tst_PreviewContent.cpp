/*
 * Pins down the texts and counts of the meeting previews: attendees, recap, time line, overview,
 * facts and fallback titles. Small builders make events and library entries with known values, and
 * the tests hand these to the preview functions, with a fixed now, locale and zone where the
 * result depends on them. Table rows are streamed in column order, so a new column needs a value
 * in each row of its table.
 */
#include "ui/meetings/preview/PreviewContent.h"

#include <QTest>

using namespace qh;
using namespace qh::preview;
using Kind = MeetingOverview::Kind;
using AttendeeStatus = UpcomingAttendee::Status;

Q_DECLARE_METATYPE(qh::preview::MeetingOverview::Kind)

namespace {

const QTimeZone zone("Europe/Madrid");
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Passing std::nullopt as the name makes a nameless attendee. The email is not set here, so tests
// that need one fill it in themselves.
UpcomingAttendee person(std::optional<QString> name, AttendeeStatus status = AttendeeStatus::Accepted, bool me = false, bool room = false)
{
    UpcomingAttendee a;
    a.name = std::move(name);
    a.status = status;
    a.isCurrentUser = me;
    a.isRoom = room;
    return a;
}

// "others" counts neither the user nor the room. eventWith(5) holds seven attendees, Sam, Room 4
// and P1 to P5, of which six are people.
UpcomingMeetingEvent eventWith(int others, bool withMe = true)
{
    UpcomingMeetingEvent e;
    e.event.identifier = QStringLiteral("ev");
    if (withMe)
        e.attendees << person(QStringLiteral("Sam"), AttendeeStatus::Accepted, true);
    // The room is added in each case, so a count that took it for a person would be one too high
    // in the tests built on this.
    e.attendees << person(QStringLiteral("Room 4"), AttendeeStatus::Accepted, false, true);
    for (int i = 0; i < others; ++i)
        e.attendees << person(QStringLiteral("P%1").arg(i + 1));
    return e;
}

QStringList labels(const UpcomingPeople &people)
{
    QStringList out;
    for (const auto &p : people.shown)
        out << p.label;
    return out;
}

// The id is random, so tests must not depend on it. The start is 09:30 on the 4th, which the facts
// test relies on for its "Today", and the length is 30 minutes unless a test changes it.
MeetingStore::IndexEntry entry(MeetingPhase phase, MeetingNotesState notes)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuid();
    e.phase = phase;
    e.notes = notes;
    e.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30), zone);
    e.durationSeconds = 1800;
    return e;
}

} // namespace

class tst_PreviewContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other tests. It keeps text formatted through a
    // default-constructed QLocale from following the machine's language.
    void initTestCase() { QLocale::setDefault(english); }

    // The counts in "shown" and "hidden" include the user, so a row with n others is about n + 1
    // people. Up to six are listed in full; from seven on, five are shown and the rest fold away.
    void attendeeRules_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("section");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<int>("hidden");
        // The room is in this event too, and it is not enough to make a section.
        QTest::newRow("only the user") << 0 << false << false << 0 << false << 0;
        QTest::newRow("one other lists both") << 1 << false << true << 2 << false << 0;
        QTest::newRow("exactly six people") << 5 << false << true << 6 << false << 0;
        // Six others and the user make seven: five shown and two hidden. As six still fit, folding
        // hides at least two people.
        QTest::newRow("seven folds after five") << 6 << false << true << 5 << true << 2;
        // The toggle stays when the list is expanded, although nothing is hidden any more.
        QTest::newRow("seven expanded") << 6 << true << true << 7 << true << 0;
        QTest::newRow("twenty") << 19 << false << true << 5 << true << 15;
    }
    void attendeeRules()
    {
        QFETCH(int, others);
        QFETCH(bool, expanded);
        const auto people = upcomingPeople(eventWith(others), expanded);
        // QTEST compares with the named column of the current row, which is why the expected
        // values are not fetched above.
        QTEST(people.hasSection, "section");
        QTEST(int(people.shown.size()), "shown");
        QTEST(people.hasToggle, "toggle");
        QTEST(people.hiddenCount, "hidden");
        for (const auto &p : people.shown)
            QVERIFY(p.label != "Room 4");
    }

    void attendeeLabels()
    {
        UpcomingMeetingEvent e;
        e.attendees << person(QStringLiteral("  Sam  "), AttendeeStatus::Accepted, true) << person(std::nullopt, AttendeeStatus::Declined)
                    << person(QStringLiteral("Ana"), AttendeeStatus::Tentative) << person(QStringLiteral("Jon"), AttendeeStatus::Pending);
        // With no name but an email, the label is the part before the @, here "leo".
        UpcomingAttendee mailOnly;
        mailOnly.email = QStringLiteral("leo@example.com");
        e.attendees << mailOnly;
        const auto people = upcomingPeople(e, false);
        // Names are trimmed before the suffix is added, so "  Sam  " becomes "Sam (you)".
        // "Someone" stands in only where there is neither a name nor an email.
        QCOMPARE(labels(people), (QStringList{"Sam (you)", "Someone", "Ana", "Jon", "leo"}));
        QCOMPARE(people.shown[1].isDeclined, true);
        // The "Someone" placeholder is for the label alone; the avatar name stays empty.
        QCOMPARE(people.shown[1].avatarName, std::optional<QString>());
        // Only Declined sets the flag; Tentative and Pending do not.
        QCOMPARE(people.shown[2].isDeclined, false);
        QCOMPARE(people.shown[3].isDeclined, false);

        // For the user without a name the suffix is still added, here to an empty name, and
        // "Someone" is not used.
        UpcomingMeetingEvent nameless;
        nameless.attendees << person(std::nullopt, AttendeeStatus::Accepted, true) << person(QStringLiteral("Ana"));
        QCOMPARE(labels(upcomingPeople(nameless, false)), (QStringList{" (you)", "Ana"}));
    }

    void hiddenFacesLeaveOutTheNameless()
    {
        auto e = eventWith(5);
        // This makes eight people: Sam and P1 to P4 are shown, while P5, the nameless one and Zed
        // are hidden.
        e.attendees << person(std::nullopt) << person(QStringLiteral("Zed"));
        const auto people = upcomingPeople(e, false);
        // The nameless person counts among the three hidden but has no entry in hiddenFaces, so
        // the list can be shorter than the count.
        QCOMPARE(people.hiddenCount, 3);
        QCOMPARE(people.hiddenFaces, (QStringList{"P5", "Zed"}));
    }

    void recapShowsFiveTasksAndThreeQuestions()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 3), QTime(10, 0), zone);
        for (int i = 0; i < 8; ++i)
            last.tasks << QStringLiteral("Task %1").arg(i);
        // Task 1 now reads "Task 0". Removing duplicates would move "Task 5" into the five that
        // are kept.
        last.tasks[1] = last.tasks[0]; // equal texts are all shown
        for (int i = 0; i < 4; ++i)
            last.questions << QStringLiteral("Question %1").arg(i);
        // The last meeting was on the 3rd and now is the 4th in the same zone, hence the
        // "Yesterday" heading.
        const auto r = recap(last, QDateTime(QDate(2026, 3, 4), QTime(11, 0), zone), english, zone);
        QCOMPARE(r.tasks, (QStringList{"Task 0", "Task 0", "Task 2", "Task 3", "Task 4"}));
        QCOMPARE(r.questions, (QStringList{"Question 0", "Question 1", "Question 2"}));
        QVERIFY(r.heading.startsWith("Yesterday"));
    }

    void seriesKeyOfTheEvent()
    {
        UpcomingMeetingEvent e;
        e.event.identifier = QStringLiteral("item-1");
        e.event.title = QStringLiteral("Weekly");
        e.event.seriesID = QStringLiteral("series-9");
        e.event.calendarID = QStringLiteral("cal");
        // The key takes series id, event id, calendar id and title in that order. The four values
        // differ, so two swapped fields would fail here.
        QCOMPARE(upcomingSeriesKey(e), (MeetingSeriesKey{"series-9", "item-1", "cal", "Weekly"}));
    }

    void timeLine_data()
    {
        QTest::addColumn<int>("startsInMinutes");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<QString>("time"); // as the upcoming row tells it: the day period once
        // Now is 11:00 on the 4th; a start 13 hours on is tomorrow at 00:00 and more than 12 hours away.
        QTest::newRow("today, in minutes") << 25 << "Today" << true << "12:55 – 1:25pm";
        // Counted from 12:30 on the 4th, 13 hours on is 01:30 on the 5th. That is more than 12
        // hours away, so no countdown is expected.
        QTest::newRow("tomorrow, 13 hours away") << 13 * 60 << "Tomorrow" << false << "1:30 – 2:00am";
        // 690 minutes from 12:30 is midnight exactly, so the day already reads "Tomorrow" while
        // the start is near enough for a countdown. The two are decided separately.
        QTest::newRow("tomorrow, 11 hours away") << 11 * 60 + 30 << "Tomorrow" << true << "12:00 – 12:30am";
    }
    void timeLine()
    {
        QFETCH(int, startsInMinutes);
        QFETCH(QString, day);
        QFETCH(bool, countdown);
        // The 40 seconds put now inside a minute. They are taken off again below so that starts
        // fall on whole minutes: 12:30:00 plus 25 minutes is 12:55, although only 24 minutes and
        // 20 seconds remain.
        const QDateTime now(QDate(2026, 3, 4), QTime(12, 30, 40), zone);
        UpcomingMeetingEvent e;
        e.event.start = now.addSecs(-40).addSecs(startsInMinutes * 60);
        e.event.end = e.event.start.addSecs(1800);
        const QString line = upcomingTimeLine(e, now, english, zone);
        // The parts are joined by a no-break space, a bullet and a plain space. The split needs
        // exactly this sequence, or the whole line comes back as one part.
        const QStringList parts = line.split(QStringLiteral("\u00A0\u2022 "));
        QFETCH(QString, time);
        QCOMPARE(parts.first(), day);
        // The time can hold no-break and thin spaces, which are turned into plain ones so that the
        // table can be written with ordinary spaces.
        QCOMPARE(QString(parts.at(1)).replace(QChar(0x00A0), u' ').replace(QChar(0x2009), u' '), time);
        // Day and time are two parts, and the countdown is a third only when there is one.
        QCOMPARE(parts.size(), countdown ? 3 : 2);
        if (countdown)
            QVERIFY(parts.last().startsWith(QStringLiteral("in")));
    }

    void overview_data()
    {
        // Phase and notes travel as plain integers and are cast back to their enums in overview(),
        // so these two need no column type of their own.
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("live"); // -1 none, 0 recording, 1 paused
        QTest::addColumn<int>("digestKind"); // 0 none, 1 empty, 2 text, 3 mentions, 4 can write
        QTest::addColumn<bool>("ai");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");
        using P = MeetingPhase;
        using N = MeetingNotesState;
        // For mentions the content is in the runs, so the plain text is expected to be empty.
        QTest::newRow("mentions") << int(P::Ready) << int(N::Ready) << -1 << 3 << true << Kind::Mentions << "" << false;
        QTest::newRow("text") << int(P::Ready) << int(N::Ready) << -1 << 2 << true << Kind::Text << "We agreed." << false;
        // Notes are marked Ready, but the digest has no overview text and its one run mentions
        // nobody, so the result says that no notes were written.
        QTest::newRow("empty overview falls through") << int(P::Ready) << int(N::Ready) << -1 << 1 << true << Kind::NoNotes
                                                      << "No notes were written for this meeting." << false;
        // The live state is looked at before the stored phase: Processing would read "Finishing…",
        // but a paused recording reads "Paused".
        QTest::newRow("paused wins over phase") << int(P::Processing) << int(N::Pending) << 1 << 0 << true << Kind::Status
                                                << "Paused" << false;
        // Live 0 gives "Recording" even though phase and notes are both Ready already.
        QTest::newRow("finishing reads recording") << int(P::Ready) << int(N::Ready) << 0 << 0 << true << Kind::Status
                                                   << "Recording" << false;
        QTest::newRow("writing") << int(P::Ready) << int(N::Generating) << -1 << 0 << true << Kind::Status << "Writing notes…" << false;
        // Waiting for a connection and the two failures are the states that warn; writing and
        // finishing are ordinary progress.
        QTest::newRow("no connection") << int(P::Ready) << int(N::WaitingForConnection) << -1 << 0 << true << Kind::Status
                                       << "Waiting for a connection" << true;
        QTest::newRow("notes failed") << int(P::Ready) << int(N::Failed) << -1 << 0 << true << Kind::Status
                                      << "The notes couldn’t be written" << true;
        QTest::newRow("transcript failed") << int(P::ProcessingFailed) << int(N::NotRequested) << -1 << 0 << true << Kind::Status
                                           << "The transcript couldn’t be finished" << true;
        QTest::newRow("processing") << int(P::Processing) << int(N::Pending) << -1 << 0 << true << Kind::Status << "Finishing…" << false;
        // The digest says notes can be written, yet the switched-off setting decides the heading.
        QTest::newRow("AI notes off") << int(P::Ready) << int(N::NotRequested) << -1 << 4 << false << Kind::Message
                                      << "AI notes are off" << false;
        QTest::newRow("can be written now") << int(P::Ready) << int(N::NotRequested) << -1 << 4 << true << Kind::Message
                                            << "No notes for this meeting yet" << false;
        // Notes that cannot be written drop the "yet" from the heading. The next row expects the
        // same when there is no digest.
        QTest::newRow("too little said") << int(P::Ready) << int(N::NotRequested) << -1 << 1 << true << Kind::Message
                                         << "No notes for this meeting" << false;
        QTest::newRow("no digest at all") << int(P::Ready) << int(N::NotRequested) << -1 << 0 << true << Kind::Message
                                          << "No notes for this meeting" << false;
    }
    void overview()
    {
        QFETCH(int, phase);
        QFETCH(int, notes);
        QFETCH(int, live);
        QFETCH(int, digestKind);
        QFETCH(bool, ai);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        const auto e = entry(MeetingPhase(phase), MeetingNotesState(notes));
        std::optional<library::Digest> digest;
        // Each kind fills in one thing only, so a row shows the effect of that alone. Kind 0
        // leaves the optional empty, which differs from a digest with nothing in it.
        if (digestKind > 0) {
            digest.emplace();
            if (digestKind == 2)
                digest->overview = QStringLiteral("We agreed.");
            if (digestKind == 3)
                digest->overviewRuns = {MeetingMentionRun{"Ana", MeetingMentionTarget::forSpeaker("S1"), {}, false, true}};
            if (digestKind == 1)
                digest->overviewRuns = {MeetingMentionRun{"plain", std::nullopt, {}, false, false}};
            digest->canWriteNotes = digestKind == 4;
        }
        // Live becomes an optional flag: -1 is no live recording, 0 is false for recording and 1
        // is true for paused.
        const auto shown = meetingOverview(e, digest, live < 0 ? std::nullopt : std::optional(live == 1), ai, QString(), std::nullopt);
        QCOMPARE(shown.kind, kind);
        // A Message carries its words in message.heading; the other kinds are compared through
        // text.
        QCOMPARE(shown.kind == Kind::Message ? shown.message.heading : shown.text, text);
        QCOMPARE(shown.isWarning, warning);
    }

    // Without an AI service a meeting without notes gives that reason where enough was said,
    // never that the notes can be written now; with too little said it says so at once, as it
    // will once the AI can be used.
    void overviewWithoutAnAiService()
    {
        const auto e = entry(MeetingPhase::Ready, MeetingNotesState::NotRequested);
        const QString reason = QStringLiteral("Sign in to enable: add your access token in Settings › AI Enhancement.");
        // The heading is the same in both rounds; only the sentence tells them apart. It holds the
        // service's reason when enough was said, and the "Too little" text otherwise, never both.
        for (const bool longEnough : {false, true}) {
            library::Digest digest;
            digest.canWriteNotes = longEnough;
            const auto shown = meetingOverview(e, digest, std::nullopt, true, reason, std::nullopt);
            QCOMPARE(shown.kind, Kind::Message);
            QCOMPARE(shown.message.heading, QStringLiteral("No notes for this meeting"));
            QCOMPARE(shown.message.sentence.contains(reason), longEnough);
            QCOMPARE(shown.message.sentence.contains(QStringLiteral("Too little was said to write notes.")), !longEnough);
            // With too little said, the sentence must equal the one given for an empty reason, so
            // nothing about the service shows through.
            if (!longEnough)
                QCOMPARE(shown.message.sentence, meetingOverview(e, digest, std::nullopt, true, QString(), std::nullopt).message.sentence);
        }
        // Turned off by the user, that comes first.
        QCOMPARE(meetingOverview(e, library::Digest{}, std::nullopt, false, reason, std::nullopt).message.heading, QStringLiteral("AI notes are off"));
    }

    void facts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("app");
        QTest::addColumn<int>("parts");
        // A length under 60 seconds is left out of the line, which drops it from four parts to
        // three; exactly 60 seconds is kept.
        QTest::newRow("59 seconds has no length") << 59.0 << std::optional<QString>("Zoom") << 3;
        QTest::newRow("a minute has its length") << 60.0 << std::optional<QString>("Zoom") << 4;
        // An absent application leaves out its part entirely, without an empty part between
        // separators.
        QTest::newRow("without an application") << 1800.0 << std::optional<QString>() << 3;
        QTest::newRow("all four") << 1800.0 << std::optional<QString>("Zoom") << 4;
    }
    void facts()
    {
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, app);
        auto e = entry(MeetingPhase::Ready, MeetingNotesState::Ready);
        e.durationSeconds = seconds;
        // Now is 12:00 on the 4th, the day the entry starts, so the line must begin with "Today,".
        const QString line = meetingFacts(e, app, QDateTime(QDate(2026, 3, 4), QTime(12, 0), zone), english, zone);
        QTEST(int(line.split(QStringLiteral("\u00A0\u2022 ")).size()), "parts");
        QVERIFY(line.startsWith(QStringLiteral("Today,")));
    }

    void folderTexts()
    {
        MeetingSeriesRule rule;
        // The rule has no title yet, so the general wording is expected; once a title is set, that
        // is used unchanged.
        QCOMPARE(seriesTitle(rule), QString("A calendar series"));
        rule.series.title = QStringLiteral("Weekly");
        QCOMPARE(seriesTitle(rule), QString("Weekly"));
        UpcomingMeetingEvent e;
        // An event with an untouched title gets a placeholder instead of an empty string.
        QCOMPARE(upcomingTitle(e), QString("Untitled event"));
    }
};

QTEST_GUILESS_MAIN(tst_PreviewContent)
#include "tst_PreviewContent.moc"
