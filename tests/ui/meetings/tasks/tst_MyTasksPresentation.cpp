/*
 * Checks how MyTasksPresentation turns a list of tasks into sections, by due day or by creation
 * day depending on the mode, and what it reports when nothing is left to show. The tests make
 * tasks, pass them with a fixed current time through the local build() helper, and compare section
 * ids, task order, identities or the empty state with literals. Days are counted in the Berlin
 * zone, so the rows near a clock change have one fixed answer. The test class has no fields, so
 * the tests share no state and may run in any order.
 */
#include "TaskFixtures.h"

#include "ui/meetings/tasks/MyTasksPresentation.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using P = MyTasksPresentation;
using Kind = P::Empty::Kind;

// Test columns are stored and fetched through Qt's metatype system, so the types used as columns
// have to be known to it.
Q_DECLARE_METATYPE(P::Mode)
Q_DECLARE_METATYPE(P::Empty)

namespace {

// Puts the arguments into a P::Input, which takes the tasks by pointer. Callers pass braced lists
// that die at the end of the calling statement and read the result afterwards, so the returned
// presentation must not refer back to the input vector.
P build(const std::vector<TaskItem> &tasks, P::Mode mode, const QDateTime &now, bool onlyMine = false,
        const QString &query = {}, QSet<QString> doneBefore = {}, bool hasIndexed = true)
{
    P::Input in;
    in.tasks = &tasks;
    in.mode = mode;
    in.onlyMine = onlyMine;
    in.query = query;
    in.doneBefore = std::move(doneBefore);
    in.hasIndexed = hasIndexed;
    in.now = now;
    in.zone = berlin();
    return P::build(in);
}

// "section-id: key key | section-id: key"
QString shape(const P &p)
{
    // Joins the keys within a section and then the sections, both in the order of the
    // presentation, so a single string comparison checks grouping and order together. A
    // presentation without sections gives an empty string.
    QStringList parts;
    for (const auto &s : p.sections) {
        QStringList keys;
        for (const auto &t : s.tasks)
            keys << t.key;
        parts << s.id + QStringLiteral(": ") + keys.join(u' ');
    }
    return parts.join(QStringLiteral(" | "));
}

// The key doubles as the task's text. The day stays a string, so a test can also pass one that is
// no date. By default the day counts as set by the user, which matters because an inferred day is
// also measured against the creation day.
TaskItem due(const QString &key, const QString &day, bool done = false, bool setByUser = true,
             const QDateTime &created = at(2026, 3, 1))
{
    TaskItem t = task(key, key, created);
    t.dueDay = day;
    t.isDone = done;
    t.dueSetByUser = setByUser;
    return t;
}

} // namespace

class tst_MyTasksPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first rows separate the reasons for an empty list: with no tasks, an unfinished index
    // means loading and a finished one means noTasks, while the archived mode reports noArchived
    // even if unarchived tasks exist.
    void emptyStates_data()
    {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<P::Mode>("mode");
        QTest::addColumn<bool>("onlyMine");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("hasIndexed");
        QTest::addColumn<P::Empty>("empty");
        QTest::addColumn<int>("hidden");

        // fixture 0: no tasks; 1: one open task of the user's and one of someone else's
        QTest::newRow("loading") << 0 << P::Mode::open << true << QString() << false << P::Empty::of(Kind::loading) << 0;
        QTest::newRow("indexed, nothing") << 0 << P::Mode::open << true << QString() << true << P::Empty::of(Kind::noTasks) << 0;
        QTest::newRow("nothing archived") << 0 << P::Mode::archived << true << QString() << true << P::Empty::of(Kind::noArchived) << 0;
        QTest::newRow("tasks, none archived") << 1 << P::Mode::archived << false << QString() << true << P::Empty::of(Kind::noArchived) << 0;
        // Tasks that are already there are shown while indexing goes on, so loading is reported
        // only for an empty list.
        QTest::newRow("tasks while indexing") << 1 << P::Mode::open << false << QString() << false << P::Empty::of(Kind::none) << 0;
        QTest::newRow("no match") << 1 << P::Mode::byDue << false << QStringLiteral("zebra") << true << P::Empty::of(Kind::noMatch) << 0;
        // The query matches just "Send the slides", which belongs to S1, and onlyMine then drops
        // it. The list is empty, but the state is onlyOthers with a count of 1 and not noMatch,
        // because a match exists.
        QTest::newRow("only others") << 1 << P::Mode::open << true << QStringLiteral("slides") << true << P::Empty::of(Kind::onlyOthers, 1) << 1;
        // The same task is hidden, but "Write the report" remains: the hidden count is still 1
        // although the list is not in an empty state.
        QTest::newRow("mine hides one") << 1 << P::Mode::open << true << QString() << true << P::Empty::of(Kind::none) << 1;
        QTest::newRow("everyone's hides none") << 1 << P::Mode::open << false << QString() << true << P::Empty::of(Kind::none) << 0;
    }
    void emptyStates()
    {
        // QFETCH finds a column by the variable's name and checks its type, so both must agree
        // with the addColumn calls.
        QFETCH(int, fixture);
        QFETCH(P::Mode, mode);
        QFETCH(bool, onlyMine);
        QFETCH(QString, query);
        QFETCH(bool, hasIndexed);
        QFETCH(P::Empty, empty);
        QFETCH(int, hidden);

        std::vector<TaskItem> tasks;
        if (fixture == 1) {
            TaskItem mine = task(QStringLiteral("a"), QStringLiteral("Write the report"));
            mine.ownerToken = QStringLiteral("S0");
            mine.isMine = true;
            TaskItem theirs = task(QStringLiteral("b"), QStringLiteral("Send the slides"));
            theirs.ownerToken = QStringLiteral("S1");
            tasks = {mine, theirs};
        }
        const P p = build(tasks, mode, at(2026, 3, 12), onlyMine, query, {}, hasIndexed);
        QCOMPARE(p.empty, empty);
        QCOMPARE(p.hiddenForOthers, hidden);
        if (empty.kind != Kind::none)
            QVERIFY(p.sections.empty());
        // Rules out a section without tasks: it would leave taskIDs() empty while sections is not.
        QCOMPARE(p.taskIDs().isEmpty(), p.sections.empty());
    }

    // Expected keys are in list order. A query that is blank after trimming filters nothing;
    // otherwise it is looked for in the text and in the meeting title, ignoring case and accents,
    // so "  CAFE" with a tab finds "Book the Café".
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("keys");
        QTest::newRow("blank") << QStringLiteral(" \t ") << QStringLiteral("a b c d");
        QTest::newRow("case and accents") << QStringLiteral("  CAFE\t") << QStringLiteral("a");
        // An input method's ideographic space or a pasted no-break space is a space too.
        QTest::newRow("blank of wide and no-break spaces") << QStringLiteral(u"\u3000\u00A0") << QStringLiteral("a b c d");
        QTest::newRow("wide and no-break spaces around") << QStringLiteral(u"\u00A0cafe\u3000") << QStringLiteral("a");
        QTest::newRow("meeting title only") << QStringLiteral("budget") << QStringLiteral("b");
        QTest::newRow("untitled meeting: text alone") << QStringLiteral("review") << QStringLiteral("c");
        // Trimming must spare the line break: cut down to "call", the query would find "Call the
        // bank", but with the break it matches nothing.
        QTest::newRow("line break is kept") << QStringLiteral("call\n") << QString();
        QTest::newRow("line break in text") << QStringLiteral("two\nlines") << QStringLiteral("d");
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, keys);
        TaskItem a = task(QStringLiteral("a"), QStringLiteral("Book the Café"));
        TaskItem b = task(QStringLiteral("b"), QStringLiteral("Call the bank"));
        b.meetingTitle = QStringLiteral("Budget planning");
        TaskItem c = task(QStringLiteral("c"), QStringLiteral("Review the plan"));
        // Leaves the task without a meeting title, so the search has to cope with an absent one
        // and still find "review" in the text.
        c.meetingTitle.reset();
        TaskItem d = task(QStringLiteral("d"), QStringLiteral("two\nlines"));
        const P p = build({a, b, c, d}, P::Mode::open, at(2026, 3, 10, 18), false, query);
        QStringList shown;
        // The expected keys are what follows the first slash of each identity.
        for (const auto &id : p.taskIDs())
            shown << id.section(u'/', 1);
        QCOMPARE(shown.join(u' '), keys);
    }

    // With onlyMine set, a task is hidden when it has an owner token and is not marked as mine.
    // "n" has neither and stays, "m" has both and stays, and "o" has only the token S3, so it is
    // hidden and counted.
    void onlyMineKeepsUnowned()
    {
        TaskItem nobody = task(QStringLiteral("n"), QStringLiteral("Nobody's"));
        TaskItem mineNoToken = task(QStringLiteral("m"), QStringLiteral("Mine"));
        mineNoToken.isMine = true;
        mineNoToken.ownerToken = QStringLiteral("S0");
        TaskItem other = task(QStringLiteral("o"), QStringLiteral("Other"));
        other.ownerToken = QStringLiteral("S3");
        const P p = build({nobody, mineNoToken, other}, P::Mode::open, at(2026, 3, 10, 18), true);
        QCOMPARE(shape(p), QStringLiteral("added-today: n m"));
        QCOMPARE(p.hiddenForOthers, 1);
    }

    // Due buckets, on 12 March 2026 (no clock change near).
    void dueBuckets_data()
    {
        // From 12 March, day 7 is 19 March and still in due-nextWeek, and 20 March is the first
        // day of due-later. A done task is never overdue: with a past day it moves to due-none,
        // yet one due today stays in due-today.
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<QString>("section");
        QTest::newRow("yesterday, open") << due("x", "2026-03-11") << QStringLiteral("due-overdue");
        QTest::newRow("yesterday, done") << due("x", "2026-03-11", true) << QStringLiteral("due-none");
        QTest::newRow("today, open") << due("x", "2026-03-12") << QStringLiteral("due-today");
        QTest::newRow("today, done") << due("x", "2026-03-12", true) << QStringLiteral("due-today");
        QTest::newRow("in 7 days") << due("x", "2026-03-19") << QStringLiteral("due-nextWeek");
        QTest::newRow("in 8 days") << due("x", "2026-03-20") << QStringLiteral("due-later");
        QTest::newRow("not a day") << due("x", "next friday") << QStringLiteral("due-none");
        QTest::newRow("no day") << task(QStringLiteral("x"), QStringLiteral("x")) << QStringLiteral("due-none");
        QTest::newRow("inferred before meeting") << due("x", "2026-02-27", false, false) << QStringLiteral("due-overdue");
        QTest::newRow("inferred before meeting, done") << due("x", "2026-02-27", true, false) << QStringLiteral("due-none");
        // An inferred day earlier than the task's creation day is overdue even when it is still
        // ahead: 15 March is three days after the current day, but the task dates from 10 April.
        // The next row has the same dates with the day set by the user, which is taken as it
        // stands and lands in due-nextWeek.
        QTest::newRow("inferred before meeting, future") << [] {
            TaskItem t = due("x", "2026-03-15", false, false, at(2026, 4, 10));
            return t;
        }() << QStringLiteral("due-overdue");
        QTest::newRow("set by user before meeting, future") << due("x", "2026-03-15", false, true, at(2026, 4, 10))
                                                            << QStringLiteral("due-nextWeek");
    }
    void dueBuckets()
    {
        QFETCH(TaskItem, item);
        QFETCH(QString, section);
        const P p = build({item}, P::Mode::byDue, at(2026, 3, 12, 9));
        // A failed QCOMPARE returns from the test, so front() is not reached on an empty list.
        QCOMPARE(p.sections.size(), size_t(1));
        QCOMPARE(p.sections.front().id, section);
    }

    // The week's edges are calendar days in the user's zone, whatever clock change lies between.
    void calendarDaysAcrossClockChanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<P::Mode>("mode");
        QTest::addColumn<QString>("section");
        // Clocks go forward on 29 March 2026: 8 calendar days after 25 March are 23 hours short
        // of 8 × 24 hours.
        QTest::newRow("spring: 7 days ahead") << at(2026, 3, 25, 10) << due("x", "2026-04-01") << P::Mode::byDue << QStringLiteral("due-nextWeek");
        QTest::newRow("spring: 8 days ahead") << at(2026, 3, 25, 10) << due("x", "2026-04-02") << P::Mode::byDue << QStringLiteral("due-later");
        // Clocks go back on 25 October 2026.
        QTest::newRow("autumn: 7 days ahead") << at(2026, 10, 21, 10) << due("x", "2026-10-28") << P::Mode::byDue << QStringLiteral("due-nextWeek");
        QTest::newRow("autumn: 8 days ahead") << at(2026, 10, 21, 10) << due("x", "2026-10-29") << P::Mode::byDue << QStringLiteral("due-later");
        // Added: the seventh day before today starts the previous week.
        QTest::newRow("spring: start of 7th day back") << at(2026, 3, 30, 10) << task("x", "x", at(2026, 3, 23, 0)) << P::Mode::open << QStringLiteral("added-previousWeek");
        QTest::newRow("spring: an hour earlier") << at(2026, 3, 30, 10) << task("x", "x", at(2026, 3, 22, 23, 30)) << P::Mode::open << QStringLiteral("added-earlier");
        QTest::newRow("autumn: start of 7th day back") << at(2026, 10, 26, 10) << task("x", "x", at(2026, 10, 19, 0)) << P::Mode::open << QStringLiteral("added-previousWeek");
        QTest::newRow("autumn: a second earlier") << at(2026, 10, 26, 10) << task("x", "x", at(2026, 10, 18, 23, 59, 59)) << P::Mode::open << QStringLiteral("added-earlier");
        QTest::newRow("midnight today") << at(2026, 3, 30, 10) << task("x", "x", at(2026, 3, 30, 0)) << P::Mode::open << QStringLiteral("added-today");
        // Only 22 hours lie between 01:30 on 29 March and 00:30 on 30 March, since the night skips
        // an hour. The section follows the calendar day, not the elapsed time.
        QTest::newRow("yesterday across the change") << at(2026, 3, 30, 0, 30) << task("x", "x", at(2026, 3, 29, 1, 30)) << P::Mode::open << QStringLiteral("added-yesterday");
        // A creation day after today counts as neither today nor yesterday; it goes into
        // added-previousWeek.
        QTest::newRow("tomorrow") << at(2026, 3, 30, 10) << task("x", "x", at(2026, 3, 31, 9)) << P::Mode::archived << QStringLiteral("added-previousWeek");
    }
    void calendarDaysAcrossClockChanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(TaskItem, item);
        QFETCH(P::Mode, mode);
        QFETCH(QString, section);
        // The archived mode lists archived tasks only; without the flag there would be no section
        // to compare.
        if (mode == P::Mode::archived)
            item.isArchived = true;
        const P p = build({item}, mode, now);
        QCOMPARE(p.sections.size(), size_t(1));
        QCOMPARE(p.sections.front().id, section);
    }

    // Due sections put the earlier day first and, on the same day, the newer task first: sooner
    // (14 March), then newer and older (both 15 March). doneEarly has the earliest day, 13 March,
    // but comes last because it is done and its identity is in doneBefore.
    void orderAndTitles()
    {
        const QDateTime now = at(2026, 3, 12, 9);
        const TaskItem older = due("older", "2026-03-15", false, true, at(2026, 3, 1));
        const TaskItem newer = due("newer", "2026-03-15", false, true, at(2026, 3, 2));
        const TaskItem sooner = due("sooner", "2026-03-14", false, true, at(2026, 2, 1));
        TaskItem doneEarly = due("doneEarly", "2026-03-13", true, true, at(2026, 3, 5));
        // Month 13 does not parse, so the task joins dayless in due-none, where the newer creation
        // date, 11 March against 1 March, puts it first.
        const TaskItem unparsed = due("unparsed", "2026-13-40", false, true, at(2026, 3, 11));
        const TaskItem dayless = task(QStringLiteral("dayless"), QStringLiteral("d"), at(2026, 3, 1));
        const std::vector<TaskItem> tasks{older, newer, sooner, doneEarly, unparsed, dayless};
        const QString doneID = doneEarly.identity();

        const P p = build(tasks, P::Mode::byDue, now, false, {}, {doneID});
        QCOMPARE(shape(p), QStringLiteral("due-nextWeek: sooner newer older doneEarly | due-none: unparsed dayless"));
        QCOMPARE(p.sections.front().title, QStringLiteral("Next 7 days"));
        QCOMPARE(p.taskIDs().size(), 6);
        QCOMPARE(p.taskIDs().at(3), doneID);

        // By creation day, 5 March is exactly seven days before 12 March and so still in the
        // previous week. In added-earlier, older and dayless were created at the same moment and
        // keep their input order.
        const P added = build(tasks, P::Mode::open, now);
        QCOMPARE(shape(added), QStringLiteral("added-yesterday: unparsed | added-previousWeek: doneEarly | added-earlier: newer older dayless sooner"));
        QCOMPARE(added.sections.at(1).title, QStringLiteral("Added in the previous 7 days"));
        QCOMPARE(added.sections.at(0).title, QStringLiteral("Added yesterday"));
    }
};

// Nothing here needs a widget or a display, so the guiless main is enough.
QTEST_GUILESS_MAIN(tst_MyTasksPresentation)
#include "tst_MyTasksPresentation.moc"
