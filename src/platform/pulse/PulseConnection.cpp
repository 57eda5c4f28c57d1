#include "platform/pulse/PulseConnection.h"

#include "core/Logging.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>

namespace qh {

namespace {

// A server that accepts the socket but never answers must not hang the launch, nor keep a
// reconnection waiting.
constexpr pa_usec_t kAttemptTimeoutUsec = 5 * PA_USEC_PER_SEC;
// Pauses between tries after the server went away: a restarted server is back within a second
// or two; one that is gone for longer is still looked for every 5 s.
constexpr pa_usec_t kFirstRetryUsec = 100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongestRetryUsec = 5 * PA_USEC_PER_SEC;
// A context that stayed ready this long starts the next series of tries from the shortest
// pause; one that fails sooner (a server that keeps crashing) continues where it was.
constexpr pa_usec_t kSettledUsec = 10 * PA_USEC_PER_SEC;

constexpr auto kSubscriptionMask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
                                                          | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT
                                                          | PA_SUBSCRIPTION_MASK_SERVER);

Error unavailable(const QString &detail)
{
    return Error{QStringLiteral("pulse_unavailable"), QStringLiteral("The audio system is not available."), detail};
}

} // namespace

// Everything but the handler list is touched with the main loop's lock held: by the PulseAudio
// thread's callbacks, and by create() before it hands the connection out.
struct PulseConnection::Private {
    struct Subscriber {
        uint64_t id = 0;
        std::shared_ptr<EventHandler> events;
        std::shared_ptr<ConnectionHandler> connection;
    };

    pa_threaded_mainloop *loop = nullptr;
    QByteArray name;
    pa_context *context = nullptr;
    bool ready = false;       // the context is ready and subscribed
    int attemptsEnded = 0;    // tries that failed since the last ready context
    int failure = 0;          // what the last context failed with
    pa_usec_t backoff = kFirstRetryUsec;
    pa_usec_t readySince = 0;
    bool wasReady = false;    // a context was ready before: the next ready one is a reconnection
    bool abandoned = false;   // the current context was given up on: its late answers are ignored
    bool unanswered = false;  // the last question waited for found no answer in time
    pa_time_event *retry = nullptr;
    pa_time_event *deadline = nullptr;

    std::mutex handlersMutex; // handlers are added on other threads, called on the PA thread
    std::vector<Subscriber> handlers;
    uint64_t nextHandlerId = 1;

    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(loop); }

    void freeEvent(pa_time_event *&event)
    {
        if (event)
            api()->time_free(event);
        event = nullptr;
    }

    // The context before the current one goes only here, never from its own callbacks.
    void releaseContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_context_disconnect(context);
        // Streams made on it hold their own reference; it lives on until their owners drop them.
        pa_context_unref(context);
        context = nullptr;
    }

    // Makes a new context and starts connecting it. False when not even that could be begun.
    bool attempt()
    {
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, name.constData());
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.quillhaven.Quillhaven");
        pa_context *fresh = pa_context_new_with_proplist(api(), name.constData(), props);
        pa_proplist_free(props);
        if (!fresh)
            return false;
        releaseContext();
        context = fresh;
        ready = false;
        abandoned = false;
        pa_context_set_state_callback(context, &Private::stateCallback, this);
        // Never start a sound server of our own: where none runs, the application runs without
        // audio until one appears.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            if (!retry)
                attemptFailed(pa_context_errno(context));
            return true;
        }
        // A missing socket fails inside pa_context_connect() already.
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            freeEvent(deadline);
            deadline = pa_context_rttime_new(context, pa_rtclock_now() + kAttemptTimeoutUsec, &Private::deadlinePassed, this);
        }
        return true;
    }

    void attemptFailed(int error)
    {
        freeEvent(deadline);
        if (error)
            failure = error;
        ++attemptsEnded;
        pa_threaded_mainloop_signal(loop, 0);
        scheduleRetry();
    }

    void scheduleRetry()
    {
        if (retry || !context)
            return;
        retry = pa_context_rttime_new(context, pa_rtclock_now() + backoff, &Private::retryDue, this);
        backoff = std::min(backoff * 2, kLongestRetryUsec);
    }

    void lost(int error)
    {
        ready = false;
        failure = error ? error : PA_ERR_CONNECTIONTERMINATED;
        if (pa_rtclock_now() - readySince >= kSettledUsec)
            backoff = kFirstRetryUsec;
        qCWarning(lcPulse).noquote() << LogEvent("sound_server_lost").add("status", -failure);
        notifyConnection(false);
        pa_threaded_mainloop_signal(loop, 0);
        scheduleRetry();
    }

    static void stateCallback(pa_context *c, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        // Blocking waits of other threads watch their operations and streams, which change with it.
        pa_threaded_mainloop_signal(p->loop, 0);
        if (c != p->context)
            return;
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            // The deadline stands until the subscription is answered too.
            pa_context_set_subscribe_callback(c, &Private::eventCallback, p);
            if (pa_operation *op = pa_context_subscribe(c, kSubscriptionMask, &Private::subscribed, p))
                pa_operation_unref(op);
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            if (p->ready)
                p->lost(pa_context_errno(c));
            else
                p->attemptFailed(pa_context_errno(c));
        }
    }

    static void subscribed(pa_context *c, int success, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        if (c != p->context || p->abandoned || pa_context_get_state(c) != PA_CONTEXT_READY)
            return;
        p->freeEvent(p->deadline);
        if (!success) {
            // A context that cannot tell of changes would leave every list stale: try again.
            p->detachContext();
            p->attemptFailed(pa_context_errno(c));
            return;
        }
        const int tries = p->attemptsEnded + 1;
        p->ready = true;
        p->readySince = pa_rtclock_now();
        p->attemptsEnded = 0;
        if (p->wasReady)
            qCInfo(lcPulse).noquote() << LogEvent("sound_server_reconnected").add("attempts", tries);
        else if (tries > 1)
            qCInfo(lcPulse).noquote() << LogEvent("sound_server_reached").add("attempts", tries);
        p->wasReady = true;
        pa_threaded_mainloop_signal(p->loop, 0);
        p->notifyConnection(true);
    }

    // A context given up on: it tells nothing more, and goes when the retry makes the next one
    // (never from one of its own callbacks).
    void detachContext()
    {
        abandoned = true;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
    }

    static void retryDue(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        p->freeEvent(p->retry);
        if (!p->attempt())
            p->scheduleRetry();
    }

    static void deadlinePassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        p->freeEvent(p->deadline);
        if (p->ready)
            return;
        qCWarning(lcPulse).noquote() << LogEvent("sound_server_silent");
        p->detachContext();
        p->attemptFailed(PA_ERR_TIMEOUT);
    }

    template<typename Call>
    void forEachSubscriber(Call call)
    {
        std::vector<Subscriber> copy;
        {
            std::lock_guard guard(handlersMutex);
            copy = handlers;
        }
        for (const Subscriber &s : copy)
            call(s);
    }

    static void eventCallback(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *userdata)
    {
        auto *p = static_cast<Private *>(userdata);
        if (c != p->context || p->abandoned)
            return;
        const int facility = int(t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
        const int type = int(t & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
        p->forEachSubscriber([&](const Subscriber &s) {
            if (s.events)
                (*s.events)(facility, type, index);
        });
    }

    void notifyConnection(bool connected)
    {
        forEachSubscriber([connected](const Subscriber &s) {
            if (s.connection)
                (*s.connection)(connected);
        });
    }
};

PulseConnection::PulseConnection()
    : d(std::make_shared<Private>())
{
}

Result<std::shared_ptr<PulseConnection>> PulseConnection::create(const QString &applicationName, IfNoServer ifNoServer)
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    Private &p = *connection->d;
    p.name = applicationName.toUtf8();
    p.loop = pa_threaded_mainloop_new();
    if (!p.loop)
        return unavailable(QStringLiteral("main loop"));
    pa_threaded_mainloop_start(p.loop);
    Lock lock(*connection);
    if (!p.attempt())
        return unavailable(QStringLiteral("context"));
    while (!p.ready && p.attemptsEnded == 0)
        pa_threaded_mainloop_wait(p.loop);
    if (!p.ready && ifNoServer == IfNoServer::Fail) {
        return unavailable(p.failure == PA_ERR_TIMEOUT ? QStringLiteral("no answer from the sound server")
                                                       : QString::fromUtf8(pa_strerror(p.failure)));
    }
    if (!p.ready)
        qCInfo(lcPulse).noquote() << LogEvent("sound_server_awaited").add("status", -p.failure);
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (!d->loop)
        return;
    // The thread ends first: no callback runs past this point.
    pa_threaded_mainloop_stop(d->loop);
    d->freeEvent(d->retry);
    d->freeEvent(d->deadline);
    d->releaseContext();
    pa_threaded_mainloop_free(d->loop);
    d->loop = nullptr;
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

namespace {

// A server that keeps its socket open but stops answering (a stalled sound server, one stopped
// in a debugger) must not hold the waiting thread, often the interface's, for good.
constexpr pa_usec_t kAnswerTimeoutUsec = 5 * PA_USEC_PER_SEC;

struct AnswerDeadline {
    pa_threaded_mainloop *loop;
    bool passed = false;
};

void answerDeadlinePassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *deadline = static_cast<AnswerDeadline *>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

// With the lock held: until the operation is done, was cancelled (its context went away), or,
// for a question, found no answer by `until`; then it is cancelled, so that its callback is never
// called, and `unanswered` is set. A question whose time has already run out is not waited for.
bool waitOne(pa_threaded_mainloop *loop, pa_context *context, pa_operation *operation, PulseConnection::Wait wait,
             pa_usec_t until, bool &unanswered)
{
    AnswerDeadline deadline{loop};
    pa_time_event *timer = nullptr;
    if (wait == PulseConnection::Wait::Question && pa_operation_get_state(operation) == PA_OPERATION_RUNNING && context) {
        if (pa_rtclock_now() >= until)
            deadline.passed = true;
        else
            timer = pa_context_rttime_new(context, until, &answerDeadlinePassed, &deadline);
    }
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !deadline.passed)
        pa_threaded_mainloop_wait(loop);
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
        unanswered = true;
    } else {
        unanswered = false;
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void logUnanswered()
{
    qCWarning(lcPulse).noquote() << LogEvent("sound_server_no_answer").add("timeout_ms", int(kAnswerTimeoutUsec / PA_USEC_PER_MSEC));
}

} // namespace

bool PulseConnection::waitFor(pa_operation *operation, Wait wait) const
{
    if (!operation)
        return false;
    const bool done = waitOne(d->loop, d->context, operation, wait, pa_rtclock_now() + kAnswerTimeoutUsec, d->unanswered);
    if (d->unanswered)
        logUnanswered();
    return done;
}

bool PulseConnection::waitForAll(std::initializer_list<pa_operation *> operations) const
{
    // Their answers come in one exchange: one deadline for all, so a stalled server holds the
    // caller 5 s, not 5 s a question.
    const pa_usec_t until = pa_rtclock_now() + kAnswerTimeoutUsec;
    bool answered = true;
    bool anyUnanswered = false;
    for (pa_operation *operation : operations) {
        answered = (operation && waitOne(d->loop, d->context, operation, Wait::Question, until, d->unanswered)) && answered;
        anyUnanswered = (operation && d->unanswered) || anyUnanswered;
    }
    d->unanswered = anyUnanswered;
    if (anyUnanswered)
        logUnanswered();
    return answered;
}

bool PulseConnection::waitForStream(pa_stream *stream) const
{
    const auto creating = [stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_UNCONNECTED || state == PA_STREAM_CREATING;
    };
    AnswerDeadline deadline{d->loop};
    pa_time_event *timer = nullptr;
    if (creating() && d->context)
        timer = pa_context_rttime_new(d->context, pa_rtclock_now() + kAnswerTimeoutUsec, &answerDeadlinePassed, &deadline);
    while (creating() && !deadline.passed)
        pa_threaded_mainloop_wait(d->loop);
    if (timer)
        pa_threaded_mainloop_get_api(d->loop)->time_free(timer);
    d->unanswered = creating();
    if (d->unanswered)
        logUnanswered();
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(d->loop, 0);
}

bool PulseConnection::isConnected() const
{
    Lock lock(*this);
    return d->ready && pa_context_get_state(d->context) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const
{
    const int current = d->context ? pa_context_errno(d->context) : 0;
    if (current)
        return current;
    // A ready context has no error of its own for a question it left unanswered.
    return d->unanswered ? PA_ERR_TIMEOUT : d->failure;
}

std::shared_ptr<void> PulseConnection::subscribe(EventHandler handler, ConnectionHandler connection)
{
    uint64_t id = 0;
    {
        std::lock_guard guard(d->handlersMutex);
        id = d->nextHandlerId++;
        Private::Subscriber s;
        s.id = id;
        if (handler)
            s.events = std::make_shared<EventHandler>(std::move(handler));
        if (connection)
            s.connection = std::make_shared<ConnectionHandler>(std::move(connection));
        d->handlers.push_back(std::move(s));
    }
    std::weak_ptr<Private> weak = d;
    return std::shared_ptr<void>(nullptr, [weak, id](void *) {
        if (auto p = weak.lock()) {
            std::lock_guard guard(p->handlersMutex);
            p->handlers.erase(std::remove_if(p->handlers.begin(), p->handlers.end(), [id](const auto &h) { return h.id == id; }),
                              p->handlers.end());
        }
    });
}

} // namespace qh
