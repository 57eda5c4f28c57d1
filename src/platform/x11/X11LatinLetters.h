#pragma once

#include <QtGlobal>

struct _XDisplay; // Xlib's Display

namespace qh::x11 {

// The lower-case Latin letter that the key with this X key code carries in the first group of
// the keyboard's layouts that has one there, unshifted; 0 without XKB or without such a group.
// What the design kit's letter commands ask for under a layout without Latin letters
// (isLetterCommand), as Qt matches shortcuts against that group. One round trip: the keymap as
// the server has it now, so a layout added after the start counts.
char16_t latinLetterOfKey(_XDisplay *display, quint32 keyCode);

} // namespace qh::x11
