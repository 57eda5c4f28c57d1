#pragma once

#include "meetings/library/MeetingTaskChanges.h"
#include "ui/main/pagekit/TargetedUndo.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QUndoStack;

namespace qh {

class MeetingsLibrary;

// The one way task edits reach the library: a batch of changes applied in order, with Undo and
// Redo in the window's Edit menu under one name, and a toast's Undo that reverts at once and
// takes the batch off the stack. Main thread.
namespace TaskChanges {

using Batch = std::vector<MeetingTaskChangeGroup>;
using Token = std::shared_ptr<UndoTarget>;

// Applies `batch` through the library; what the saves do later is the library's concern.
void apply(const Batch &batch, MeetingsLibrary &library);

// Applies `batch` and, with a stack, records a step named `actionName` whose Undo applies
// `undoBatch` and whose Redo applies `batch` again, both for `token`.
void perform(const Token &token, const Batch &batch, MeetingsLibrary &library, QUndoStack *undoStack,
             const Batch &undoBatch, const QString &actionName);

// Applies `batch` and takes every step of `token` off the stack (a toast's Undo).
void commit(const Batch &batch, MeetingsLibrary &library, QUndoStack *undoStack, const Token &token);

// The usual edit: one change for the given tasks, undoable under `actionName`. Returns the
// undo batch and the token, for a toast's Undo. Nothing happens for no tasks.
struct Edit {
    Batch undoBatch;
    Token token;
};
Edit edit(const MeetingTaskChange &change, const std::vector<library::TaskItem> &tasks, MeetingsLibrary &library,
          QUndoStack *undoStack, const QString &actionName);

// A toast's Undo of `edit`: reverts it at once and takes it off the stack, while the library and
// the stack are still there.
std::function<void()> undoOf(const Edit &edit, MeetingsLibrary &library, QUndoStack *undoStack);

} // namespace TaskChanges

} // namespace qh
