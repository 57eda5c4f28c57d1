#pragma once

#include "core/Clock.h"
#include "insertion/paste/PasteChord.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

// Modifier bits that count as held: Shift, Control, Alt, Super and AltGr (X11 masks 1, 4, 8, 64
// and 128: Right Alt is AltGr on many layouts, and held it turns Ctrl+V into another key).
// Caps Lock and Num Lock do not count.
inline constexpr quint32 HeldModifierMask = 0x1 | 0x4 | 0x8 | 0x40 | 0x80;

// Waits until no modifier key is held, polling `currentModifiers` every `pollInterval`, giving up
// after `maximumWait`. A cancelled sleep does not end the wait early.
QCoro::Task<ModifierWait> waitForModifierRelease(Clock &clock, std::function<quint32()> currentModifiers,
                                                 Duration pollInterval = std::chrono::milliseconds(10),
                                                 Duration maximumWait = std::chrono::milliseconds(600));

// Posts synthetic keystrokes into whatever has the keyboard focus. Main thread; posts of one
// poster never interleave.
class KeystrokePosting {
public:
    virtual ~KeystrokePosting() = default;
    virtual QCoro::Task<ModifierWait> waitForModifierRelease() = 0;
    // The chord; `keyCode` is the key that types "v" (unused by Shift+Insert).
    virtual QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) = 0;
    virtual QCoro::Task<bool> postReturn() = 0;
    virtual std::optional<PasteKeyResolution> resolvePasteKey() = 0;
};

} // namespace qh
