#pragma once

#include "input/HotkeyTypes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qh {

class AppDefaults;

// The scratchpad's global shortcut: an X11 keysym and a modifier mask, stored as
// "<keysym>:<mask>" ("115:2048" is Alt+S). Mask bits: Super 0x100, Shift 0x200, Alt 0x800,
// Ctrl 0x1000 (0x20000, Fn, is kept but never registers on X11).
struct ScratchpadShortcut {
    quint32 keysym = 0;
    quint32 mask = 0;

    static constexpr quint32 Super = 0x100;
    static constexpr quint32 Shift = 0x200;
    static constexpr quint32 Alt = 0x800;
    static constexpr quint32 Ctrl = 0x1000;
    static constexpr quint32 Fn = 0x20000;
    static constexpr quint32 KnownBits = Super | Shift | Alt | Ctrl | Fn;

    bool operator==(const ScratchpadShortcut &) const = default;

    // Only the five modifier bits are kept.
    static ScratchpadShortcut of(quint32 keysym, quint32 mask) { return {keysym, mask & KnownBits}; }
    static std::optional<ScratchpadShortcut> fromStored(const QString &text);
    QString stored() const;
    // The mask as the hotkeys' ModifierFlag bits, and back.
    quint32 modifierFlags() const;
    static quint32 maskFromFlags(quint32 flags);
    // "Alt+S"
    QString description() const;
};

// What the binding needs of the global keyboard-shortcut component and of the application.
class ScratchpadShortcutComponent {
public:
    virtual ~ScratchpadShortcutComponent() = default;
    // A named shortcut of the component: "toggleRecording", "toggleMeetingNotes", "openScratchpad".
    virtual std::optional<ScratchpadShortcut> namedShortcut(const QString &name) const = 0;
    // The switch that turns all of the component's shortcuts on or off.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Whether one of the application's own actions already uses this key (lower-case character)
    // with these ModifierFlag bits.
    virtual bool menuUses(const QString &character, quint32 modifierFlags) const = 0;
};

// Puts one global hot key into service; false when it cannot (another client holds the
// combination), and then an earlier registration stays as it was. Presses and releases arrive
// with their time on the gesture clock (monotonic seconds).
class ScratchpadHotkeyRegistering {
public:
    using Receive = std::function<void(bool pressed, double time)>;
    virtual ~ScratchpadHotkeyRegistering() = default;
    virtual bool registerHotkey(const ScratchpadShortcut &shortcut, Receive receive) = 0;
    virtual void unregister() = 0;
};

// The one shortcut that opens the scratchpad: the user's choice, whether it can be used, its
// registration, and capture mode while the user records a new one. Main thread.
class ScratchpadShortcutBinding final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadShortcutBinding)
public:
    static inline const QString shortcutKey = QStringLiteral("Quillhaven.Scratchpad.Shortcut");
    static inline const QString lastShortcutKey = QStringLiteral("Quillhaven.Scratchpad.LastShortcut");
    static inline const QString componentName = QStringLiteral("openScratchpad");

    ScratchpadShortcutBinding(AppDefaults &defaults, ScratchpadHotkeyRegistering &registration,
                              ScratchpadShortcutComponent &component, QObject *parent = nullptr);
    ~ScratchpadShortcutBinding() override;

    std::optional<ScratchpadShortcut> active() const { return m_active; }
    bool unavailable() const { return m_unavailable; }
    std::optional<ScratchpadShortcut> configured() const { return m_configured; }
    bool isEditing() const { return m_isEditing; }
    bool isCapturing() const { return m_capturing; }
    // Where the shortcut and the last one applied are stored.
    AppDefaults &defaults() const { return m_defaults; }

    std::function<void()> onReset;
    std::function<void(bool capturing)> captureChanged;
    std::function<void(bool pressed, double time)> onPress;

    void setDictationKey(HotkeyOption key);
    void refresh();
    bool setShortcut(const ScratchpadShortcut &shortcut);
    void disable();
    void beginCapture();
    void endCapture();
    void beginEditing();
    void endEditing();
    bool activate(const ScratchpadShortcut &shortcut);

    // Ctrl, Alt or Super, or a function key F1-F20 alone or with Shift.
    static bool isAllowed(const ScratchpadShortcut &shortcut);
    // The character a keysym types (Latin-1 and Unicode keysyms), none for other keys.
    static std::optional<QString> character(quint32 keysym);
    bool standardConflicts(const ScratchpadShortcut &shortcut) const;

Q_SIGNALS:
    void activeChanged();
    void unavailableChanged();

private:
    void setActive(const std::optional<ScratchpadShortcut> &shortcut);
    void setUnavailable(bool unavailable);
    void deliver(bool pressed, double time);

    AppDefaults &m_defaults;
    ScratchpadHotkeyRegistering &m_registration;
    ScratchpadShortcutComponent &m_component;
    std::optional<ScratchpadShortcut> m_active;
    std::optional<ScratchpadShortcut> m_configured;
    bool m_unavailable = false;
    HotkeyOption m_dictationKey = HotkeyOption::None;
    bool m_isEditing = false;
    bool m_capturing = false;
    bool m_otherShortcutsWereEnabled = false;
};

// What a press, a release or an expired timer of the scratchpad shortcut means: a tap shows or
// hides the scratchpad, a 0.35 s hold dictates while held, a second press within 0.5 s of the
// first starts hands-free dictation, and a press during a scratchpad dictation stops it. A plain
// value: it reads no clock and starts no timer.
struct ScratchpadShortcutGesture {
    struct State {
        enum class Kind { Idle, Pressed, AwaitingSecond, Holding, IgnoringRelease };
        Kind kind = Kind::Idle;
        double start = 0;    // pressed
        bool opened = false; // pressed
        double deadline = 0; // awaitingSecond
        bool operator==(const State &) const = default;
        static State idle() { return {}; }
        static State pressed(double start, bool opened) { return {Kind::Pressed, start, opened, 0}; }
        static State awaitingSecond(double deadline) { return {Kind::AwaitingSecond, 0, false, deadline}; }
        static State holding() { return {Kind::Holding, 0, false, 0}; }
        static State ignoringRelease() { return {Kind::IgnoringRelease, 0, false, 0}; }
    };
    struct Action {
        enum class Kind { ScheduleTimer, ShowOrFocus, Hide, StartHold, StartHandsFree, StopDictation };
        Kind kind = Kind::ShowOrFocus;
        double at = 0; // scheduleTimer
        bool operator==(const Action &) const = default;
        static Action timer(double at) { return {Kind::ScheduleTimer, at}; }
        static Action of(Kind kind) { return {kind, 0}; }
    };
    struct PressContext {
        bool visible = false;
        bool focused = false;
        bool dictating = false;
    };

    static constexpr double holdThreshold = 0.35;
    static constexpr double doublePressWindow = 0.5;
    static constexpr double timerTolerance = 0.001;

    State state;

    QList<Action> press(double time, const PressContext &context);
    QList<Action> release();
    QList<Action> timerFired(double now);
};

} // namespace qh
