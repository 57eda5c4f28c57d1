/*
 * Keeps a table of the compositor's open windows, with the application id and activation of each,
 * over a connection of its own. The manager announces a handle, the handle's events fill in
 * pending values, and `done` makes them current. A socket notifier keeps the table up to date from
 * the event loop, while the two queries make a roundtrip first and so wait for the compositor. The
 * table and the display are used without a lock.
 */
#include "platform/wayland/WaylandToplevels.h"

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandLogging.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QHash>
#include <QSocketNotifier>

#include <wayland-client.h>


#include <cstring>

namespace qh::wayland {

struct WaylandToplevels::Private {
    // The queries look at the applied pair alone, so they never see a new id beside an old
    // activation.
    struct Toplevel {
        QString appId;
        bool activated = false;
        // Sent piecewise; applied on "done".
        QString pendingAppId;
        bool pendingActivated = false;
    };

    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    // Owns the handles: an entry leaves when its window closes, and the destructor destroys the
    // rest.
    QHash<zwlr_foreign_toplevel_handle_v1 *, Toplevel> toplevels;
    QSocketNotifier *notifier = nullptr;

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Private *>(data);
        if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && !self->manager)
            self->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    // libwayland aborts on an event whose listener entry is null, so events of no interest here
    // still need an empty handler.
    static void title(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *id)
    {
        static_cast<Private *>(data)->toplevels[handle].pendingAppId = QString::fromUtf8(id);
    }
    static void outputEnter(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    static void outputLeave(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    // The array lists the states that hold now, so each event replaces the last one. A window both
    // maximized and activated gives true; an empty array gives false, which is how a window loses
    // its activation.
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states)
    {
        bool activated = false;
        const auto *begin = static_cast<const uint32_t *>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            activated = activated || begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        static_cast<Private *>(data)->toplevels[handle].pendingActivated = activated;
    }
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        Toplevel &t = static_cast<Private *>(data)->toplevels[handle];
        t.appId = t.pendingAppId;
        t.activated = t.pendingActivated;
    }
    // The entry goes before the handle is destroyed, so the table holds no dead key for the
    // destructor to destroy again.
    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        static_cast<Private *>(data)->toplevels.remove(handle);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    static void parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

    // The entry starts empty and not activated, and the queries pass over it until its first
    // `done` brings an id.
    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        static const zwlr_foreign_toplevel_handle_v1_listener listener{&Private::title, &Private::appId,
                                                                       &Private::outputEnter, &Private::outputLeave,
                                                                       &Private::state, &Private::done,
                                                                       &Private::closed, &Private::parent};
        auto *self = static_cast<Private *>(data);
        self->toplevels.insert(handle, {});
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, self);
    }
    // isAvailable turns false from here on. Windows already in the table stay until their own
    // `closed` arrives.
    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *manager)
    {
        auto *self = static_cast<Private *>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->manager = nullptr;
    }

    // False where the compositor does not offer the protocol; the connection then stays open until
    // the destructor, with an empty table.
    bool connect()
    {
        static const wl_registry_listener registryListener{&Private::global, &Private::globalRemove};
        if (!connectToGlobals(display, registry, &registryListener, this) || !manager)
            return false;
        static const zwlr_foreign_toplevel_manager_v1_listener managerListener{&Private::toplevel, &Private::finished};
        zwlr_foreign_toplevel_manager_v1_add_listener(manager, &managerListener, this);
        // The toplevels, then their states.
        return wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    }

    void dispatchPending() { wayland::dispatchPending(display); }
};

WaylandToplevels::WaylandToplevels(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    if (!d->connect()) {
        qCInfo(lcWayland).noquote() << QStringLiteral("toplevel_list_unavailable");
        return;
    }
    d->notifier = new QSocketNotifier(wl_display_get_fd(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] { d->dispatchPending(); });
}

// The notifier is deleted while the descriptor it watches is still open. Handles, manager and
// registry are proxies of the display, so disconnecting comes last.
WaylandToplevels::~WaylandToplevels()
{
    delete d->notifier;
    for (auto it = d->toplevels.cbegin(); it != d->toplevels.cend(); ++it)
        zwlr_foreign_toplevel_handle_v1_destroy(it.key());
    if (d->manager)
        zwlr_foreign_toplevel_manager_v1_destroy(d->manager);
    if (d->registry)
        wl_registry_destroy(d->registry);
    if (d->display)
        wl_display_disconnect(d->display);
}

bool WaylandToplevels::isAvailable() const
{
    return d->manager != nullptr;
}

// None when no window is activated or the activated one has given no id. Should several be
// activated, the one returned depends on the hash's order, which is unspecified.
std::optional<QString> WaylandToplevels::activeApplicationId() const
{
    // The focus may have moved since the last events were read.
    if (d->display)
        wl_display_roundtrip(d->display);
    for (const Private::Toplevel &t : std::as_const(d->toplevels)) {
        if (t.activated && !t.appId.isEmpty())
            return t.appId;
    }
    return std::nullopt;
}

// One id for each window, not for each application: two windows of one application give its id
// twice. The order is the hash's and may differ between calls.
QStringList WaylandToplevels::applicationIds() const
{
    if (d->display)
        wl_display_roundtrip(d->display);
    QStringList ids;
    for (const Private::Toplevel &t : std::as_const(d->toplevels)) {
        if (!t.appId.isEmpty())
            ids << t.appId;
    }
    return ids;
}

} // namespace qh::wayland

#include "moc_WaylandToplevels.cpp"
