#include "platform/x11/X11LatinLetters.h"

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

char16_t latinLetterOfKey(_XDisplay *dpy, quint32 keyCode)
{
    if (!dpy || keyCode > 255)
        return 0;
    // Xlib's cached keymap (XkbKeycodeToKeysym) follows only keymap events this connection
    // never selects; a layout switched in later would answer with the old one.
    const std::unique_ptr<XkbDescRec, KeymapDeleter> keymap(
        XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!keymap || int(keyCode) < keymap->min_key_code || int(keyCode) > keymap->max_key_code)
        return 0;
    const KeyCode key = KeyCode(keyCode);
    for (int group = 0; group < XkbKeyNumGroups(keymap.get(), key); ++group) {
        if (XkbKeyGroupWidth(keymap.get(), key, group) < 1)
            continue;
        const KeySym sym = XkbKeySymEntry(keymap.get(), key, 0, group);
        if (sym >= XK_a && sym <= XK_z)
            return char16_t(u'a' + (sym - XK_a));
    }
    return 0;
}

} // namespace qh::x11
