#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qh {

// The dictation key the user chose. Raw values are the stored texts of "Quillhaven.SelectedHotkey".
// On X11 the single modifier keys are told apart by their keysyms (see keysymName()).
enum class HotkeyOption {
    None,
    RightOption,
    LeftOption,
    LeftControl,
    RightControl,
    Fn,
    RightCommand,
    RightShift,
    Custom,
};

QString hotkeyOptionRawValue(HotkeyOption option);
std::optional<HotkeyOption> hotkeyOptionFromRawValue(const QString &raw);
QString hotkeyOptionDisplayName(HotkeyOption option);
std::optional<QString> hotkeyOptionShortLabel(HotkeyOption option);
const QList<HotkeyOption> &allHotkeyOptions();

// The X11 keysym name each single modifier option watches ("Control_R"); empty for none, fn and
// custom. Left/right keys are told apart by keysym, which is what the key codes did elsewhere.
QString hotkeyOptionKeysymName(HotkeyOption option);

// Modifier flags as the hotkeys reason about them (device-independent, platform-free).
namespace ModifierFlag {
inline constexpr quint32 Shift = 0x20000;
inline constexpr quint32 Control = 0x40000;
inline constexpr quint32 Option = 0x80000;
inline constexpr quint32 Command = 0x100000;
inline constexpr quint32 All = Shift | Control | Option | Command;
} // namespace ModifierFlag

// The modifier flag that means the option's key is down (0 for none, fn and custom).
quint32 hotkeyOptionModifierFlag(HotkeyOption option);

// A dictation mouse button: zero-based number (0 left, 1 right, 2 middle, 3 and up further
// buttons). Stored choices are valid for 2...31 only.
struct MouseButton {
    qint64 number = 2;

    bool operator==(const MouseButton &) const = default;

    QString name() const;
    QString note() const;

    // X11 numbers buttons from 1 and puts the wheel at 4-7: middle is 2, the first side button
    // ("back") is 8, the next ("forward") 9.
    int x11Button() const;
    static std::optional<MouseButton> fromX11Button(int button);
    static bool isValidStoredNumber(qint64 number) { return number >= 2 && number <= 31; }
};

enum class HotkeySource { Key, Mouse, Scratchpad };
QString hotkeySourceName(HotkeySource source);

// Which source owns the gesture in progress: one at a time.
struct HotkeySourceArbiter {
    std::optional<HotkeySource> owner;

    bool operator==(const HotkeySourceArbiter &) const = default;

    bool tryPress(HotkeySource source);
    bool tryRelease(HotkeySource source);
    void clear() { owner.reset(); }
};

// What the mouse-button listener decides for one press or release of an extra button.
struct MouseButtonTapRule {
    enum class Event { Down, Up };
    struct Result {
        bool swallow = false;
        std::optional<Event> event;
        bool operator==(const Result &) const = default;
    };

    std::optional<MouseButton> bound;
    bool isSuspended = false;
    std::optional<MouseButton> held;

    bool operator==(const MouseButtonTapRule &) const = default;

    Result handle(bool isDown, qint64 button);
};

} // namespace qh
