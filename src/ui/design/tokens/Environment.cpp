#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QWidget>

namespace qh {

namespace {

// Every dynamic property whose name starts with this is an environment value.
constexpr char environmentPrefix[] = "qh";

QObject *application()
{
    return QCoreApplication::instance();
}

QVariant ownValue(const QObject *object, const char *name)
{
    return object ? object->property(name) : QVariant();
}

// Sends the change to `widget` and, below it, to every widget that still inherits `name`.
void notifySubtree(QWidget *widget, const QByteArray &name)
{
    EnvironmentChangeEvent event(name);
    QCoreApplication::sendEvent(widget, &event);
    widget->update();
    const QObjectList children = widget->children();
    for (QObject *child : children) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (!childWidget || ownValue(childWidget, name.constData()).isValid())
            continue;
        notifySubtree(childWidget, name);
    }
}

// Watches a widget and every ancestor: moving any of them to another parent may change what the
// widget inherits.
class Watcher final : public QObject {
public:
    Watcher(QWidget *widget, std::function<void(const QByteArray &)> changed)
        : QObject(widget)
        , m_widget(widget)
        , m_changed(std::move(changed))
    {
        followChain();
    }

    ~Watcher() override
    {
        for (const QPointer<QWidget> &w : std::as_const(m_chain)) {
            if (w)
                w->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == EnvironmentChangeEvent::eventType()) {
            m_changed(static_cast<EnvironmentChangeEvent *>(event)->key());
        } else if (event->type() == QEvent::ParentChange) {
            followChain();
            m_changed(QByteArray());
        }
        return false;
    }

private:
    void followChain()
    {
        for (const QPointer<QWidget> &w : std::as_const(m_chain)) {
            if (w)
                w->removeEventFilter(this);
        }
        m_chain.clear();
        for (QWidget *w = m_widget; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_chain.append(w);
        }
    }

    QWidget *m_widget;
    std::function<void(const QByteArray &)> m_changed;
    QList<QPointer<QWidget>> m_chain;
};

} // namespace

EnvironmentChangeEvent::EnvironmentChangeEvent(QByteArray key)
    : QEvent(eventType())
    , m_key(std::move(key))
{
}

QEvent::Type EnvironmentChangeEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

namespace env {

namespace detail {

QVariant lookup(const QWidget *widget, const char *name)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        QVariant own = w->property(name);
        if (own.isValid())
            return own;
    }
    return ownValue(application(), name);
}

void assign(QWidget *widget, const char *name, const QVariant &value)
{
    if (!widget)
        return;
    const QVariant before = lookup(widget, name);
    widget->setProperty(name, value);
    const QVariant after = lookup(widget, name);
    if (before.isValid() != after.isValid() || before != after)
        notifySubtree(widget, QByteArray(name));
}

void assignApplication(const char *name, const QVariant &value)
{
    QObject *app = application();
    if (!app)
        return;
    const QVariant before = app->property(name);
    app->setProperty(name, value);
    if (before.isValid() == value.isValid() && before == value)
        return;
    if (!qobject_cast<QApplication *>(app))
        return;
    const QByteArray key(name);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // Windows with a parent are reached through it.
        if (window->parentWidget() || window->property(name).isValid())
            continue;
        notifySubtree(window, key);
    }
}

} // namespace detail

bool setsOwn(const QWidget *widget, const char *name)
{
    return widget && widget->property(name).isValid();
}

EnvironmentValues snapshot(const QWidget *widget)
{
    EnvironmentValues values;
    auto collect = [&values](const QObject *object) {
        const QList<QByteArray> names = object->dynamicPropertyNames();
        for (const QByteArray &name : names) {
            if (name.startsWith(environmentPrefix) && !values.contains(name))
                values.setRaw(name, object->property(name.constData()));
        }
    };
    for (const QWidget *w = widget; w; w = w->parentWidget())
        collect(w);
    if (const QObject *app = application())
        collect(app);
    return values;
}

void apply(QWidget *widget, const EnvironmentValues &values)
{
    for (auto it = values.values().cbegin(); it != values.values().cend(); ++it)
        detail::assign(widget, it.key().constData(), it.value());
}

QObject *watch(QWidget *widget, std::function<void(const QByteArray &key)> changed)
{
    return new Watcher(widget, std::move(changed));
}

} // namespace env

} // namespace qh
