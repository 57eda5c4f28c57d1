/*
 * Sets up the My Tasks page for tests on top of the library fixture. A test first stores meetings
 * with meeting(), then indexes them with load(), then calls page(), which builds the view once and
 * hands it pointers to the members here. tasks() and shown() read through that view, so page()
 * must have run before them. Requests from the page to open a meeting are recorded in a list and
 * open nothing.
 */
#pragma once

#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingsLibrary.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskSection.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <qcoro/qcorotask.h>

// A real library over a temporary folder with meetings of the user's own tasks, the window's
// undo stack and toast centre, and the page over them, on the fixture's manual clock.
namespace qh::test {

struct PageTask {
    // Not explicit, so a bare QString in a task list becomes an open task created now, with no
    // owner.
    PageTask(QString text, bool done = false, std::optional<QString> owner = {}, int daysAgo = 0)
        : text(std::move(text)), done(done), owner(std::move(owner)), daysAgo(daysAgo)
    {
    }
    QString text;
    bool done;
    std::optional<QString> owner; // a voice token: "S0" is the user, "S1" someone else
    int daysAgo;
};

struct PageFixture : LibraryFixture {
    MeetingsLibrary model{*store, *people, clock, QStringLiteral("Ada")};
    ToastCenter toasts{clock};
    QUndoStack stack;
    // Declared after the model, toasts and stack it points at, so it is destroyed before them.
    std::unique_ptr<MyTasksView> view;
    QList<std::tuple<QUuid, std::optional<MeetingPageTab>, std::optional<QString>>> opened;

    QUuid meeting(const QString &title, const std::vector<PageTask> &tasks, bool withVoices = true)
    {
        MeetingEdits edits;
        for (const PageTask &t : tasks) {
            // The result of make() is dereferenced at once, so the text must be one it accepts.
            MeetingUserTask task = *MeetingUserTask::make(t.text, clock.wallNow().addDays(-t.daysAgo));
            task.done = t.done;
            task.owner = t.owner;
            edits.userTasks.push_back(task);
        }
        MeetingRecord record = readyRecord(title, json::toReferenceSeconds(clock.wallNow().addDays(-30)));
        return addMeeting(record, withVoices ? transcriptJson({{"S0", "hello"}, {"S1", "hi"}}) : Json(), {}, edits.toJson());
    }
    void load()
    {
        // The spy is connected before refresh() starts; a signal sent during that wait would
        // otherwise be missed and the check below would time out.
        QSignalSpy indexed(&model, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(model.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
    }
    MyTasksView &page()
    {
        if (!view) {
            MyTasksContext context;
            context.library = &model;
            context.toasts = &toasts;
            context.undoStack = &stack;
            context.clock = &clock;
            context.openMeeting = [this](const QUuid &id, std::optional<MeetingPageTab> tab, std::optional<QString> line) {
                opened.append({id, tab, line});
            };
            view = std::make_unique<MyTasksView>(context);
            view->resize(1000, 800);
            view->show();
        }
        return *view;
    }
    bool settled() const { return model.pendingTasks().isEmpty(); }
    // Takes the first task with this text and gives an empty id if there is none, so a test's
    // texts should differ across its meetings.
    QString idOf(const QString &text) const
    {
        for (const auto &t : model.tasks())
            if (t.text == text)
                return t.identity();
        return {};
    }
    std::vector<library::TaskItem> tasks(const QStringList &texts) const
    {
        QStringList ids;
        for (const QString &text : texts)
            ids << idOf(text);
        return view->tasksFor(ids);
    }
    // "SECTION: text text | SECTION: text"
    QString shown() const
    {
        // Read from the view's rows and not from the model, so the string has the page's own
        // grouping and order.
        QStringList parts;
        for (TaskSectionView *section : view->sections()) {
            QStringList texts;
            for (TaskRow *row : section->rows())
                texts << row->task().text;
            parts << section->id() + QStringLiteral(": ") + texts.join(u' ');
        }
        return parts.join(QStringLiteral(" | "));
    }
};

} // namespace qh::test
