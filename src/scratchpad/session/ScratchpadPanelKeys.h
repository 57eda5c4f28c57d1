#pragma once

#include <QString>
#include <Qt>

namespace qh {

// The key rules of a note panel that sit after its owner and its views: the standard edit
// actions, and Ctrl shortcuts nobody took, which are swallowed so that they do not leak into
// whatever the panel floats over. Ctrl+Q and Ctrl+, still reach the application. Pure.
struct ScratchpadPanelKeys {
    enum class EditAction { None, Cut, Copy, Paste, SelectAll, Find, PasteAsPlainText };

    // `modifiers` reduced to Shift, Ctrl, Alt and Meta must match exactly; `characters` are the
    // key's characters without modifiers, lower case.
    static EditAction editAction(Qt::KeyboardModifiers modifiers, const QString &characters);
    // Whether a Ctrl key that no rule took is reported as handled and dropped.
    static bool swallowsUnhandled(Qt::KeyboardModifiers modifiers, const QString &characters);
};

} // namespace qh
