/*
 * Turns the hotkey manager's gesture signal into a pressed flag published only when it flips, and
 * forwards the Fn release at quit if a coordinator is present.
 */
#include "dictation/adapters/HotkeyServiceAdapter.h"

#include "input/FnHotkeyCoordinator.h"
#include "input/HotkeyManager.h"

namespace qh::dictation {

HotkeyServiceAdapter::HotkeyServiceAdapter(HotkeyManager &manager, FnHotkeyCoordinator *fn, QObject *parent)
    : HotkeyService(parent), m_manager(&manager), m_fn(fn)
{
    connect(&manager, &HotkeyManager::gestureStateChanged, this, [this] {
        const bool pressed = m_manager && m_manager->gestureState().isKeyHeld();
        if (pressed == m_pressed)
            return;
        // Stored before the signal goes out, so a slot that asks isDictationKeyPressed reads the
        // new state.
        m_pressed = pressed;
        Q_EMIT gestureStatePublished(pressed);
    });
}

void HotkeyServiceAdapter::releaseFnForTermination()
{
    if (m_fn)
        m_fn->releaseForTermination();
}

} // namespace qh::dictation
