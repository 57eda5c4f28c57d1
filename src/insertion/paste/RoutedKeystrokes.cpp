#include "insertion/paste/RoutedKeystrokes.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInsertion)

namespace qh {

namespace {
void logRoute(ChordRoute route)
{
    qCInfo(lcInsertion).noquote() << QStringLiteral("paste_chord_route route=%1").arg(chordRouteCode(route));
}
} // namespace

RoutedKeystrokes::RoutedKeystrokes(PasteCapabilities capabilities, Posters posters,
                                   std::function<FocusedIsX11()> focusedIsX11)
    : m_caps(capabilities), m_posters(posters), m_focusedIsX11(std::move(focusedIsX11))
{
    // A poster that is not there is no route, whatever the probe said.
    m_caps.xtest = m_caps.xtest && m_posters.xtest;
    m_caps.virtualKeyboard = m_caps.virtualKeyboard && m_posters.virtualKeyboard;
    m_caps.remoteDesktop = m_caps.remoteDesktop && m_posters.remoteDesktop;
}

KeystrokePosting *RoutedKeystrokes::poster(ChordRoute route) const
{
    switch (route) {
    case ChordRoute::XTest:
        return m_posters.xtest;
    case ChordRoute::VirtualKeyboard:
        return m_posters.virtualKeyboard;
    case ChordRoute::RemoteDesktop:
        return m_posters.remoteDesktop;
    case ChordRoute::None:
        return nullptr;
    }
    return nullptr;
}

ChordRoute RoutedKeystrokes::route() const
{
    return PasteRoutes::chordRoute(m_caps, m_focusedIsX11 ? m_focusedIsX11() : FocusedIsX11{});
}

bool RoutedKeystrokes::canPost() const
{
    // In a Wayland session no permission can be granted: a missing route shows as a failed post,
    // which leaves the text on the clipboard with the card that says pasting did not work.
    return m_caps.waylandSession || m_caps.xtest || m_caps.virtualKeyboard || m_caps.remoteDesktop;
}

QCoro::Task<ModifierWait> RoutedKeystrokes::waitForModifierRelease()
{
    // The X server's modifier state is the only one readable without focus; it also shows the
    // keys of a Wayland session's keyboard while an X11 window has focus.
    if (m_posters.xtest && m_caps.xtest)
        co_return co_await m_posters.xtest->waitForModifierRelease();
    if (KeystrokePosting *p = poster(route()))
        co_return co_await p->waitForModifierRelease();
    co_return ModifierWait{};
}

QCoro::Task<bool> RoutedKeystrokes::postPaste(quint16 keyCode, PasteChord chord)
{
    const ChordRoute chosen = route();
    KeystrokePosting *p = poster(chosen);
    logRoute(chosen);
    if (!p)
        co_return false;
    // The X key code only means something to XTest; the others type from keysyms.
    co_return co_await p->postPaste(keyCode, chord);
}

QCoro::Task<bool> RoutedKeystrokes::postReturn()
{
    KeystrokePosting *p = poster(route());
    if (!p)
        co_return false;
    co_return co_await p->postReturn();
}

std::optional<PasteKeyResolution> RoutedKeystrokes::resolvePasteKey()
{
    const ChordRoute chosen = route();
    // Nothing can post: a key that goes nowhere, so the post itself fails (not "no Ctrl+V in
    // this layout").
    if (chosen == ChordRoute::None)
        return PasteKeyResolution{0, QStringLiteral("none"), false};
    // XTest's answer when it is there (the chord may go to an X11 window), else the route's.
    if (m_posters.xtest && m_caps.xtest) {
        if (auto key = m_posters.xtest->resolvePasteKey())
            return key;
    }
    if (chosen == ChordRoute::XTest)
        return std::nullopt;
    return poster(chosen)->resolvePasteKey();
}

} // namespace qh
