#include "platform/atspi/AtspiPasswordFocus.h"

#include "platform/atspi/AtspiReads.h"
#include "platform/atspi/AtspiThread.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atspi/atspi.h>

#include <atomic>
#include <string>
#include <unordered_set>

Q_DECLARE_LOGGING_CATEGORY(lcAtspi)

namespace qh {

namespace {

constexpr const char *kFocusEvent = "object:state-changed:focused";
constexpr const char *kDeactivateEvent = "window:deactivate";
// Qt's bridge sends a window's deactivation only to those who also listen for its activation.
constexpr const char *kActivateEvent = "window:activate";
// The one read a focus event costs; the thread's other clients wait behind it.
constexpr double kRoleTimeout = 0.2;

std::string busNameOf(AtspiAccessible *accessible)
{
    const AtspiApplication *app = ATSPI_OBJECT(accessible)->app;
    return app && app->bus_name ? std::string(app->bus_name) : std::string();
}

} // namespace

struct AtspiPasswordFocus::State {
    std::atomic<bool> password{false};
    std::atomic<bool> listening{false};
    std::atomic<int> ownObjects{0};
    // On the AtspiThread only.
    AtspiEventListener *listener = nullptr;
    atspi::Accessible focused;  // the password text that has the focus
    std::string focusedBus;     // its application on the bus
    quint64 gains = 0;          // a later focus settles over an earlier one still being read
    std::string ownBus;         // this process's bridge on the bus, once an event tells it
    std::unordered_set<std::string> otherBuses;

    void clear()
    {
        password = false;
        focused.reset();
        focusedBus.clear();
    }

    // Whether an event comes from this process. Asked of the bus once an application; the read may
    // let other events in before it returns.
    bool isOwn(AtspiAccessible *source)
    {
        const std::string bus = busNameOf(source);
        if (bus.empty() || otherBuses.contains(bus))
            return false;
        if (!ownBus.empty())
            return bus == ownBus;
        atspi::applyTimeout(kRoleTimeout);
        GError *error = nullptr;
        const guint pid = atspi_accessible_get_process_id(source, &error);
        const bool failed = error != nullptr;
        g_clear_error(&error);
        if (failed)
            return false; // gone, or the bus did not answer: ask again at its next event
        if (pid == guint(QCoreApplication::applicationPid())) {
            ownBus = bus;
            return true;
        }
        // Bus names are never given out twice; applications come and go all day.
        if (otherBuses.size() >= 256)
            otherBuses.clear();
        otherBuses.insert(bus);
        return false;
    }

    // libatspi keeps every object an event names in its application's table until that
    // application leaves the bus or its toolkit says the object went. This process never leaves,
    // and Qt's bridge tells no object's going, so each of our windows' objects would stay for the
    // whole session: nothing here reads them again, so they go with the event.
    void forget(AtspiAccessible *source)
    {
        AtspiObject *object = ATSPI_OBJECT(source);
        AtspiApplication *app = object->app;
        if (!app || !app->hash || !object->path)
            return;
        if (g_hash_table_lookup(app->hash, object->path) == source)
            g_hash_table_remove(app->hash, object->path);
        ownObjects = int(g_hash_table_size(app->hash));
    }

    void heard(const AtspiEvent &event)
    {
        if (!event.source || !event.type)
            return;
        const std::string type(event.type);
        const bool activation = type.starts_with(kActivateEvent);
        const bool deactivation = type.starts_with(kDeactivateEvent);
        const bool gained = !activation && !deactivation && event.detail1 != 0;
        const quint64 mine = gained ? ++gains : gains;
        if (isOwn(event.source)) {
            // Our own fields are the caller's to tell.
            if (gained && mine == gains)
                clear();
            forget(event.source);
            return;
        }
        if (mine != gains)
            return; // a later focus was heard while this one was asked about
        if (activation)
            return;
        if (deactivation) {
            if (focused && busNameOf(event.source) == focusedBus)
                clear();
            return;
        }
        if (event.detail1 == 0) {
            if (focused && focused.get() == event.source)
                clear();
            return;
        }
        atspi::applyTimeout(kRoleTimeout);
        GError *error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(event.source, &error);
        // An object that went before it could tell is no password text the user types into.
        const bool secret = !error && role == ATSPI_ROLE_PASSWORD_TEXT;
        g_clear_error(&error);
        if (mine != gains)
            return;
        clear();
        if (secret) {
            focused.reset(ATSPI_ACCESSIBLE(g_object_ref(event.source)));
            focusedBus = busNameOf(event.source);
            password = true;
        }
    }
};

AtspiPasswordFocus::AtspiPasswordFocus() : m_state(std::make_shared<State>())
{
    AtspiThread::instance().post([state = m_state] {
        if (!atspi::ensureInitialised())
            return;
        // The listener holds the state until libatspi lets go of it.
        auto *held = new std::shared_ptr<State>(state);
        state->listener = atspi_event_listener_new(
            [](AtspiEvent *event, void *data) {
                (*static_cast<std::shared_ptr<State> *>(data))->heard(*event);
                g_boxed_free(ATSPI_TYPE_EVENT, event);
            },
            held, [](void *data) { delete static_cast<std::shared_ptr<State> *>(data); });
        bool registered = true;
        for (const char *type : {kFocusEvent, kActivateEvent, kDeactivateEvent}) {
            GError *error = nullptr;
            if (!atspi_event_listener_register(state->listener, type, &error)) {
                qCWarning(lcAtspi) << "cannot listen for" << type << (error ? error->message : "");
                registered = false;
            }
            g_clear_error(&error);
        }
        state->listening = registered;
    });
}

AtspiPasswordFocus::~AtspiPasswordFocus()
{
    AtspiThread::instance().post([state = m_state] {
        state->listening = false;
        if (!state->listener)
            return;
        for (const char *type : {kFocusEvent, kActivateEvent, kDeactivateEvent})
            atspi_event_listener_deregister(state->listener, type, nullptr);
        g_object_unref(state->listener);
        state->listener = nullptr;
        state->clear();
    });
}

bool AtspiPasswordFocus::passwordFocused() const
{
    return m_state->password;
}

bool AtspiPasswordFocus::isListening() const
{
    return m_state->listening;
}

int AtspiPasswordFocus::ownObjectsKept() const
{
    return m_state->ownObjects;
}

} // namespace qh
