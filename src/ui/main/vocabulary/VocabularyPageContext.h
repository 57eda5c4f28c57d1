#pragma once

#include "core/Clock.h"
#include "ui/main/pagekit/PageCards.h"

#include <QPointer>

class QUndoStack;

namespace qh {

class PersonalDictionaryStore;
class ToastCenter;

// What the Dictionary and Replacements pages are built with: the window's dictionary store,
// toasts and undo stack, a clock for their pulses and the requests they send the window (the
// cards of the add and edit popups and of the list import). The store and the toasts are
// required; without an undo stack a deletion's toast still restores.
struct VocabularyPageContext {
    PersonalDictionaryStore *store = nullptr;
    ToastCenter *toasts = nullptr;
    QUndoStack *undoStack = nullptr;
    Clock *clock = &SystemClock::monotonic();
    PageRequests requests;
};

} // namespace qh
