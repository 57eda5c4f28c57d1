#include "platform/x11/X11PasteKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qh::x11 {

std::optional<PasteKey> resolvePasteKey(_XDisplay *dpy)
{
    if (!dpy)
        return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    auto search = [&](int group) -> std::optional<quint16> {
        for (int code = minCode; code <= maxCode; ++code) {
            const KeySym sym = XkbKeycodeToKeysym(dpy, KeyCode(code), group, 0);
            if (sym == XK_v || sym == XK_V)
                return quint16(code);
        }
        return std::nullopt;
    };
    const int current = state.group;
    if (const auto code = search(current))
        return PasteKey{*code, current, false};
    // A layout without Latin letters (Cyrillic, Greek …): take the key from the first group
    // that has "v"; applications match Ctrl shortcuts against it.
    for (int group = 0; group < XkbNumKbdGroups; ++group) {
        if (group == current)
            continue;
        if (const auto code = search(group))
            return PasteKey{*code, group, true};
    }
    return std::nullopt;
}

} // namespace qh::x11
