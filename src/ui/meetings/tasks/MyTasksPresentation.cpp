#include "ui/meetings/tasks/MyTasksPresentation.h"

#include "core/TextFolding.h"
#include "meetings/notes/MeetingNotesDocument.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace qh {

namespace {

using library::TaskItem;

QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

std::optional<QDate> dueDate(const TaskItem &task, const QTimeZone &zone)
{
    if (!task.dueDay)
        return std::nullopt;
    const auto start = MeetingNotesPayload::ActionItem::parseDueDate(*task.dueDay, zone);
    if (!start)
        return std::nullopt;
    return start->date();
}

QDate dayIn(const QDateTime &moment, const QTimeZone &zone)
{
    return moment.toTimeZone(zone).date();
}

} // namespace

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

// Windows are counted in calendar days of the zone, so a day with a clock change in it is
// still one day (a fixed 24 hours would shift the edge by an hour across such a day).
MyTasksPresentation::DueBucket MyTasksPresentation::dueBucket(const TaskItem &task, const QDate &today, const QTimeZone &zone)
{
    const std::optional<QDate> day = dueDate(task, zone);
    if (!day)
        return DueBucket::none;
    const bool beforeMeeting = !task.dueSetByUser && task.meetingStartedAt.isValid()
                               && *day < dayIn(task.meetingStartedAt, zone);
    if (beforeMeeting || *day < today)
        return task.isDone ? DueBucket::none : DueBucket::overdue;
    if (*day == today)
        return DueBucket::today;
    if (*day <= today.addDays(7))
        return DueBucket::nextWeek;
    return DueBucket::later;
}

MyTasksPresentation::AddedBucket MyTasksPresentation::addedBucket(const TaskItem &task, const QDate &today, const QTimeZone &zone)
{
    const QDate created = dayIn(task.createdAt, zone);
    if (created == today)
        return AddedBucket::today;
    if (created == today.addDays(-1))
        return AddedBucket::yesterday;
    // From the start of the seventh calendar day before today on; later moments (a clock set
    // back, a task from tomorrow) land here too.
    if (task.createdAt >= today.addDays(-7).startOfDay(zone))
        return AddedBucket::previousWeek;
    return AddedBucket::earlier;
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

    const QDate today = input.now.toTimeZone(input.zone).date();
    const auto newestFirst = [](const TaskItem *a, const TaskItem *b) { return a->createdAt > b->createdAt; };
    const auto finish = [&](const QString &id, const QString &title, std::vector<const TaskItem *> tasks) {
        if (tasks.empty())
            return;
        // Tasks already done when the page last took stock sink to the end, in their order.
        std::stable_partition(tasks.begin(), tasks.end(),
                              [&](const TaskItem *t) { return !input.doneBefore.contains(t->identity()); });
        Section section{id, title, {}};
        section.tasks.reserve(tasks.size());
        for (const TaskItem *t : tasks)
            section.tasks.push_back(*t);
        out.sections.push_back(std::move(section));
    };

    if (input.mode == Mode::byDue) {
        std::vector<std::vector<const TaskItem *>> buckets(5);
        for (const TaskItem *task : shown)
            buckets[size_t(dueBucket(*task, today, input.zone))].push_back(task);
        for (int b = 0; b < 5; ++b) {
            auto &tasks = buckets[size_t(b)];
            std::stable_sort(tasks.begin(), tasks.end(), [&](const TaskItem *x, const TaskItem *y) {
                const std::optional<QDate> dx = dueDate(*x, input.zone);
                const std::optional<QDate> dy = dueDate(*y, input.zone);
                if (dx != dy) {
                    if (!dx)
                        return false;
                    if (!dy)
                        return true;
                    return *dx < *dy;
                }
                return newestFirst(x, y);
            });
            finish(sectionID(DueBucket(b)), title(DueBucket(b)), std::move(tasks));
        }
    } else {
        std::vector<std::vector<const TaskItem *>> buckets(4);
        for (const TaskItem *task : shown)
            buckets[size_t(addedBucket(*task, today, input.zone))].push_back(task);
        for (int b = 0; b < 4; ++b) {
            auto &tasks = buckets[size_t(b)];
            std::stable_sort(tasks.begin(), tasks.end(), newestFirst);
            finish(sectionID(AddedBucket(b)), title(AddedBucket(b)), std::move(tasks));
        }
    }
    return out;
}

QStringList MyTasksPresentation::taskIDs() const
{
    QStringList ids;
    for (const Section &section : sections) {
        for (const auto &task : section.tasks)
            ids.append(task.identity());
    }
    return ids;
}

} // namespace qh
