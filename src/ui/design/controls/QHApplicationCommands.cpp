/*
 * Pairs each command with each window, whichever comes first: add() gives a new action to the
 * windows that joined, join() gives a new window the actions added so far. Both lists hold weak
 * pointers, and a repeated or null argument changes nothing.
 */
#include "ui/design/controls/QHApplicationCommands.h"

#include <QAction>
#include <QWidget>

namespace qh {

void QHApplicationCommands::add(QAction *action)
{
    if (!action || m_actions.contains(action))
        return;
    action->setShortcutContext(Qt::ApplicationShortcut);
    m_actions.append(action);
    // Destroyed windows have turned null here, and the loop below calls through each entry.
    m_windows.removeAll(nullptr);
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        window->addAction(action);
}

void QHApplicationCommands::join(QWidget *window)
{
    if (!window || m_windows.contains(window))
        return;
    m_windows.append(window);
    window->addActions(actions());
}

QList<QAction *> QHApplicationCommands::actions() const
{
    QList<QAction *> actions;
    for (const QPointer<QAction> &action : m_actions) {
        if (action)
            actions.append(action);
    }
    return actions;
}

} // namespace qh
