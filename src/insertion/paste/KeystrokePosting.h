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

// The keys that paste. Ordinary applications paste with Ctrl+V; terminals bind Ctrl+V to "insert
// the next character literally" and paste with Ctrl+Shift+V, or, in xterm and the rxvt family,
// with Shift+Insert, which pastes the PRIMARY selection.
enum class PasteChord { ControlV, ControlShiftV, ShiftInsert };

namespace PasteChords {
// The chord for the frontmost application, by its application id (compared without case and
// without ".desktop"): the terminal table first, then Ctrl+Shift+V for any other terminal-like
// target, else Ctrl+V.
PasteChord forApplication(const std::optional<QString> &applicationId, bool terminalLike);
// Whether the id is one of the terminals of the chord table.
bool isKnownTerminal(const std::optional<QString> &applicationId);
// Whether the chord pastes the PRIMARY selection rather than the clipboard alone.
inline bool readsPrimarySelection(PasteChord chord) { return chord == PasteChord::ShiftInsert; }
// "ctrl_v", "ctrl_shift_v", "shift_insert".
QString code(PasteChord chord);
} // namespace PasteChords

struct ModifierWait {
    Duration waited{};
    bool timedOut = false;
    bool operator==(const ModifierWait &) const = default;
};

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
