#pragma once

#include <QAccessibleWidget>

namespace qh {

class WidgetPillView;

// The pill as assistive technologies see it: a button with its label, pressed like a click,
// with the custom actions "Move to Bottom", "Move to Left Edge", "Move to Right Edge" and
// "Show Menu". A pill that lets the pointer through to an interaction surface over it is that
// surface's picture: the surface is the button readers hear and press, so the pill is only the
// group of what it shows (a progress, a status), no second button.
class WidgetPillAccessible : public QAccessibleWidget {
public:
    explicit WidgetPillAccessible(WidgetPillView *pill);

    QAccessible::Role role() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QString localizedActionDescription(const QString &actionName) const override;

    static QString moveToBottomAction();
    static QString moveToLeftAction();
    static QString moveToRightAction();
    static QString showMenuAction();

    // Installs the factory that gives every pill this interface (once per process).
    static void install();

private:
    WidgetPillView *pill() const;
    bool isUnderSurface() const;
};

} // namespace qh
