/*
 * Gives the kit's painted widgets an accessible interface chosen by kind, and marks the list item
 * a screen reader should treat as focused. Registration ties class names to a factory, which wraps
 * a widget in an interface whose role, name, state and children follow from the kind. The reader
 * focus is separate from this: it is kept as a property on the item itself, written and read by
 * the last two functions.
 */
#include "ui/meetings/kit/KitAccessibility.h"

#include "ui/design/controls/QHButton.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qh {

namespace {

class KitAccessible final : public QAccessibleWidget {
public:
    KitAccessible(QWidget *widget, KitAccessibleKind kind)
        : QAccessibleWidget(widget, kind == KitAccessibleKind::Caption ? QAccessible::StaticText
                                    : kind == KitAccessibleKind::Placeholder ? QAccessible::Animation
                                                                            : QAccessible::NoRole)
        , m_kind(kind)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // The name is exactly the widget's accessible name, with no fallback from the base class,
        // so a widget has to set one to be read.
        if (t == QAccessible::Name && m_kind != KitAccessibleKind::Decoration)
            return widget()->accessibleName();
        return m_kind == KitAccessibleKind::Decoration ? QString() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_kind == KitAccessibleKind::Decoration)
            s.invisible = true;
        if (m_kind == KitAccessibleKind::Placeholder)
            s.busy = true;
        return s;
    }
    // A placeholder is one element: its bars are not read.
    int childCount() const override { return m_kind == KitAccessibleKind::Caption ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return m_kind == KitAccessibleKind::Caption ? QAccessibleWidget::child(index) : nullptr;
    }

private:
    KitAccessibleKind m_kind;
};

// The kind is a template argument because the factory receives just the object. The cast is
// unchecked, so a class registered with it must be a QWidget.
template <KitAccessibleKind kind>
QAccessibleInterface *make(QObject *object)
{
    return new KitAccessible(static_cast<QWidget *>(object), kind);
}

} // namespace

void registerKitAccessibility()
{
    // The static initializer runs once, so widgets can call this from their constructors at the
    // cost of a check.
    static const bool registered = [] {
        for (const char *name : {"qh::LiveWaveform", "qh::LiveDot"})
            registerControlAccessible(name, &make<KitAccessibleKind::Decoration>);
        for (const char *name : {"qh::ShimmerText", "qh::MeetingClockText"})
            registerControlAccessible(name, &make<KitAccessibleKind::Caption>);
        for (const char *name : {"qh::MeetingRowsSkeleton", "qh::PastNotesSkeleton", "qh::UpcomingSkeleton",
                                 "qh::MeetingPanelSkeleton", "qh::TaskRowsSkeleton", "qh::MeetingPageSkeleton"})
            registerControlAccessible(name, &make<KitAccessibleKind::Placeholder>);
        return true;
    }();
    Q_UNUSED(registered);
}

void registerKitDecoration(const char *className)
{
    registerControlAccessible(className, &make<KitAccessibleKind::Decoration>);
}

void registerKitCaption(const char *className)
{
    registerControlAccessible(className, &make<KitAccessibleKind::Caption>);
}

namespace {
constexpr const char *readerFocusProperty = "qhListReaderFocus";
} // namespace

void setListReaderFocus(QWidget *item, bool focused)
{
    if (!item || hasListReaderFocus(item) == focused)
        return;
    item->setProperty(readerFocusProperty, focused);
    // Gaining the focus is announced; losing it just changes the property. Setting the same value
    // again has already returned above, so the reader does not repeat the item.
    if (focused && QAccessible::isActive()) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

bool hasListReaderFocus(const QWidget *item)
{
    return item && item->property(readerFocusProperty).toBool();
}

} // namespace qh
