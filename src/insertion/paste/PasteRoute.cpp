#include "insertion/paste/PasteRoute.h"

#include <QCoreApplication>

namespace qh {

QString chordRouteCode(ChordRoute route)
{
    switch (route) {
    case ChordRoute::XTest:
        return QStringLiteral("xtest");
    case ChordRoute::VirtualKeyboard:
        return QStringLiteral("virtual_keyboard");
    case ChordRoute::RemoteDesktop:
        return QStringLiteral("remote_desktop");
    case ChordRoute::None:
        break;
    }
    return QStringLiteral("none");
}

QString clipboardRouteCode(ClipboardRoute route)
{
    switch (route) {
    case ClipboardRoute::Toolkit:
        return QStringLiteral("toolkit");
    case ClipboardRoute::DataControl:
        return QStringLiteral("data_control");
    case ClipboardRoute::None:
        break;
    }
    return QStringLiteral("none");
}

namespace PasteRoutes {

ChordRoute chordRoute(const PasteCapabilities &caps, FocusedIsX11 focusedIsX11)
{
    if (!caps.waylandSession)
        return caps.xtest ? ChordRoute::XTest : ChordRoute::None;
    // XTest events reach the X server only; the compositor never forwards them to its own clients.
    if (caps.xtest && focusedIsX11.value_or(false))
        return ChordRoute::XTest;
    // Both of these go through the compositor's seat, so they reach XWayland windows too.
    if (caps.virtualKeyboard)
        return ChordRoute::VirtualKeyboard;
    if (caps.remoteDesktop)
        return ChordRoute::RemoteDesktop;
    return ChordRoute::None;
}

ClipboardRoute clipboardRoute(const PasteCapabilities &caps)
{
    if (!caps.waylandSession)
        return ClipboardRoute::Toolkit;
    if (caps.dataControl)
        return ClipboardRoute::DataControl;
    if (caps.ourWindowsOnX11)
        return ClipboardRoute::Toolkit;
    // Qt's Wayland clipboard only works while one of our windows has the keyboard focus, which
    // a dictation into another application never has.
    return ClipboardRoute::None;
}

QString missingRouteHint(const PasteCapabilities &caps, FocusedIsX11 focusedIsX11)
{
    if (chordRoute(caps, focusedIsX11) != ChordRoute::None)
        return {};
    if (!caps.waylandSession)
        return QCoreApplication::translate("PasteRoutes", "The X server has no XTest extension, so Quillhaven can’t press Ctrl+V.");
    return QCoreApplication::translate(
        "PasteRoutes",
        "This desktop lets Quillhaven neither type through a virtual keyboard nor through the remote desktop "
        "portal, so the text stays on the clipboard: press Ctrl+V.");
}

} // namespace PasteRoutes
} // namespace qh
