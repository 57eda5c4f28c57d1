#pragma once

#include <Qt>

namespace qh {

// The kind of a row click. On Linux "command" is a Ctrl-click.
enum class ListClick { Plain, Command, Shift };

// Ctrl (with or without Shift) toggles, Shift alone extends, anything else is a plain click.
inline ListClick classifyListClick(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        return ListClick::Command;
    if (modifiers & Qt::ShiftModifier)
        return ListClick::Shift;
    return ListClick::Plain;
}

} // namespace qh
