/*
 * Sends task edits to the library and keeps their undo steps in line with it. edit() works out the
 * reverse batch and hands both to perform(), which applies the change and records the step;
 * undoOf() later passes that reverse batch to commit(), with the shared token tying the two
 * together.
 */
#include "ui/meetings/tasks/TaskChanges.h"

#include "meetings/library/MeetingsLibrary.h"

#include <QPointer>
#include <QUndoStack>

namespace qh::TaskChanges {

void apply(const Batch &batch, MeetingsLibrary &library)
{
    // The save runs on its own; its outcome reaches the pages through the failure count.
    for (const auto &[change, tasks] : batch)
        library.apply(change, tasks);
}

void perform(const Token &token, const Batch &batch, MeetingsLibrary &library, QUndoStack *undoStack,
             const Batch &undoBatch, const QString &actionName)
{
    apply(batch, library);
    if (!undoStack)
        return;
    // A step can outlive the library, so it holds a guarded pointer and does nothing once the
    // library is gone.
    QPointer<MeetingsLibrary> lib(&library);
    TargetedUndo::push(
        undoStack, token, actionName,
        [lib, undoBatch] {
            if (lib)
                apply(undoBatch, *lib);
        },
        [lib, batch] {
            if (lib)
                apply(batch, *lib);
        });
}

void commit(const Batch &batch, MeetingsLibrary &library, QUndoStack *undoStack, const Token &token)
{
    apply(batch, library);
    // The batch has just been reverted directly, so its steps must go or the Edit menu could
    // revert it again.
    TargetedUndo::removeAll(undoStack, token.get());
}

Edit edit(const MeetingTaskChange &change, const std::vector<library::TaskItem> &tasks, MeetingsLibrary &library,
          QUndoStack *undoStack, const QString &actionName)
{
    if (tasks.empty())
        return {};
    Edit out;
    // Worked out from the tasks as passed in, before the change is applied.
    out.undoBatch = taskUndoGroups(change, tasks);
    out.token = std::make_shared<UndoTarget>();
    perform(out.token, {{change, tasks}}, library, undoStack, out.undoBatch, actionName);
    return out;
}

std::function<void()> undoOf(const Edit &edit, MeetingsLibrary &library, QUndoStack *undoStack)
{
    QPointer<MeetingsLibrary> guarded(&library);
    QPointer<QUndoStack> stack(undoStack);
    return [guarded, stack, edit] {
        if (guarded)
            commit(edit.undoBatch, *guarded, stack, edit.token);
    };
}

} // namespace qh::TaskChanges
