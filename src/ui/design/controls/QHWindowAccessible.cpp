#include "ui/design/controls/QHWindowAccessible.h"

#include "ui/design/controls/QHButton.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qh {

namespace {

QAccessibleInterface *windowAccessible(QObject *object)
{
    // Only as a window: the same class placed inside another view is read as a part of it.
    if (!object || !object->isWidgetType() || !static_cast<QWidget *>(object)->isWindow())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

void registerWindowAccessible(const char *className)
{
    registerControlAccessible(className, &windowAccessible);
}

} // namespace qh
