#include "platform/pulse/PulseConnection.h"

#include "platform/pulse/PulseLogging.h"

#include <pulse/rtclock.h>
#include <pulse/pulseaudio.h>

#include <QCoreApplication>

#include <algorithm>

namespace qh {

struct PulseConnection::Private {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::mutex handlersMutex; // handlers are added on the main thread, called on the PA thread
    std::vector<std::pair<uint64_t, std::shared_ptr<EventHandler>>> handlers;
    uint64_t nextHandlerId = 1;
};

namespace {

void contextStateCallback(pa_context *, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

void successCallback(pa_context *, int, void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
}

} // namespace

PulseConnection::PulseConnection()
    : d(std::make_shared<Private>())
{
}

namespace {
constexpr pa_usec_t connectTimeoutUsec = 5 * PA_USEC_PER_SEC;
}

Result<std::shared_ptr<PulseConnection>> PulseConnection::create(const QString &applicationName)
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    Private &p = *connection->d;
    p.loop = pa_threaded_mainloop_new();
    if (!p.loop)
        return Error{QStringLiteral("pulse_unavailable"), QStringLiteral("The audio system is not available."), QStringLiteral("main loop")};
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, applicationName.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.quillhaven.Quillhaven");
    p.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(p.loop), applicationName.toUtf8().constData(), props);
    pa_proplist_free(props);
    if (!p.context)
        return Error{QStringLiteral("pulse_unavailable"), QStringLiteral("The audio system is not available."), QStringLiteral("context")};

    pa_context_set_state_callback(p.context, contextStateCallback, p.loop);
    // Never start a sound server of our own: where none runs, the application runs without audio.
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const int err = pa_context_errno(p.context);
        return Error{QStringLiteral("pulse_unavailable"), QStringLiteral("The audio system is not available."), QString::fromUtf8(pa_strerror(err))};
    }
    pa_threaded_mainloop_start(p.loop);
    {
        Lock lock(*connection);
        // A server that accepts the socket but never answers must not hang the launch.
        struct ConnectDeadline {
            pa_threaded_mainloop *loop;
            bool passed = false;
        } deadline{p.loop};
        pa_time_event *deadlineEvent = pa_context_rttime_new(
            p.context, pa_rtclock_now() + connectTimeoutUsec,
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata) {
                auto *d = static_cast<ConnectDeadline *>(userdata);
                d->passed = true;
                pa_threaded_mainloop_signal(d->loop, 0);
            },
            &deadline);
        const auto freeDeadline = [&] {
            if (deadlineEvent)
                pa_threaded_mainloop_get_api(p.loop)->time_free(deadlineEvent);
            deadlineEvent = nullptr;
        };
        while (true) {
            const pa_context_state_t state = pa_context_get_state(p.context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || deadline.passed) {
                const int err = pa_context_errno(p.context);
                freeDeadline();
                return Error{QStringLiteral("pulse_unavailable"), QStringLiteral("The audio system is not available."),
                             deadline.passed ? QStringLiteral("no answer from the sound server") : QString::fromUtf8(pa_strerror(err))};
            }
            pa_threaded_mainloop_wait(p.loop);
        }
        freeDeadline();

        // Events go to whoever subscribed; the handler list is copied under its own mutex.
        std::weak_ptr<Private> weak = connection->d;
        auto *holder = new std::weak_ptr<Private>(weak);
        pa_context_set_subscribe_callback(
            p.context,
            [](pa_context *, pa_subscription_event_type_t t, uint32_t index, void *userdata) {
                auto self = static_cast<std::weak_ptr<Private> *>(userdata)->lock();
                if (!self)
                    return;
                std::vector<std::shared_ptr<EventHandler>> copy;
                {
                    std::lock_guard guard(self->handlersMutex);
                    for (auto &h : self->handlers)
                        copy.push_back(h.second);
                }
                for (auto &h : copy)
                    (*h)(int(t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK), int(t & PA_SUBSCRIPTION_EVENT_TYPE_MASK), index);
            },
            holder);
        // The holder lives as long as the context; freed in the destructor.
        pa_context_set_state_callback(p.context, contextStateCallback, p.loop);
        pa_operation *op = pa_context_subscribe(
            p.context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SERVER),
            successCallback, p.loop);
        connection->waitFor(op);
        connection->m_subscribeHolder = holder;
    }
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (d->loop)
        pa_threaded_mainloop_stop(d->loop);
    if (d->context) {
        pa_context_set_subscribe_callback(d->context, nullptr, nullptr);
        pa_context_set_state_callback(d->context, nullptr, nullptr);
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
    }
    delete static_cast<std::weak_ptr<Private> *>(m_subscribeHolder);
    if (d->loop)
        pa_threaded_mainloop_free(d->loop);
}

pa_threaded_mainloop *PulseConnection::mainloop() const
{
    return d->loop;
}

pa_context *PulseConnection::context() const
{
    return d->context;
}

PulseConnection::Lock::Lock(const PulseConnection &connection)
    : m_loop(connection.d->loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_loop);
}

bool PulseConnection::waitFor(pa_operation *operation) const
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(d->loop);
    pa_operation_unref(operation);
    return true;
}

bool PulseConnection::waitForAll(std::initializer_list<pa_operation *> operations) const
{
    bool sent = true;
    for (pa_operation *operation : operations) {
        if (!operation) {
            sent = false;
            continue;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(d->loop);
        pa_operation_unref(operation);
    }
    return sent;
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(d->loop, 0);
}

bool PulseConnection::isConnected() const
{
    Lock lock(*this);
    return pa_context_get_state(d->context) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const
{
    return pa_context_errno(d->context);
}

std::shared_ptr<void> PulseConnection::subscribe(EventHandler handler)
{
    uint64_t id = 0;
    {
        std::lock_guard guard(d->handlersMutex);
        id = d->nextHandlerId++;
        d->handlers.emplace_back(id, std::make_shared<EventHandler>(std::move(handler)));
    }
    std::weak_ptr<Private> weak = d;
    return std::shared_ptr<void>(nullptr, [weak, id](void *) {
        if (auto p = weak.lock()) {
            std::lock_guard guard(p->handlersMutex);
            p->handlers.erase(std::remove_if(p->handlers.begin(), p->handlers.end(),
                                             [id](const auto &h) { return h.first == id; }),
                              p->handlers.end());
        }
    });
}

} // namespace qh
