#pragma once

#include <QList>
#include <QPointer>

class QAction;
class QWidget;

namespace qh {

// The application's own commands that work from every window of ours that takes the keyboard
// (Quit, Settings): one action each, application-wide, so its key reaches it from the main
// window, a scratchpad panel or the meeting notepad alike, without a second shortcut for the
// same key. Qt offers an action's key only while a window that carries the action is shown, so
// each such window joins. The composition adds the commands; the kit owns none. Main thread.
class QHApplicationCommands final {
    Q_DISABLE_COPY_MOVE(QHApplicationCommands)
public:
    QHApplicationCommands() = default;
    static QHApplicationCommands &shared();

    // Makes `action` application-wide and gives it to every window that joined, now or later.
    void add(QAction *action);
    // `window` carries every command, present and future.
    void join(QWidget *window);
    QList<QAction *> actions() const;

private:
    QList<QPointer<QAction>> m_actions;
    QList<QPointer<QWidget>> m_windows;
};

} // namespace qh
