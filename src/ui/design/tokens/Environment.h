#pragma once

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <type_traits>

class QWidget;

namespace qh {

class QHContextMenuRegistry;

// The look a window is drawn in. Colours resolve against it when painted; the window root
// carries it and every view below reads the nearest one.
struct ViewAppearance {
    bool dark = false;
    bool highContrast = false;

    friend bool operator==(const ViewAppearance &, const ViewAppearance &) = default;
};

// A named value handed down the widget tree. A widget sets it for itself and everything below
// it; a widget reads the value of the nearest widget up its parent chain that set one, else the
// application's value (set on the QApplication object), else `defaultValue`.
template <typename T>
struct EnvironmentKey {
    const char *name;
    T defaultValue;
};

// The values the design system hands down. The names are also the dynamic property names the
// values are stored under.
inline const EnvironmentKey<bool> qhStaticRendering{"qhStaticRendering", false};
inline const EnvironmentKey<bool> qhPointerCursor{"qhPointerCursor", true};
inline const EnvironmentKey<double> qhIconSize{"qhIconSize", 16.0};
inline const EnvironmentKey<double> qhIconStroke{"qhIconStroke", 2.0};
inline const EnvironmentKey<double> qhTextShift{"qhTextShift", 0.0};
inline const EnvironmentKey<QHContextMenuRegistry *> qhContextMenus{"qhContextMenus", nullptr};
inline const EnvironmentKey<int> qhContextMenuLayer{"qhContextMenuLayer", 0};
inline const EnvironmentKey<ViewAppearance> qhAppearance{"qhAppearance", ViewAppearance{}};
// The desktop's "reduce motion" wish (GNOME's enable-animations off). Usually set once on the
// application; a window may override it.
inline const EnvironmentKey<bool> qhReduceMotion{"qhReduceMotion", false};

// Sent, synchronously, to every widget whose value of `key` changed: the widget where it was set
// and each descendant that does not set the key itself. Widgets that cache something derived
// from the environment (a layout, a running animation) react to it; the environment already
// schedules a repaint of each of them.
class EnvironmentChangeEvent final : public QEvent {
public:
    explicit EnvironmentChangeEvent(QByteArray key);
    static QEvent::Type eventType();
    const QByteArray &key() const { return m_key; }

private:
    QByteArray m_key;
};

// A snapshot of every environment value a widget sees, to hand a subtree that lives elsewhere
// (a menu opened for a region) the environment of the view that made it.
class EnvironmentValues {
public:
    bool isEmpty() const { return m_values.isEmpty(); }
    bool contains(const QByteArray &key) const { return m_values.contains(key); }
    QVariant raw(const QByteArray &key) const { return m_values.value(key); }
    void setRaw(const QByteArray &key, const QVariant &value) { m_values.insert(key, value); }
    const QHash<QByteArray, QVariant> &values() const { return m_values; }

private:
    QHash<QByteArray, QVariant> m_values;
};

namespace env {

namespace detail {
template <typename T>
constexpr bool isQObjectPointer = std::is_pointer_v<T> && std::is_base_of_v<QObject, std::remove_pointer_t<T>>;

template <typename T>
QVariant store(const T &value)
{
    // Objects are held weakly: a value outliving its object reads as null.
    if constexpr (isQObjectPointer<T>)
        return QVariant::fromValue(QPointer<QObject>(value));
    else
        return QVariant::fromValue(value);
}

template <typename T>
T load(const QVariant &stored)
{
    if constexpr (isQObjectPointer<T>)
        return qobject_cast<T>(stored.value<QPointer<QObject>>().data());
    else
        return stored.value<T>();
}

// The stored value the widget sees (its own, an ancestor's, or the application's), invalid when
// none is set anywhere.
QVariant lookup(const QWidget *widget, const char *name);
void assign(QWidget *widget, const char *name, const QVariant &value);
void assignApplication(const char *name, const QVariant &value);
} // namespace detail

template <typename T>
T value(const QWidget *widget, const EnvironmentKey<T> &key)
{
    const QVariant stored = detail::lookup(widget, key.name);
    return stored.isValid() ? detail::load<T>(stored) : key.defaultValue;
}

// Sets the value for `widget` and its subtree and notifies the widgets that see a change.
template <typename T>
void set(QWidget *widget, const EnvironmentKey<T> &key, const T &value)
{
    detail::assign(widget, key.name, detail::store(value));
}

// Removes the widget's own value: it sees its parent's again.
template <typename T>
void reset(QWidget *widget, const EnvironmentKey<T> &key)
{
    detail::assign(widget, key.name, QVariant());
}

// True when the widget itself (not an ancestor) sets the key.
bool setsOwn(const QWidget *widget, const char *name);

// The application-wide value, below every widget's own.
template <typename T>
void setApplicationValue(const EnvironmentKey<T> &key, const T &value)
{
    detail::assignApplication(key.name, detail::store(value));
}
template <typename T>
void resetApplicationValue(const EnvironmentKey<T> &key)
{
    detail::assignApplication(key.name, QVariant());
}

EnvironmentValues snapshot(const QWidget *widget);
// Sets every value of the snapshot on the widget (as its own values).
void apply(QWidget *widget, const EnvironmentValues &values);

// Calls `changed(key)` whenever a value that `widget` sees changes; `key` is empty when the
// widget or one of its ancestors moved to another parent, which may change any of them. The watcher is a child of the
// widget and goes with it; delete it to stop watching.
QObject *watch(QWidget *widget, std::function<void(const QByteArray &key)> changed);

} // namespace env

} // namespace qh

Q_DECLARE_METATYPE(qh::ViewAppearance)
