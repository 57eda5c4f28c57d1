#pragma once

#include <QString>

namespace qh {

// Turns the presses and releases of the dictation key (any source) into toggle requests:
// hold to talk, a brief press for hands-free, and ignore-while-busy. Times are seconds of a
// monotonic clock shared by every source. Owned by HotkeyManager, main thread only.
struct HotkeyGestureStateMachine {
    enum class Physical { Pressed, Idle, IgnoredUntilRelease };

    bool isHandsFreeMode = false;
    Physical physical = Physical::Idle;
    double pressTime = 0; // meaningful while Pressed
    double briefPressThreshold = 0.5;

    bool operator==(const HotkeyGestureStateMachine &other) const;

    bool isKeyHeld() const { return physical == Physical::Pressed; }

    // Each returns true when the dictation must be toggled.
    bool keyDown(bool allowed, double time);
    bool keyUp(bool allowed, double time);

    bool isBriefPress(double releaseTime) const;
};

QString physicalStateName(HotkeyGestureStateMachine::Physical state);

} // namespace qh
