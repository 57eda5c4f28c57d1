#pragma once

#include <QtGlobal>

#include <functional>

class QKeyEvent;

namespace qh {

// A single-letter key command ("e" archives, "j" and "k" move): the key that types the lower-case
// letter with no modifier held. Under a layout whose letters are not Latin (Russian, Greek,
// Arabic) the physical key that carries the letter in the keyboard's Latin layout counts too, as
// Qt matches shortcuts there, so such a user's commands sit on the keys a Latin layout shows.
// Upper case (Shift, Caps Lock) and any other modifier never count. The caller decides whether
// the key reaches it at all: a text field that has the keyboard keeps its letters.
bool isLetterCommand(const QKeyEvent &event, char16_t letter);

namespace letterkeys {

// The lower-case Latin letter that the key with this native scan code carries in the keyboard's
// Latin layout, 0 when it carries none. The composition installs the desktop's; without one only
// the typed letter counts. Main thread only.
using LatinLetterLookup = std::function<char16_t(quint32 nativeScanCode)>;
void setLatinLetterLookup(LatinLetterLookup lookup);
// That letter for a key, 0 without a lookup, a scan code or a Latin letter on the key.
char16_t latinLetterOf(quint32 nativeScanCode);

} // namespace letterkeys

} // namespace qh
