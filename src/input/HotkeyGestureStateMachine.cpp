/*
 * Decides for each press and release whether dictation must toggle: a press starts it, a release
 * after a long hold ends it, and a brief press leaves it running until the next press.
 */
#include "input/HotkeyGestureStateMachine.h"

#include <cmath>

namespace qh {

bool HotkeyGestureStateMachine::operator==(const HotkeyGestureStateMachine &o) const
{
    if (isHandsFreeMode != o.isHandsFreeMode || physical != o.physical || briefPressThreshold != o.briefPressThreshold)
        return false;
    // An old pressTime must not make two otherwise equal states differ.
    return physical != Physical::Pressed || pressTime == o.pressTime;
}

bool HotkeyGestureStateMachine::isBriefPress(double releaseTime) const
{
    const double d = releaseTime - pressTime;
    // A duration that makes no sense counts as brief, unless a threshold of zero or less rules
    // brief presses out.
    if (std::isnan(d) || d < 0)
        return briefPressThreshold > 0;
    return d < briefPressThreshold;
}

bool HotkeyGestureStateMachine::keyDown(bool allowed, double time)
{
    if (physical != Physical::Idle)
        return false;
    if (!allowed) {
        physical = Physical::IgnoredUntilRelease;
        return false;
    }
    // This press ends the hands-free dictation, so its own release must do nothing.
    if (isHandsFreeMode) {
        isHandsFreeMode = false;
        physical = Physical::IgnoredUntilRelease;
        return true;
    }
    physical = Physical::Pressed;
    pressTime = time;
    return true;
}

bool HotkeyGestureStateMachine::keyUp(bool allowed, double time)
{
    if (physical != Physical::Pressed) {
        physical = Physical::Idle;
        return false;
    }
    physical = Physical::Idle;
    // With the threshold at 0.5, a press at 10.0 released at 10.3 goes hands-free; released at
    // 10.5 it asks for a toggle.
    if (isBriefPress(time)) {
        isHandsFreeMode = true;
        return false;
    }
    return allowed;
}

QString physicalStateName(HotkeyGestureStateMachine::Physical state)
{
    switch (state) {
    case HotkeyGestureStateMachine::Physical::Pressed: return QStringLiteral("pressed");
    case HotkeyGestureStateMachine::Physical::Idle: return QStringLiteral("idle");
    case HotkeyGestureStateMachine::Physical::IgnoredUntilRelease: return QStringLiteral("ignoredUntilRelease");
    }
    return {};
}

} // namespace qh
