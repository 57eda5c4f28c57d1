#pragma once

#include "ui/design/tokens/QHIcon.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

namespace qh::QHSystemSymbols {

// The design-system glyph drawn for a symbol named by its system symbol name ("record.circle",
// "gearshape", ...); none for a name the table does not know.
std::optional<QHIconName> icon(const QString &symbolName);

// The glyph as an icon for menus, drawn in `color` at 16 points for scale 1 and 2.
QIcon menuIcon(const QString &symbolName, const QColor &color);

} // namespace qh::QHSystemSymbols
