#pragma once

namespace qh {

// One icon's drawing as path texts (see QHIconGlyph::parsePath), generated at build time by
// scripts/dev/make-icon-table.py in the order of QH_ICON_NAMES.
struct QHIconPathData {
    const char *identifier;
    const char *stroke;
    const char *fill;
};

extern const QHIconPathData qhIconPathData[];
extern const int qhIconPathDataCount;

} // namespace qh
