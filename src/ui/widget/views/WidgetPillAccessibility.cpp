/*
 * Gives the pill its accessible object through a factory registered with Qt, and turns named
 * actions into calls of the pill's callbacks. Role, action list and action handling first ask
 * whether the pill lets the mouse through, so they change together. The action names are
 * translated texts that double as keys, so the list and the handler must take them from the same
 * functions.
 */
#include "ui/widget/views/WidgetPillAccessibility.h"

#include "ui/widget/views/WidgetPillViews.h"

#include <QCoreApplication>

namespace qh {

namespace {
QString pillText(const char *text) { return QCoreApplication::translate("WidgetPill", text); }

QAccessibleInterface *pillFactory(const QString &className, QObject *object)
{
    // Compares the full meta-object name, so renaming the class or its namespace must be repeated
    // here. Null leaves the object to Qt's other factories.
    if (className == QLatin1String("qh::WidgetPillView") && object && object->isWidgetType())
        return new WidgetPillAccessible(static_cast<WidgetPillView *>(object));
    return nullptr;
}
} // namespace

WidgetPillAccessible::WidgetPillAccessible(WidgetPillView *pill)
    : QAccessibleWidget(pill, QAccessible::Button)
{
}

WidgetPillView *WidgetPillAccessible::pill() const { return static_cast<WidgetPillView *>(widget()); }

bool WidgetPillAccessible::isUnderSurface() const
{
    // Read at each call, not stored, so a pill can change between button and group during its
    // life.
    return widget()->testAttribute(Qt::WA_TransparentForMouseEvents);
}

QAccessible::Role WidgetPillAccessible::role() const
{
    return isUnderSurface() ? QAccessible::Grouping : QAccessible::Button;
}

QString WidgetPillAccessible::moveToBottomAction() { return pillText("Move to Bottom"); }
QString WidgetPillAccessible::moveToLeftAction() { return pillText("Move to Left Edge"); }
QString WidgetPillAccessible::moveToRightAction() { return pillText("Move to Right Edge"); }
QString WidgetPillAccessible::showMenuAction() { return pillText("Show Menu"); }

QStringList WidgetPillAccessible::actionNames() const
{
    if (isUnderSurface())
        return {};
    return {pressAction(), moveToBottomAction(), moveToLeftAction(), moveToRightAction(), showMenuAction()};
}

QString WidgetPillAccessible::localizedActionDescription(const QString &actionName) const
{
    if (actionName == pressAction())
        return QAccessibleWidget::localizedActionDescription(actionName);
    // The custom names are already translated text, so they serve as their own descriptions.
    return actionName;
}

void WidgetPillAccessible::doAction(const QString &actionName)
{
    if (isUnderSurface())
        return;
    WidgetPillView *view = pill();
    if (actionName == pressAction()) {
        if (view->onPress)
            view->onPress();
    } else if (actionName == moveToBottomAction()) {
        if (view->onMove)
            view->onMove(WidgetEdge::bottom);
    } else if (actionName == moveToLeftAction()) {
        if (view->onMove)
            view->onMove(WidgetEdge::left);
    } else if (actionName == moveToRightAction()) {
        if (view->onMove)
            view->onMove(WidgetEdge::right);
    } else if (actionName == showMenuAction()) {
        if (view->onShowMenu)
            view->onShowMenu();
    }
}

void WidgetPillAccessible::install()
{
    // The pill's constructor calls this each time; the function's static runs the lambda on the
    // first call alone, so the factory is not registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(pillFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace qh
