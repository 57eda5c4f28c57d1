#pragma once

#include "insertion/paste/KeystrokePosting.h"

#include <QByteArray>

#include <memory>

namespace qh::wayland {

// The keymap our virtual keyboard uploads: only the keys of the paste chords and Return, at the
// key codes of a PC keyboard. Built from keysyms, so the chord means Ctrl+V in whatever layout
// the user types with.
QByteArray virtualKeyboardKeymap();

// Keystrokes through the compositor's zwp_virtual_keyboard_v1 (sway, Hyprland, niri, COSMIC):
// reaches Wayland-native clients, which XTest cannot. A connection of its own to the compositor,
// used on one worker thread; posts never interleave. The modifier state of the user's keyboard
// cannot be read without focus, so the modifier wait returns at once.
class WaylandVirtualKeyboard final : public KeystrokePosting {
public:
    explicit WaylandVirtualKeyboard(Clock &clock);
    ~WaylandVirtualKeyboard() override;
    Q_DISABLE_COPY_MOVE(WaylandVirtualKeyboard)

    // Whether the compositor offers the protocol; the keyboard itself is made by the first post.
    bool isAvailable() const;

    QCoro::Task<ModifierWait> waitForModifierRelease() override;
    // `keyCode` is ignored: the chord is typed with our own keymap.
    QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) override;
    QCoro::Task<bool> postReturn() override;
    std::optional<PasteKeyResolution> resolvePasteKey() override;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace qh::wayland
