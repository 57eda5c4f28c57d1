/*
 * Sorts key presses by two static rules without any state: editAction() names the standard action
 * for a key, and swallowsUnhandled() tells whether a leftover Ctrl key should be stopped. Both
 * first pass the modifiers through reduced().
 */
#include "scratchpad/session/ScratchpadPanelKeys.h"

namespace qh {

namespace {

Qt::KeyboardModifiers reduced(Qt::KeyboardModifiers modifiers)
{
    // Qt can also set keypad and group-switch bits, and either would break the exact comparisons
    // in editAction().
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

ScratchpadPanelKeys::EditAction ScratchpadPanelKeys::editAction(Qt::KeyboardModifiers modifiers, const QString &characters)
{
    const Qt::KeyboardModifiers m = reduced(modifiers);
    if (m == Qt::ControlModifier) {
        if (characters == QLatin1String("x"))
            return EditAction::Cut;
        if (characters == QLatin1String("c"))
            return EditAction::Copy;
        if (characters == QLatin1String("v"))
            return EditAction::Paste;
        if (characters == QLatin1String("a"))
            return EditAction::SelectAll;
        if (characters == QLatin1String("f"))
            return EditAction::Find;
    }
    if (m == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) && characters == QLatin1String("v"))
        return EditAction::PasteAsPlainText;
    return EditAction::None;
}

bool ScratchpadPanelKeys::swallowsUnhandled(Qt::KeyboardModifiers modifiers, const QString &characters)
{
    // Other modifiers may be held as well, so Ctrl+Shift+Q still passes through as "q".
    if (!(reduced(modifiers) & Qt::ControlModifier))
        return false;
    // A Ctrl key that yields no characters can't be one of the two exceptions.
    if (characters.isEmpty())
        return true;
    return characters != QLatin1String(",") && characters != QLatin1String("q");
}

} // namespace qh
