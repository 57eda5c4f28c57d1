#pragma once

// What a screen reader on the bus would be told, heard in a test: while an AccessibilityEvents
// lives, accessibility is on (as a reader turns it, on the offscreen platform too, where no bridge
// ever would) and every event the bridge would send is kept here instead of sent. One at a time;
// main thread.

#include <QAccessible>
#include <QGuiApplication>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QList>
#include <QObject>
#include <QVariant>

namespace qh::test {

class AccessibilityEvents {
public:
    struct Event {
        QObject *object = nullptr;
        QAccessibleInterface *interface = nullptr;
        QAccessible::Event type = QAccessible::InvalidEvent;
        // A value change's new value.
        QVariant value;
        // A state change's states; `isStateChange` false when the event only said "state changed".
        QAccessible::State changedStates;
        bool isStateChange = false;
    };

    AccessibilityEvents()
        : m_wasActive(QAccessible::isActive())
    {
        Q_ASSERT(!s_current);
        s_current = this;
        m_previous = QAccessible::installUpdateHandler(&AccessibilityEvents::record);
        // Qt sends no event while its platform's accessibility is off: the bridge turns it on
        // only once a reader is on the bus, and the offscreen platform never does. Only what was
        // off is turned on, and back off after: the sentinel of the test process keeps it on, and
        // would read a switch as a reader coming or leaving.
        if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration())
            m_platform = integration->accessibility();
        if (!m_wasActive) {
            QAccessible::setActive(true);
            if (m_platform)
                m_platform->setActive(true);
        }
    }
    ~AccessibilityEvents()
    {
        QAccessible::installUpdateHandler(m_previous);
        if (!m_wasActive) {
            if (m_platform)
                m_platform->setActive(false);
            QAccessible::setActive(false);
        }
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(AccessibilityEvents)

    void clear() { m_events.clear(); }
    const QList<Event> &events() const { return m_events; }
    bool heard(QObject *object, QAccessible::Event type) const
    {
        for (const Event &e : m_events)
            if (e.object == object && e.type == type)
                return true;
        return false;
    }
    // The objects of the events of one type, in the order they came.
    QList<QObject *> objects(QAccessible::Event type) const
    {
        QList<QObject *> out;
        for (const Event &e : m_events)
            if (e.type == type)
                out << e.object;
        return out;
    }
    // The objects whose states changed with `state` among them (e.g. `checked`).
    template<typename Pick>
    QList<QObject *> stateChanges(Pick pick) const
    {
        QList<QObject *> out;
        for (const Event &e : m_events)
            if (e.type == QAccessible::StateChanged && e.isStateChange && pick(e.changedStates))
                out << e.object;
        return out;
    }

private:
    static void record(QAccessibleEvent *event)
    {
        if (!s_current)
            return;
        Event e{event->object(), event->accessibleInterface(), event->type(), {}, {}, false};
        if (event->type() == QAccessible::ValueChanged)
            e.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
        if (event->type() == QAccessible::StateChanged)
            if (const auto *change = dynamic_cast<QAccessibleStateChangeEvent *>(event)) {
                e.changedStates = change->changedStates();
                e.isStateChange = true;
            }
        s_current->m_events << e;
        // A handler installed before (the sentinel's) still hears everything.
        if (s_current->m_previous)
            s_current->m_previous(event);
    }

    inline static AccessibilityEvents *s_current = nullptr;
    bool m_wasActive;
    QPlatformAccessibility *m_platform = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QList<Event> m_events;
};

} // namespace qh::test
