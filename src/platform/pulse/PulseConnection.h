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

namespace qh {

// One connection to the PulseAudio (or PipeWire-pulse) server: a threaded main loop and its
// context, shared by the recorder, the input-device monitor and the output control.
//
// Threads: the PulseAudio thread runs every callback. Blocking helpers (lock(), waitFor())
// are for other threads only; subscription handlers run on the PulseAudio thread and must only
// post to their owner.
class PulseConnection {
public:
    // Connects and waits until the context is ready (or fails). Code "pulse_unavailable".
    static Result<std::shared_ptr<PulseConnection>> create(const QString &applicationName);
    ~PulseConnection();
    Q_DISABLE_COPY_MOVE(PulseConnection)

    pa_threaded_mainloop *mainloop() const;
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

    // With the lock held: waits for `operation` to finish and releases it. False when null.
    bool waitFor(pa_operation *operation) const;
    // The same for requests sent together (their answers come in one exchange): false when one
    // of them could not be sent; every one that was sent has ended when it returns.
    bool waitForAll(std::initializer_list<pa_operation *> operations) const;
    // Wakes a waiter; for callbacks of blocking queries.
    void signal() const;
    int lastError() const;
    // False once the server went away; a connection never comes back, a new one must be made.
    bool isConnected() const;

    // Subscription events (facility and type bits as PulseAudio gives them, object index).
    using EventHandler = std::function<void(int facility, int type, uint32_t index)>;
    // The returned handle unregisters the handler when destroyed.
    std::shared_ptr<void> subscribe(EventHandler handler);

private:
    PulseConnection();
    struct Private;
    std::shared_ptr<Private> d;
    void *m_subscribeHolder = nullptr;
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
            if (eol < 0)
                self->m_failed = true;
            self->m_connection.signal();
            return;
        }
        if (info)
            self->m_each(*info);
    }

    bool failed() const { return m_failed; }

private:
    const PulseConnection &m_connection;
    std::function<void(const Info &)> m_each;
    bool m_failed = false;
};

// Device identifiers handed to the rest of the program are the PulseAudio object index + 1,
// so that 0 keeps meaning "no device" (PulseAudio's first index is 0).
inline uint32_t deviceIDFromPulseIndex(uint32_t index) { return index + 1; }
inline uint32_t pulseIndexFromDeviceID(uint32_t deviceID) { return deviceID - 1; }

} // namespace qh
