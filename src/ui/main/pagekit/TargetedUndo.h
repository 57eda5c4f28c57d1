#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QUndoStack;

namespace qh {

class TargetedUndoCommand;

// The owner of a group of two-way steps on the window's undo stack (one batch of edits): all
// steps made for it can be taken off the stack at once, undo and redo side alike. Hold it as a
// shared pointer; the steps keep it alive while any of them is on the stack. Main thread.
class UndoTarget {
public:
    UndoTarget() = default;
    UndoTarget(const UndoTarget &) = delete;
    UndoTarget &operator=(const UndoTarget &) = delete;
    ~UndoTarget();

    // How many of its steps are on a stack now, neither undone out of the stack nor removed.
    int liveSteps() const;

private:
    friend class TargetedUndoCommand;
    friend struct TargetedUndo;
    std::vector<TargetedUndoCommand *> m_steps;
};

// Two-way steps on a QUndoStack, each named (the Edit menu reads "Undo <name>" and
// "Redo <name>") and owned by an UndoTarget.
struct TargetedUndo {
    // Records a step that is already done: Undo runs `undo`, Redo runs `redo`, as often as the
    // user goes back and forth. Nothing without a stack.
    static void push(QUndoStack *stack, const std::shared_ptr<UndoTarget> &target, const QString &actionName,
                     std::function<void()> undo, std::function<void()> redo);
    // Takes every step of `target` off the stack without running it.
    static void removeAll(QUndoStack *stack, const UndoTarget *target);
};

// Keeps obsolete steps off both ends of a stack so that the next Undo or Redo is never spent
// on one: they are dropped as soon as they become the next to undo or to redo. One per stack.
class UndoStackSweeper : public QObject {
    Q_OBJECT
public:
    static UndoStackSweeper *attach(QUndoStack *stack);
    void sweep();

private:
    explicit UndoStackSweeper(QUndoStack *stack);
    QUndoStack *m_stack;
    bool m_sweeping = false;
};

} // namespace qh
