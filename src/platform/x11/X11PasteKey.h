#pragma once

#include <QtGlobal>

#include <optional>

struct _XDisplay; // Xlib's Display

namespace qh::x11 {

// The key that types "v": in the keyboard group in use now, else in the first group that has
// one (a layout without Latin letters, whose Ctrl shortcuts applications match against that
// key). What the paste engine posts and what the scratchpad's copy watch listens for.
struct PasteKey {
    quint16 keyCode = 0;
    int group = 0;
    bool otherGroup = false; // not found in the group in use
};

// None without XKB or without such a key.
std::optional<PasteKey> resolvePasteKey(_XDisplay *display);

} // namespace qh::x11
