#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

class QWidget;

namespace qh {

// The values a view draws with beyond its own fields: the look in effect, the icon size and
// stroke, the text shift of the text styles around it, and whether it renders statically.
// of() is the one place that finds them for a widget: the look from the window's appearance
// anchor, the rest from the environment values along the parent chain.
struct QHDrawContext {
    QHAppearance appearance = QHAppearance::light;
    double iconSize = QHIcon::defaultSize;
    double iconStroke = QHIcon::defaultStroke;
    double textShift = 0;
    bool staticRendering = false;

    static QHDrawContext of(const QWidget *widget);
};

} // namespace qh
