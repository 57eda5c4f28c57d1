#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The keys a paste goes out with, as plain values: results and attempts name them without the
// keystroke poster and its coroutines.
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

// One key of a chord as every poster sends it: which key, which way, and the pause after it.
struct ChordKey {
    enum class Key { Control, Shift, Paste, Insert }; // Paste: the key that types "v"
    Key key = Key::Paste;
    bool down = true;
    int pauseAfterMs = 0;
    bool operator==(const ChordKey &) const = default;
};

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
// The chord's keys in posting order. The key goes down 8 ms after its modifiers, comes up 2 ms
// later, and the modifiers stay down 8 ms more: clients that read the modifier state apart from
// the key event, and late, still see the chord whole.
std::vector<ChordKey> sequence(PasteChord chord);
} // namespace PasteChords

struct ModifierWait {
    std::chrono::nanoseconds waited{}; // core's Duration, without the clock
    bool timedOut = false;
    bool operator==(const ModifierWait &) const = default;
};

} // namespace qh
