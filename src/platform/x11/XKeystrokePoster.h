#pragma once

#include "insertion/paste/KeystrokePosting.h"

#include <memory>

namespace qh {

class Clock;

namespace x11 {
class X11Connection;
}

// Keystrokes through XTest. Posts run in order on one worker thread with its own X connection
// (the keystroke queue); the modifier state is read on the main thread through the shared one.
// XTest events carry no mark of their sender: every posting is announced in the
// OwnKeystrokeLedger first, which is how the hotkeys tell our own keys from other clients' XTest
// input. Secure event input does not exist on X11.
class XKeystrokePoster final : public KeystrokePosting {
public:
    // Unavailable without `connection` (no X display could be opened).
    XKeystrokePoster(std::shared_ptr<x11::X11Connection> connection, Clock &clock);
    ~XKeystrokePoster() override;
    Q_DISABLE_COPY_MOVE(XKeystrokePoster)

    // Whether the X server offers XTest and XKB.
    bool isAvailable() const;

    QCoro::Task<ModifierWait> waitForModifierRelease() override;
    QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) override;
    QCoro::Task<bool> postReturn() override;
    std::optional<PasteKeyResolution> resolvePasteKey() override;

    // The X11 modifier mask of the keys physically held now.
    quint32 currentModifiers() const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace qh
