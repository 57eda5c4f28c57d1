/*
 * Gathers a widget's drawing values in one call.
 */
#include "ui/design/tokens/QHDrawContext.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"

namespace qh {

QHDrawContext QHDrawContext::of(const QWidget *widget)
{
    QHDrawContext context;
    context.appearance = AppAppearanceAnchor::appearanceOf(widget);
    // The look is requested before this check, so a null widget still gets one from the anchor;
    // the other fields keep their defaults.
    if (!widget)
        return context;
    context.iconSize = env::value(widget, qhIconSize);
    context.iconStroke = env::value(widget, qhIconStroke);
    context.textShift = env::value(widget, qhTextShift);
    context.staticRendering = env::value(widget, qhStaticRendering);
    return context;
}

} // namespace qh
