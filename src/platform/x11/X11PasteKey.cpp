#include "platform/x11/X11PasteKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>

namespace qh::x11 {

namespace {
struct KeymapDeleter {
    void operator()(XkbDescPtr keymap) const { XkbFreeKeyboard(keymap, 0, True); }
};
} // namespace

std::optional<PasteKey> resolvePasteKey(_XDisplay *dpy)
{
    if (!dpy)
        return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    // The keymap as the server has it now. Xlib's cached copy (XkbKeycodeToKeysym) is refreshed
    // only on keymap events this connection never selects, so a layout loaded after the start
    // (setxkbmap, the desktop's input-source switch) would keep the old layout's key.
    const std::unique_ptr<XkbDescRec, KeymapDeleter> keymap(
        XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!keymap)
        return std::nullopt;
    auto search = [&](int group) -> std::optional<quint16> {
        for (int code = keymap->min_key_code; code <= keymap->max_key_code; ++code) {
            const KeyCode key = KeyCode(code);
            if (group >= XkbKeyNumGroups(keymap.get(), key) || XkbKeyGroupWidth(keymap.get(), key, group) < 1)
                continue;
            const KeySym sym = XkbKeySymEntry(keymap.get(), key, 0, group);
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
