#pragma once

#include <QtCore/qnamespace.h>

namespace qh {

// Another window coming forward, or a menu opening over a view (its own context menu among
// them), takes the keyboard for a while: the view stays its window's focus widget and has it back
// after. An edit under way stays open through such a focus-out; any other reason ends it.
inline bool qhFocusLeavesForAWhile(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace qh
