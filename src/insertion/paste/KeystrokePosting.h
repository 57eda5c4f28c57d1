#pragma once

#include "core/Clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

// The key that types "v" in the user's layout, found before every paste.
struct PasteKeyResolution {
    quint16 keyCode = 0;                 // X11 key code
    std::optional<QString> sourceID;     // the layout (XKB group) it was found in
    bool usedASCIICapableLayout = false; // found in another group than the current one
    bool operator==(const PasteKeyResolution &) const = default;
};

struct ModifierWait {
    Duration waited{};
    bool timedOut = false;
    bool operator==(const ModifierWait &) const = default;
};

// Modifier bits that count as held: Shift, Control, Alt and Super (X11 masks 1, 4, 8 and 64).
// Caps Lock and Num Lock do not count.
inline constexpr quint32 HeldModifierMask = 0x1 | 0x4 | 0x8 | 0x40;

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
    // Ctrl+key, or Ctrl+Shift+key for terminals.
    virtual QCoro::Task<bool> postPaste(quint16 keyCode, bool withShift) = 0;
    virtual QCoro::Task<bool> postReturn() = 0;
    virtual std::optional<PasteKeyResolution> resolvePasteKey() = 0;
};

} // namespace qh
