#pragma once

// A control's state a screen reader must hear change (selected, checked, expanded, busy). The bus
// bridge reads every state change as a QAccessibleStateChangeEvent: a bare event of that type
// would have it read past the object, so every control tells its changes through here.

#include <QAccessible>
#include <QObject>

namespace qh {

// Tells listeners that `states` (the flags set in it) of `object` changed.
inline void qhTellStatesChanged(QObject *object, QAccessible::State states)
{
    QAccessibleStateChangeEvent event(object, states);
    QAccessible::updateAccessibility(&event);
}

// `object` became, or stopped being, the chosen one of its group.
inline void qhTellSelectionChanged(QObject *object)
{
    QAccessible::State selected;
    selected.selected = true;
    qhTellStatesChanged(object, selected);
}

} // namespace qh
