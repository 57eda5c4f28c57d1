/*
 * Checks the day arithmetic and wording behind a task's due date: the weekday number, the quick
 * choices, the relative day text and the label with its help text. Each test reads its cases from
 * a data table and passes the current time, the zone and the locale as arguments, so the results
 * do not depend on the machine's clock or settings. dated() builds the tasks for the label cases,
 * where the day, the spoken phrase, who set the day, the done flag and the meeting's date together
 * decide the outcome.
 */
#include "TaskFixtures.h"

#include "ui/meetings/tasks/TaskDays.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using State = TaskDueLabel::State;

// Lets the optional label be a column type in the test data, empty value included. It has to stand
// outside any namespace and before the type's first use in a table.
Q_DECLARE_METATYPE(std::optional<TaskDueLabel>)

namespace {

// Fixed, because expected texts such as "Sat, Mar 14" follow this locale's names and order.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// `day` is the stored day text and may be unparseable; `said` is the phrase as spoken. The default
// meeting date lies before the March days used below, so a row has to give an earlier day or a
// later meeting to reach the "before the meeting" cases.
TaskItem dated(std::optional<QString> day, std::optional<QString> said, bool setByUser, bool done = false,
               const QDateTime &meeting = at(2026, 3, 1))
{
    TaskItem t = task(QStringLiteral("k"), QStringLiteral("Task"), meeting);
    t.dueDay = std::move(day);
    t.due = std::move(said);
    t.dueSetByUser = setByUser;
    t.isDone = done;
    return t;
}

} // namespace

class tst_TaskDays : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sunday is 1 and Saturday 7, unlike QDate::dayOfWeek(), where Monday is 1 and Sunday 7.
    void weekdayCountsFromSunday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("weekday");
        QTest::newRow("Sunday") << QDate(2026, 3, 15) << 1;
        QTest::newRow("Monday") << QDate(2026, 3, 16) << 2;
        QTest::newRow("Saturday") << QDate(2026, 3, 21) << 7;
    }
    void weekdayCountsFromSunday()
    {
        QFETCH(QDate, date);
        QFETCH(int, weekday);
        QCOMPARE(weekdayFromSunday(date), weekday);
    }

    // The third choice is the first Monday after today, never today itself: Monday the 16th gives
    // the 23rd, while Sunday the 15th gives the 16th, the same day as tomorrow.
    void quickDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("Monday: the Monday after") << at(2026, 3, 16, 8) << QStringList{"2026-03-16", "2026-03-17", "2026-03-23"};
        QTest::newRow("Sunday: tomorrow") << at(2026, 3, 15, 23, 59) << QStringList{"2026-03-15", "2026-03-16", "2026-03-16"};
        QTest::newRow("Saturday") << at(2026, 3, 28, 0, 10) << QStringList{"2026-03-28", "2026-03-29", "2026-03-30"};
        // 31 December 2026 is a Thursday, so both later choices fall in the new year.
        QTest::newRow("year end") << at(2026, 12, 31, 9) << QStringList{"2026-12-31", "2027-01-01", "2027-01-04"};
    }
    void quickDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, days);
        const TaskDayChoices choices = taskDayChoices(now, berlin());
        QCOMPARE((QStringList{choices.today, choices.tomorrow, choices.nextWeek}), days);
    }

    void relativeDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("text");
        QTest::newRow("today, late") << at(2026, 3, 12, 23, 59) << "2026-03-12" << "Today";
        QTest::newRow("tomorrow, just after midnight") << at(2026, 3, 12, 0, 1) << "2026-03-13" << "Tomorrow";
        QTest::newRow("yesterday") << at(2026, 3, 12, 12) << "2026-03-11" << "Yesterday";
        // In Berlin 29 March 2026 has only 23 hours. The distance has to be counted in calendar
        // days, as one counted in full days of 24 hours could come out wrong here.
        QTest::newRow("tomorrow across the change") << at(2026, 3, 28, 23, 30) << "2026-03-29" << "Tomorrow";
        QTest::newRow("two days ahead") << at(2026, 3, 12, 12) << "2026-03-14" << "Sat, Mar 14";
        // Only six days ahead, yet the year is written out because it differs from the current
        // one.
        QTest::newRow("another year") << at(2026, 12, 30, 12) << "2027-01-05" << "Tue, Jan 5, 2027";
    }
    void relativeDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, day);
        QFETCH(QString, text);
        // The parsed day is used without a check, so each row of the table needs a valid day.
        QCOMPARE(relativeDayText(*parseTaskDay(day, berlin()), now, berlin(), us), text);
    }

    void dueLabels_data()
    {
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<std::optional<TaskDueLabel>>("label");
        QTest::addColumn<QString>("help");
        const auto label = [](const char *text, State state, std::optional<QString> said = {}) {
            return std::optional<TaskDueLabel>(TaskDueLabel{QString::fromUtf8(text), state, std::move(said)});
        };
        // Today is Thursday 12 March 2026; the meeting was on 1 March.
        QTest::newRow("past, open") << dated("2026-03-10", {}, true) << label("Tue, Mar 10", State::overdue) << "Set Date";
        // A done task is not overdue, however old its day is.
        QTest::newRow("past, done") << dated("2026-03-10", {}, true, true) << label("Tue, Mar 10", State::upcoming) << "Set Date";
        QTest::newRow("today") << dated("2026-03-12", {}, true) << label("Today", State::upcoming) << "Set Date";
        // The phrase is trimmed before it is kept, and it is shown in the help text only, as the
        // label already has a day.
        QTest::newRow("inferred, with phrase") << dated("2026-03-13", "  Friday\n", false) << label("Tomorrow", State::upcoming, "Friday")
                                               << "Said “Friday”. Click to change.";
        QTest::newRow("set by user drops the phrase") << dated("2026-03-13", "Friday", true) << label("Tomorrow", State::upcoming) << "Set Date";
        // An inferred day before the meeting asks to be checked. That wins over overdue, though 20
        // February is also past on 12 March.
        QTest::newRow("inferred before the meeting") << dated("2026-02-20", "last Friday", false) << label("Fri, Feb 20", State::check, "last Friday")
                                                     << "Said “last Friday”, which falls before the meeting. Click to set the day.";
        // The meeting is moved to 13 March, so even today's date falls before it; being done does
        // not lift the doubt. With no phrase the help uses its other sentence.
        QTest::newRow("inferred before the meeting, done, today") << dated("2026-03-12", {}, false, true, at(2026, 3, 13))
                                                                  << label("Today", State::check) << "This day falls before the meeting. Click to set the day.";
        // The user's own choice is not doubted, so the same early day is plainly overdue.
        QTest::newRow("set by user before the meeting") << dated("2026-02-20", {}, true) << label("Fri, Feb 20", State::overdue) << "Set Date";
        QTest::newRow("phrase only") << dated({}, "end of month", false) << label("“end of month”", State::said) << "Set Date";
        // A day that cannot be parsed counts as no day, and the label falls back to the quoted
        // phrase.
        QTest::newRow("unparseable day and phrase") << dated("soon", "soon", false) << label("“soon”", State::said) << "Set Date";
        // Nothing is left of the phrase after trimming, so there is no label at all.
        QTest::newRow("blank phrase only") << dated({}, " \n ", false) << std::optional<TaskDueLabel>() << QString();
        QTest::newRow("nothing") << dated({}, {}, false) << std::optional<TaskDueLabel>() << QString();
    }
    void dueLabels()
    {
        QFETCH(TaskItem, item);
        QFETCH(std::optional<TaskDueLabel>, label);
        QFETCH(QString, help);
        const auto made = TaskDueLabel::of(item, at(2026, 3, 12, 9), berlin(), us);
        QCOMPARE(made, label);
        // Rows that expect no label have no help text to compare.
        if (made)
            QCOMPARE(made->helpText(), help);
    }
};

QTEST_GUILESS_MAIN(tst_TaskDays)
#include "tst_TaskDays.moc"
