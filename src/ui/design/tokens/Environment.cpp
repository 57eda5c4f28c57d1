#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QPointer>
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

// Watches a widget for the changes of what it sees: the environment values set above it, and
// the widget or an ancestor moving under another parent. The watchers share one filter on the
// application (`WatcherHub`), so no widget carries a filter per watcher below it: a column of
// many watched rows costs each insertion only the rows it moves.
class Watcher final : public QObject {
public:
    Watcher(QWidget *widget, std::function<void(const QByteArray &)> changed);
    ~Watcher() override;

    void notify(const QByteArray &key) { m_changed(key); }

private:
    QWidget *m_widget;
    std::function<void(const QByteArray &)> m_changed;
};

// The watchers by the widget they watch. On an environment change sent to a widget it tells that
// widget's watchers; on a widget's move to another parent, the watchers of the widget and of
// everything below it (what they inherit may have changed with it).
class WatcherHub final : public QObject {
public:
    static WatcherHub *instance()
    {
        if (!s_hub && QCoreApplication::instance())
            new WatcherHub(QCoreApplication::instance());
        return s_hub;
    }
    // The hub, if it is still there (it goes with the application), without making one.
    static WatcherHub *existing() { return s_hub; }

    void add(QWidget *widget, Watcher *watcher) { m_watchers[widget].append(watcher); }
    void remove(QWidget *widget, Watcher *watcher)
    {
        const auto it = m_watchers.find(widget);
        if (it == m_watchers.end())
            return;
        it->removeOne(watcher);
        if (it->isEmpty())
            m_watchers.erase(it);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ParentChange && type != EnvironmentChangeEvent::eventType()) || m_watchers.isEmpty()
            || !watched->isWidgetType())
            return false;
        if (type == EnvironmentChangeEvent::eventType()) {
            QList<QPointer<Watcher>> targets;
            collect(static_cast<QWidget *>(watched), targets);
            tell(targets, static_cast<EnvironmentChangeEvent *>(event)->key());
        } else if (type == QEvent::ParentChange) {
            QList<QPointer<Watcher>> targets;
            collectSubtree(static_cast<QWidget *>(watched), targets);
            tell(targets, QByteArray());
        }
        return false;
    }

private:
    explicit WatcherHub(QObject *application) : QObject(application)
    {
        s_hub = this;
        application->installEventFilter(this);
    }
    ~WatcherHub() override { s_hub = nullptr; }

    void collect(const QWidget *widget, QList<QPointer<Watcher>> &targets) const
    {
        const auto it = m_watchers.constFind(widget);
        if (it == m_watchers.cend())
            return;
        for (Watcher *watcher : *it)
            targets.append(watcher);
    }

    void collectSubtree(const QWidget *widget, QList<QPointer<Watcher>> &targets) const
    {
        collect(widget, targets);
        for (const QObject *child : widget->children()) {
            if (child->isWidgetType())
                collectSubtree(static_cast<const QWidget *>(child), targets);
        }
    }

    // A watcher's answer may delete other watchers (a rebuilt row takes its own with it).
    static void tell(const QList<QPointer<Watcher>> &targets, const QByteArray &key)
    {
        for (const QPointer<Watcher> &watcher : targets) {
            if (watcher)
                watcher->notify(key);
        }
    }

    static inline WatcherHub *s_hub = nullptr;
    QHash<const QWidget *, QList<Watcher *>> m_watchers;
};

Watcher::Watcher(QWidget *widget, std::function<void(const QByteArray &)> changed)
    : QObject(widget)
    , m_widget(widget)
    , m_changed(std::move(changed))
{
    WatcherHub *hub = m_widget ? WatcherHub::instance() : nullptr;
    if (hub)
        hub->add(m_widget, this);
}

Watcher::~Watcher()
{
    if (WatcherHub *hub = WatcherHub::existing(); hub && m_widget)
        hub->remove(m_widget, this);
}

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
