#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QUndoCommand;
class QUndoStack;
class QWidget;

namespace qh {

class ToastCenter;

// One undoable step of a page (a deletion, an import) and the toast that offers to undo it.
//
// The step sits on the window's undo stack like any other. Undoing it runs its handler once and
// takes it off the stack (there is no redo). The toast's Undo belongs to this step alone: while
// the step is on top of the stack it undoes through the stack (so the stack's state stays true);
// when something was pushed after it, the handler runs directly and the step leaves the stack,
// so a later undoable action is never undone in its place. Main thread.
class PageUndoStep {
public:
    // Pushes a step named `actionName` ("Delete Words") onto `stack`; `handler` puts back what
    // the step removed. Without a stack nothing is pushed and undo() runs the handler directly.
    static std::shared_ptr<PageUndoStep> push(QUndoStack *stack, const QString &actionName, std::function<void()> handler);

    ~PageUndoStep();

    // The toast's Undo: this step's own undo, however the stack looks now. Runs at most once.
    void undo();
    // Whether the handler has run.
    bool isUndone() const { return m_undone; }
    // Whether the step is still on the stack (not undone, not dropped).
    bool isOnStack() const;
    // Whether it is the step the stack would undo next.
    bool isOnTop() const;

private:
    friend class PageUndoCommand;
    PageUndoStep() = default;
    void runHandler();

    QPointer<QUndoStack> m_stack;
    QUndoCommand *m_command = nullptr; // owned by the stack; cleared when it goes
    std::function<void()> m_handler;
    bool m_undone = false;
};

// Shows the info toast of a step for 5 seconds: the message and "Undo" (which Ctrl+Z presses
// while the toast is up), running the step's own undo. Nothing without a toast centre.
void showUndoToast(ToastCenter *toasts, const QString &message, const std::shared_ptr<PageUndoStep> &step);

// Keeps a window's undo stack free of spent steps: a step whose toast undid it out of turn is
// marked obsolete, and as soon as it is the next to undo it is dropped, so the window's Undo
// never spends a press on it. One per stack (`attach` returns the existing one).
class PageUndoTidier : public QObject {
    Q_OBJECT
public:
    static PageUndoTidier *attach(QUndoStack *stack);
    // Drops spent steps from the top of the stack now.
    void tidy();

private:
    explicit PageUndoTidier(QUndoStack *stack);
    QUndoStack *m_stack;
    bool m_tidying = false;
};

// The window's Undo command (Ctrl+Z) over its undo stack, living beside the toast host's own
// Ctrl+Z. Two enabled shortcuts for one key in one window are ambiguous to Qt and neither runs,
// so while the current toast takes Ctrl+Z this action gives its key up and the toast's Undo
// answers it; otherwise the action undoes the stack's top step. Its text follows the step's
// name ("Undo Delete Words").
class WindowUndoAction : public QObject {
    Q_OBJECT
public:
    WindowUndoAction(QWidget *window, QUndoStack *stack, ToastCenter *toasts);

    QAction *action() const { return m_action; }

private:
    void sync();

    QPointer<QUndoStack> m_stack;
    QPointer<ToastCenter> m_toasts;
    QAction *m_action;
};

} // namespace qh
