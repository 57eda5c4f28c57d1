#include "platform/atspi/AtspiThread.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include <pthread.h>

Q_DECLARE_LOGGING_CATEGORY(lcAtspi)

namespace qh {

namespace {

// GLib's default context is polled by the main thread's event loop. While libatspi connects,
// atspi_init attaches the bus to that context for a moment before atspi_set_main_context moves
// it to ours; this keeps the main loop from dispatching it meanwhile. Its poll waits for the
// hold to end, and GLib dispatches nothing from a poll whose descriptors changed after it was
// prepared, which the move does. Installed only while held.
class DefaultContextHold {
public:
    DefaultContextHold() : m_lock(mutex())
    {
        GMainContext *context = g_main_context_default();
        GPollFunc current = g_main_context_get_poll_func(context);
        if (current != heldPoll)
            previous() = current;
        g_main_context_set_poll_func(context, heldPoll);
    }
    ~DefaultContextHold() { g_main_context_set_poll_func(g_main_context_default(), previous()); }
    DefaultContextHold(const DefaultContextHold &) = delete;
    DefaultContextHold &operator=(const DefaultContextHold &) = delete;

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static GPollFunc &previous()
    {
        static GPollFunc poll = g_poll;
        return poll;
    }
    static gint heldPoll(GPollFD *fds, guint count, gint timeout)
    {
        const gint ready = previous()(fds, count, timeout);
        std::lock_guard wait(mutex());
        return ready;
    }
    std::lock_guard<std::mutex> m_lock;
};

// The answer to an application's offer of a bus of its own ("GetApplicationBusAddress"): the
// only call libatspi leaves to the dispatch whose answer is a string. Any other such answer
// here came after its caller gave up waiting, and is dropped either way.
bool offersPrivateBus(DBusMessage *message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_has_signature(message, "s"))
        return false;
    const char *address = nullptr;
    return dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) && address && *address;
}

} // namespace

struct AtspiThread::Private {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    GMainContext *context = g_main_context_new();
    std::thread thread;
    std::thread::id id;
    // connect()'s answer: -1 before it ran, else 0 or 1. Written on the thread, read anywhere.
    std::atomic<int> connected{-1};
    DBusConnection *bus = nullptr;

    struct JobSource {
        GSource source;
        Private *owner;
    };

    bool hasJobs()
    {
        std::lock_guard lock(mutex);
        return !jobs.empty();
    }

    void runOne()
    {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            if (jobs.empty())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A waited job hands its exception to the caller; only a posted one gets here.
            qCWarning(lcAtspi) << "an AT-SPI job threw";
        }
    }

    // libatspi's messages, each looked at before libatspi dispatches it. Nothing else
    // dispatches the bus: the jobs run inside this context's dispatch, where libatspi leaves
    // dispatching to the loop, and libatspi's own queue source finds nothing left when the
    // context prepares. An application's offer of a bus of its own (GTK's, Chromium's) is
    // dropped unread: libatspi would attach that bus to GLib's default context, the main
    // thread's, whatever context it was given. It then goes on reading that application over
    // the accessibility bus; the offer's call stays open, a few bytes for each application.
    void dispatchBus()
    {
        if (!bus)
            return;
        while (DBusMessage *message = dbus_connection_borrow_message(bus)) {
            if (offersPrivateBus(message)) {
                dbus_connection_steal_borrowed_message(bus, message);
                dbus_message_unref(message);
                continue;
            }
            dbus_connection_return_message(bus, message);
            dbus_connection_dispatch(bus);
        }
    }

    void loop()
    {
        ::pthread_setname_np(::pthread_self(), ".ax.atspi");
        g_main_context_push_thread_default(context);
        static GSourceFuncs funcs = {
            [](GSource *source, gint *timeout) -> gboolean {
                *timeout = -1;
                return reinterpret_cast<JobSource *>(source)->owner->hasJobs();
            },
            [](GSource *source) -> gboolean { return reinterpret_cast<JobSource *>(source)->owner->hasJobs(); },
            [](GSource *source, GSourceFunc, gpointer) -> gboolean {
                reinterpret_cast<JobSource *>(source)->owner->runOne();
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr, nullptr};
        GSource *source = g_source_new(&funcs, sizeof(JobSource));
        reinterpret_cast<JobSource *>(source)->owner = this;
        g_source_attach(source, context);
        g_source_unref(source);
        while (true) {
            dispatchBus();
            g_main_context_iteration(context, TRUE);
        }
    }
};

AtspiThread &AtspiThread::instance()
{
    static AtspiThread *thread = new AtspiThread;
    return *thread;
}

AtspiThread::AtspiThread() : d(new Private)
{
    d->thread = std::thread([p = d] { p->loop(); });
    d->id = d->thread.get_id();
    d->thread.detach();
}

bool AtspiThread::isCurrent() const
{
    return std::this_thread::get_id() == d->id;
}

void AtspiThread::post(std::function<void()> job)
{
    if (isCurrent()) {
        job();
        return;
    }
    {
        std::lock_guard lock(d->mutex);
        d->jobs.push_back(std::move(job));
    }
    g_main_context_wakeup(d->context);
}

void AtspiThread::wait(const std::function<void()> &job)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&job, &done] {
        try {
            job();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

namespace {

std::atomic<quint64> droppedOwnEvents{0};

// libatspi makes an object for the source of every event signal the bus hands it, whoever
// listens, and keeps it until the sender leaves the bus or its toolkit says the object went.
// This process never leaves, and Qt's bridge says no object went: every object of our own
// windows that ever sent an event would stay for the session, some every dictation. Nothing here
// reads our own objects through libatspi but the password focus's clearing on our own focus, so
// our own event signals are dropped before libatspi sees them, that one excepted (its listener
// lets its object go).
class OwnEventFilter {
public:
    static DBusHandlerResult filter(DBusConnection *connection, DBusMessage *message, void *data)
    {
        auto *self = static_cast<OwnEventFilter *>(data);
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const char *interface = dbus_message_get_interface(message);
        const char *sender = dbus_message_get_sender(message);
        if (!interface || !sender || std::strncmp(interface, "org.a11y.atspi.Event.", 21) != 0)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        if (!self->isOwn(connection, sender) || isFocusChange(message))
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        droppedOwnEvents.fetch_add(1, std::memory_order_relaxed);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

private:
    static bool isFocusChange(DBusMessage *message)
    {
        if (!dbus_message_has_member(message, "StateChanged"))
            return false;
        DBusMessageIter args;
        if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
            return false;
        const char *state = nullptr;
        dbus_message_iter_get_basic(&args, &state);
        return state && std::strcmp(state, "focused") == 0;
    }

    // Asked of the bus once a sender; bus names are never given out twice.
    bool isOwn(DBusConnection *connection, const char *sender)
    {
        if (m_own.contains(sender))
            return true;
        if (m_others.contains(sender))
            return false;
        DBusMessage *call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        if (!call)
            return false;
        dbus_message_append_args(call, DBUS_TYPE_STRING, &sender, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        // The bus itself answers, never an application that may hang.
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, 500, &error);
        dbus_message_unref(call);
        dbus_uint32_t pid = 0;
        const bool answered = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
        if (reply)
            dbus_message_unref(reply);
        dbus_error_free(&error);
        if (!answered)
            return false; // gone already, or the bus was slow: its next signal asks again
        if (pid == dbus_uint32_t(QCoreApplication::applicationPid())) {
            m_own.insert(sender);
            return true;
        }
        // Applications come and go all day.
        if (m_others.size() >= 512)
            m_others.clear();
        m_others.insert(sender);
        return false;
    }

    std::unordered_set<std::string> m_own;
    std::unordered_set<std::string> m_others;
};

} // namespace

quint64 AtspiThread::ownEventsDropped()
{
    return droppedOwnEvents.load(std::memory_order_relaxed);
}

bool AtspiThread::connect()
{
    if (!isCurrent()) {
        qCCritical(lcAtspi) << "libatspi was asked to connect off its thread";
        return false;
    }
    if (const std::optional<bool> known = connected())
        return *known;
    // Reaching the bus blocks (its address, the connection, the bus's greeting) and attaches
    // nothing to any context, so it runs before the hold.
    DBusConnection *bus = atspi_get_a11y_bus();
    if (!bus) {
        d->connected = 0;
        return false;
    }
    // Before libatspi's own filter, which atspi_init adds: filters run in the order they came.
    // Never destroyed, like the thread that reads it: the bus still hands that thread the
    // desktop's signals while the process's statics are destroyed at exit.
    static OwnEventFilter *const ownEvents = new OwnEventFilter;
    static std::once_flag filtered;
    std::call_once(filtered, [bus] { dbus_connection_add_filter(bus, &OwnEventFilter::filter, ownEvents, nullptr); });
    int status = 0;
    {
        DefaultContextHold hold;
        status = atspi_init();
        atspi_set_main_context(d->context);
    }
    // 1: someone connected libatspi before us (a test's own reader); it is ours from here on.
    const bool ok = status == 0 || status == 1;
    if (ok)
        d->bus = dbus_connection_ref(bus);
    d->connected = ok ? 1 : 0;
    return ok;
}

std::optional<bool> AtspiThread::connected() const
{
    const int state = d->connected;
    if (state < 0)
        return std::nullopt;
    return state == 1;
}

} // namespace qh
