#pragma once

#include "insertion/paste/KeystrokePosting.h"
#include "insertion/paste/PasteRoute.h"

#include <functional>

namespace qh {

// Chooses, at each post, the way the chord reaches the focused window: XTest for an X11 window,
// else the compositor's virtual keyboard, else the RemoteDesktop portal, else nothing (the post
// fails, and the text stays on the clipboard with its card). Posters not given count as absent.
class RoutedKeystrokes final : public KeystrokePosting {
public:
    struct Posters {
        KeystrokePosting *xtest = nullptr;
        KeystrokePosting *virtualKeyboard = nullptr;
        KeystrokePosting *remoteDesktop = nullptr;
    };
    RoutedKeystrokes(PasteCapabilities capabilities, Posters posters, std::function<FocusedIsX11()> focusedIsX11);

    // Whether posting is allowed at all (the permission check before a paste). Whether the chord
    // can reach the focused window is the route's matter: none makes the post fail.
    bool canPost() const;
    // The route the next post takes.
    ChordRoute route() const;
    const PasteCapabilities &capabilities() const { return m_caps; }

    QCoro::Task<ModifierWait> waitForModifierRelease() override;
    QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) override;
    QCoro::Task<bool> postReturn() override;
    std::optional<PasteKeyResolution> resolvePasteKey() override;

private:
    KeystrokePosting *poster(ChordRoute route) const;

    PasteCapabilities m_caps;
    Posters m_posters;
    std::function<FocusedIsX11()> m_focusedIsX11;
};

} // namespace qh
