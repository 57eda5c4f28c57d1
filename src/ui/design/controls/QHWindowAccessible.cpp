#include "ui/design/controls/QHWindowAccessible.h"

#include "ui/design/controls/QHButton.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qh {

namespace {

class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}
    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // Minimised, the toolkit names a window by its icon text, which none of ours sets: the
        // window list would read an empty name. Its title, as while it is shown.
        if (t == QAccessible::Name && text.isEmpty() && widget()->isMinimized())
            return widget()->windowTitle();
        return text;
    }
};

QAccessibleInterface *windowAccessible(QObject *object)
{
    // Only as a window: the same class placed inside another view is read as a part of it.
    if (!object || !object->isWidgetType() || !static_cast<QWidget *>(object)->isWindow())
        return nullptr;
    return new WindowAccessible(static_cast<QWidget *>(object));
}

class PictureWindowAccessible final : public QAccessibleWidget {
public:
    explicit PictureWindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *pictureWindowAccessible(QObject *object)
{
    if (!object || !object->isWidgetType() || !static_cast<QWidget *>(object)->isWindow())
        return nullptr;
    return new PictureWindowAccessible(static_cast<QWidget *>(object));
}

} // namespace

void registerPictureWindowAccessible(const char *className)
{
    registerControlAccessible(className, &pictureWindowAccessible);
}

void registerWindowAccessible(const char *className)
{
    registerControlAccessible(className, &windowAccessible);
}

} // namespace qh
