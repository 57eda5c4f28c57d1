#include "scratchpad/notes/ScratchpadPorts.h"

namespace qh {

QList<ScratchpadWindowPort *> ScratchpadWindowManagerPort::visibleControllers() const
{
    QList<ScratchpadWindowPort *> visible;
    for (ScratchpadWindowPort *window : controllers()) {
        if (window->isVisible())
            visible.append(window);
    }
    return visible;
}

ScratchpadWindowPort *ScratchpadWindowManagerPort::activeController() const
{
    const QList<ScratchpadWindowPort *> visible = visibleControllers();
    for (ScratchpadWindowPort *window : visible) {
        if (window->isKeyWindow() || window->inputFocusClaimed())
            return window;
    }
    return visible.isEmpty() ? nullptr : visible.last();
}

} // namespace qh

#include "moc_ScratchpadPorts.cpp"
