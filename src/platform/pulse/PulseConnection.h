#pragma once

#include "core/Result.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;
struct pa_stream;

namespace qh {

// One connection to the PulseAudio (or PipeWire-pulse) server: a threaded main loop and its
// context, shared by the recorder, the input-device monitor and the output control.
//
// The server may go away (restarting it is a common cure for Bluetooth trouble) and come back:
// the main loop stays, and when the context fails a new one is made, after a pause that grows
// from 100 ms to 5 s between tries. A new context is subscribed again before the subscribers
// hear that it is there, so they read their lists afresh and make their streams on it. Streams
// of the context that failed stay failed: their owners drop them and open new ones.
//
// Threads: the PulseAudio thread runs every callback. Blocking helpers (lock(), waitFor())
// are for other threads only; subscription handlers run on the PulseAudio thread and must only
// post to their owner.
class PulseConnection {
public:
    // What create() does when no server answers at first: fail, or hand back a connection that
    // keeps trying, as one does after losing its server.
    enum class IfNoServer { Fail, KeepTrying };

    // Connects and waits until the context is ready (or fails). Code "pulse_unavailable"; with
    // KeepTrying only when not even the main loop could be made.
    static Result<std::shared_ptr<PulseConnection>> create(const QString &applicationName,
                                                           IfNoServer ifNoServer = IfNoServer::Fail);
    ~PulseConnection();
    Q_DISABLE_COPY_MOVE(PulseConnection)

    pa_threaded_mainloop *mainloop() const;
    // The current context: read it with the lock held, on every use (it is replaced when the
    // server comes back). Between servers it is one that is not ready, and every request on it
    // fails at once.
    pa_context *context() const;

    // Holds the main loop's lock for a scope.
    class Lock {
    public:
        explicit Lock(const PulseConnection &connection);
        ~Lock();
        Q_DISABLE_COPY_MOVE(Lock)

    private:
        pa_threaded_mainloop *m_loop;
    };

    // How long waitFor() holds on for the server's answer.
    enum class Wait {
        // A question (a list, a property): given up after 5 s without an answer.
        Question,
        // A change (mute, volume): the server still carries it out when its answer comes late,
        // so giving up would have the caller take a change that lands for one that failed.
        // Waited for until the server answers or goes away (libpulse ends a request after 30 s).
        Change,
    };
    // With the lock held: waits for `operation` to finish and releases it. False when null, or
    // when the server went away or gave no answer to a question within 5 s (the callback was
    // then never called, nor will it be; lastError() then says PA_ERR_TIMEOUT).
    bool waitFor(pa_operation *operation, Wait wait = Wait::Question) const;
    // The same for questions sent together (their answers come in one exchange), under one 5 s
    // deadline: false when one of them could not be sent or was not answered; every one that was
    // sent has ended when it returns.
    bool waitForAll(std::initializer_list<pa_operation *> operations) const;
    // With the lock held: waits until a stream just connected is ready or has failed, for as long
    // as a question (a stalled server answers no new stream either); its state callback must
    // signal(). False when it is not ready: lastError() then says why, PA_ERR_TIMEOUT when the
    // server gave no answer (the caller drops the stream).
    bool waitForStream(pa_stream *stream) const;
    // Wakes a waiter; for callbacks of blocking queries.
    void signal() const;
    // With the lock held (or on the PulseAudio thread): the current context's error, else
    // PA_ERR_TIMEOUT after a question left unanswered, else the error the last one failed with.
    int lastError() const;
    // Whether a server answers now. Not on the PulseAudio thread.
    bool isConnected() const;

    // Subscription events (facility and type bits as PulseAudio gives them, object index).
    using EventHandler = std::function<void(int facility, int type, uint32_t index)>;
    // The server went away (false), or a new context is ready and subscribed (true).
    using ConnectionHandler = std::function<void(bool connected)>;
    // The returned handle unregisters the handlers when destroyed. They stay registered across
    // servers.
    std::shared_ptr<void> subscribe(EventHandler handler, ConnectionHandler connection = {});

private:
    PulseConnection();
    struct Private;
    std::shared_ptr<Private> d;
};

// The answers of one info query (pa_context_get_*_info*: one callback per object, then one for
// the list's end) for a caller that waits for it with waitFor() and the lock held. `each` sees
// every object on the PulseAudio thread while the caller waits; the end wakes the caller, and
// failed() tells a list the server ended with an error.
//
//     PulseInfoList<pa_source_info> sources(connection, [&](const pa_source_info &s) { ... });
//     connection.waitFor(pa_context_get_source_info_list(context, sources.callback, &sources));
template<typename Info>
class PulseInfoList {
public:
    PulseInfoList(const PulseConnection &connection, std::function<void(const Info &)> each)
        : m_connection(connection), m_each(std::move(each))
    {
    }
    Q_DISABLE_COPY_MOVE(PulseInfoList)

    // The query's callback; its data is this list.
    static void callback(pa_context *, const Info *info, int eol, void *list)
    {
        auto *self = static_cast<PulseInfoList *>(list);
        if (eol) {
            self->m_ended = true;
            if (eol < 0)
                self->m_failed = true;
            self->m_connection.signal();
            return;
        }
        if (info)
            self->m_each(*info);
    }

    bool failed() const { return m_failed; }
    // The server ended the list (with or without an error); false for one left unanswered.
    bool ended() const { return m_ended; }

private:
    const PulseConnection &m_connection;
    std::function<void(const Info &)> m_each;
    bool m_failed = false;
    bool m_ended = false;
};

// Device identifiers handed to the rest of the program are the PulseAudio object index + 1,
// so that 0 keeps meaning "no device" (PulseAudio's first index is 0).
inline uint32_t deviceIDFromPulseIndex(uint32_t index) { return index + 1; }
inline uint32_t pulseIndexFromDeviceID(uint32_t deviceID) { return deviceID - 1; }

} // namespace qh
