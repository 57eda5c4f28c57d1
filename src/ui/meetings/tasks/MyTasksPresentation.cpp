#include "ui/meetings/tasks/MyTasksPresentation.h"

#include "core/TextFolding.h"
#include "meetings/records/MeetingNotesDocument.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <optional>

namespace qh {

namespace {

using library::TaskItem;

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Every space separator counts: an input method's ideographic space, a pasted no-break space.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// The day a task's `dueDay` names. Read in UTC: the date is the same in every zone, and UTC
// needs no zone rules, which matters over thousands of tasks.
std::optional<QDate> dueDate(const TaskItem &task, const QTimeZone &)
{
    if (!task.dueDay)
        return std::nullopt;
    const auto start = MeetingNotesPayload::ActionItem::parseDueDate(*task.dueDay, QTimeZone::utc());
    if (!start)
        return std::nullopt;
    return start->date();
}

// Starts of days in one zone, each worked out once.
class DayStarts {
public:
    explicit DayStarts(const QTimeZone &zone) : m_zone(zone) {}
    qint64 of(const QDate &day)
    {
        auto it = m_starts.find(day);
        if (it == m_starts.end())
            it = m_starts.insert(day, day.startOfDay(m_zone).toMSecsSinceEpoch());
        return *it;
    }

private:
    QTimeZone m_zone;
    QHash<QDate, qint64> m_starts;
};

} // namespace

QString MyTasksPresentation::IDs::of(const TaskItem &task)
{
    auto it = m_meetings.find(task.meetingID);
    if (it == m_meetings.end()) {
        // The meeting's part of TaskItem::identity().
        const QString id = task.identity();
        it = m_meetings.insert(task.meetingID, id.left(id.size() - task.key.size() - 1));
    }
    return *it + QLatin1Char('/') + task.key;
}

QString MyTasksPresentation::title(DueBucket bucket)
{
    switch (bucket) {
    case DueBucket::overdue:
        //: My Tasks by date: tasks whose day has passed
        return QCoreApplication::translate("MyTasks", "Overdue", "tasks.due.overdue");
    case DueBucket::today:
        //: My Tasks by date: tasks due today
        return QCoreApplication::translate("MyTasks", "Due today", "tasks.due.today");
    case DueBucket::nextWeek:
        //: My Tasks by date: tasks due in the coming week
        return QCoreApplication::translate("MyTasks", "Next 7 days", "tasks.due.next7");
    case DueBucket::later:
        //: My Tasks by date: tasks due after next week
        return QCoreApplication::translate("MyTasks", "Later", "tasks.due.later");
    case DueBucket::none:
        //: My Tasks by date: tasks without a day
        return QCoreApplication::translate("MyTasks", "No date", "tasks.due.none");
    }
    return {};
}

QString MyTasksPresentation::title(AddedBucket bucket)
{
    switch (bucket) {
    case AddedBucket::today:
        //: My Tasks: a group of tasks that appeared today
        return QCoreApplication::translate("MyTasks", "Added today", "tasks.added.today");
    case AddedBucket::yesterday:
        //: My Tasks: a group of tasks that appeared yesterday
        return QCoreApplication::translate("MyTasks", "Added yesterday", "tasks.added.yesterday");
    case AddedBucket::previousWeek:
        //: My Tasks: tasks that appeared in the 7 days before yesterday
        return QCoreApplication::translate("MyTasks", "Added in the previous 7 days", "tasks.added.previous7");
    case AddedBucket::earlier:
        //: My Tasks: tasks that appeared more than a week ago
        return QCoreApplication::translate("MyTasks", "Added earlier", "tasks.added.earlier");
    }
    return {};
}

QString MyTasksPresentation::sectionID(DueBucket bucket)
{
    static const char *const names[] = {"overdue", "today", "nextWeek", "later", "none"};
    return QStringLiteral("due-") + QLatin1String(names[int(bucket)]);
}

QString MyTasksPresentation::sectionID(AddedBucket bucket)
{
    static const char *const names[] = {"today", "yesterday", "previousWeek", "earlier"};
    return QStringLiteral("added-") + QLatin1String(names[int(bucket)]);
}

MyTasksPresentation MyTasksPresentation::build(const Input &input)
{
    static const std::vector<TaskItem> none;
    const std::vector<TaskItem> &all = input.tasks ? *input.tasks : none;
    const bool archived = input.mode == Mode::archived;

    std::vector<const TaskItem *> byMode;
    for (const TaskItem &task : all) {
        if (task.isArchived == archived)
            byMode.push_back(&task);
    }
    // The query loses spaces and tabs at its ends, never line breaks; matching ignores case
    // and accents.
    std::vector<const TaskItem *> bySearch;
    const QString trimmed = trimmedOfSpacesAndTabs(input.query);
    if (trimmed.isEmpty()) {
        bySearch = byMode;
    } else {
        const QString needle = foldedForSearch(trimmed);
        for (const TaskItem *task : byMode) {
            if (foldedForSearch(task->text).contains(needle)
                || (task->meetingTitle && foldedForSearch(*task->meetingTitle).contains(needle)))
                bySearch.push_back(task);
        }
    }
    std::vector<const TaskItem *> shown;
    for (const TaskItem *task : bySearch) {
        if (!input.onlyMine || task->isMine || !task->ownerToken)
            shown.push_back(task);
    }

    MyTasksPresentation out;
    out.hiddenForOthers = int(bySearch.size() - shown.size());
    if (all.empty() && !input.hasIndexed)
        out.empty = Empty::of(Empty::Kind::loading);
    else if (byMode.empty())
        out.empty = Empty::of(archived ? Empty::Kind::noArchived : Empty::Kind::noTasks);
    else if (bySearch.empty())
        out.empty = Empty::of(Empty::Kind::noMatch);
    else if (shown.empty())
        out.empty = Empty::of(Empty::Kind::onlyOthers, out.hiddenForOthers);

    // The windows count calendar days of the zone, so a day with a clock change in it is still
    // one day (a fixed 24 hours would shift an edge by an hour across such a day).
    const QDate today = input.now.toTimeZone(input.zone).date();
    DayStarts starts(input.zone);
    IDs ids;
    const qint64 todayStart = starts.of(today);
    const qint64 tomorrowStart = starts.of(today.addDays(1));
    const qint64 yesterdayStart = starts.of(today.addDays(-1));
    const qint64 weekStart = starts.of(today.addDays(-7));

    struct Entry {
        const TaskItem *task;
        std::optional<QDate> due;
        qint64 created;
        QString id;
    };
    const auto finish = [&](const QString &id, const QString &title, std::vector<Entry> &entries) {
        if (entries.empty())
            return;
        for (Entry &e : entries)
            e.id = ids.of(*e.task);
        // Tasks already done when the page last took stock sink to the end, in their order.
        std::stable_partition(entries.begin(), entries.end(), [&](const Entry &e) { return !input.doneBefore.contains(e.id); });
        Section section{id, title, {}, {}};
        section.tasks.reserve(entries.size());
        section.ids.reserve(qsizetype(entries.size()));
        for (const Entry &e : entries) {
            section.tasks.push_back(*e.task);
            section.ids.append(e.id);
        }
        out.sections.push_back(std::move(section));
    };
    const auto newestFirst = [](const Entry &a, const Entry &b) { return a.created > b.created; };

    if (input.mode == Mode::byDue) {
        std::vector<std::vector<Entry>> buckets(5);
        // Many tasks share a day: each day's text is read once.
        QHash<QString, std::optional<QDate>> days;
        const auto dueOf = [&](const TaskItem &task) -> std::optional<QDate> {
            if (!task.dueDay)
                return std::nullopt;
            auto it = days.find(*task.dueDay);
            if (it == days.end())
                it = days.insert(*task.dueDay, dueDate(task, input.zone));
            return *it;
        };
        for (const TaskItem *task : shown) {
            Entry e{task, dueOf(*task), task->createdAt.toMSecsSinceEpoch(), {}};
            DueBucket bucket = DueBucket::none;
            if (e.due) {
                // An inferred day before the day the meeting started reads as past: the meeting
                // started on or after the start of the day after it.
                const bool beforeMeeting = !task->dueSetByUser && task->meetingStartedAt.isValid()
                                           && task->meetingStartedAt.toMSecsSinceEpoch() >= starts.of(e.due->addDays(1));
                if (beforeMeeting || *e.due < today)
                    bucket = task->isDone ? DueBucket::none : DueBucket::overdue;
                else if (*e.due == today)
                    bucket = DueBucket::today;
                else if (*e.due <= today.addDays(7))
                    bucket = DueBucket::nextWeek;
                else
                    bucket = DueBucket::later;
            }
            buckets[size_t(bucket)].push_back(e);
        }
        for (int b = 0; b < 5; ++b) {
            auto &entries = buckets[size_t(b)];
            std::stable_sort(entries.begin(), entries.end(), [&](const Entry &x, const Entry &y) {
                if (x.due != y.due) {
                    if (!x.due)
                        return false;
                    if (!y.due)
                        return true;
                    return *x.due < *y.due;
                }
                return newestFirst(x, y);
            });
            finish(sectionID(DueBucket(b)), title(DueBucket(b)), entries);
        }
    } else {
        std::vector<std::vector<Entry>> buckets(4);
        for (const TaskItem *task : shown) {
            const qint64 created = task->createdAt.toMSecsSinceEpoch();
            AddedBucket bucket = AddedBucket::earlier;
            if (created >= todayStart && created < tomorrowStart)
                bucket = AddedBucket::today;
            else if (created >= yesterdayStart && created < todayStart)
                bucket = AddedBucket::yesterday;
            else if (created >= weekStart)
                bucket = AddedBucket::previousWeek;
            buckets[size_t(bucket)].push_back({task, std::nullopt, created, {}});
        }
        for (int b = 0; b < 4; ++b) {
            auto &entries = buckets[size_t(b)];
            std::stable_sort(entries.begin(), entries.end(), newestFirst);
            finish(sectionID(AddedBucket(b)), title(AddedBucket(b)), entries);
        }
    }
    return out;
}

QStringList MyTasksPresentation::taskIDs() const
{
    QStringList ids;
    for (const Section &section : sections)
        ids += section.ids;
    return ids;
}

} // namespace qh
