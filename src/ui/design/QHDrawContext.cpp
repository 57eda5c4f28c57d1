#include "ui/design/QHDrawContext.h"

#include "ui/design/AppAppearance.h"

namespace qh {

QHDrawContext QHDrawContext::of(const QWidget *widget)
{
    QHDrawContext context;
    context.appearance = AppAppearanceAnchor::appearanceOf(widget);
    return context;
}

} // namespace qh
