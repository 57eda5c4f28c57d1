/*
 * Builds the list of microphones from the server's sources, and reports when that list, the
 * default input or a tracked device changes. A snapshot blocks its caller while one callback per
 * source fills it, then sorts the devices and matches the server's default source against them.
 * The monitor runs on subscription events on the PulseAudio thread and passes on reasons only, so
 * its receiver needs a new snapshot to see what changed.
 */
#include "platform/pulse/PulseInputDevices.h"

#include "core/Logging.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

namespace qh {

namespace {

// Copies the text, because the property list belongs to the callback's info and is valid only
// during the callback. A missing property becomes a null string.
QString property(const pa_proplist *list, const char *key)
{
    const char *value = pa_proplist_gets(list, key);
    return value ? QString::fromUtf8(value) : QString();
}

void addSource(AudioInputHardwareSnapshot &snapshot, const pa_source_info &source)
{
    if (!source.name)
        return;
    const uint32_t id = deviceIDFromPulseIndex(source.index);
    const QString uid = QString::fromUtf8(source.name);
    // Recorded ahead of the filters below, so a monitor source, or one without a description, can
    // still be looked up by UID.
    snapshot.knownDeviceIDsByUID.insert(uid, id);
    // The monitor of a sink plays back what the sink outputs: not a microphone.
    if (source.monitor_of_sink != PA_INVALID_INDEX || source.channel_map.channels == 0)
        return;
    const QString name = source.description ? QString::fromUtf8(source.description) : QString();
    if (name.isEmpty())
        return;
    AudioInputDevice device;
    device.id = id;
    device.uid = uid;
    device.name = name;
    device.transport = AudioDeviceTransport::fromProperties(property(source.proplist, PA_PROP_DEVICE_BUS),
                                                            property(source.proplist, PA_PROP_DEVICE_API),
                                                            property(source.proplist, PA_PROP_DEVICE_FORM_FACTOR),
                                                            (source.flags & PA_SOURCE_HARDWARE) != 0);
    snapshot.availableDevices.append(device);
}

} // namespace

PulseInputSnapshotProvider::PulseInputSnapshotProvider(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{
}

AudioInputHardwareSnapshot PulseInputSnapshotProvider::snapshot()
{
    // Filled by reference from the PulseAudio thread while this thread waits below; no callback
    // touches it once waitForAll() has returned.
    AudioInputHardwareSnapshot snapshot;
    PulseInfoList<pa_source_info> sources(*m_connection, [&](const pa_source_info &info) { addSource(snapshot, info); });
    QByteArray defaultSource;
    // The server query takes a plain function pointer, so its lambda captures nothing and gets
    // what it needs through this struct.
    struct ServerQuery {
        const PulseConnection *connection;
        QByteArray *defaultSource;
    } server{m_connection.get(), &defaultSource};
    {
        PulseConnection::Lock lock(*m_connection);
        // Between servers there is nothing to list; the monitor tells when one is back.
        if (pa_context_get_state(m_connection->context()) != PA_CONTEXT_READY)
            return snapshot;
        // Asked together: a stalled server holds the caller (the interface) for one wait.
        m_connection->waitForAll({pa_context_get_source_info_list(m_connection->context(), sources.callback, &sources),
                                  pa_context_get_server_info(
                                      m_connection->context(),
                                      [](pa_context *, const pa_server_info *info, void *userdata) {
                                          auto *s = static_cast<ServerQuery *>(userdata);
                                          // The info is null when the query failed; the waiter is
                                          // woken in either case.
                                          if (info && info->default_source_name)
                                              *s->defaultSource = info->default_source_name;
                                          s->connection->signal();
                                      },
                                      &server)});
        // The list alone decides, not the result of waitForAll(): an unanswered server query
        // merely leaves the default unnamed, while a list that broke off may lack devices and is
        // dropped whole.
        if (!sources.ended() || sources.failed()) {
            qCCritical(lcPulse).noquote() << LogEvent("input_device_list_unreadable").add("status", -m_connection->lastError());
            snapshot = {};
            snapshot.answered = false;
        }
    }
    sortDevicesByName(snapshot.availableDevices);
    // With its microphone gone the server falls back on whatever source is left, often the
    // monitor of the output: that is no default microphone.
    const QString defaultUID = QString::fromUtf8(defaultSource);
    // The default is taken only from listed devices. If the server names a monitor source, no
    // entry matches and defaultInputDeviceID keeps its initial value.
    for (const AudioInputDevice &device : std::as_const(snapshot.availableDevices)) {
        if (!defaultUID.isEmpty() && device.uid == defaultUID)
            snapshot.defaultInputDeviceID = device.id;
    }
    return snapshot;
}

// Owned by the monitor; the subscription handlers hold weak pointers and do nothing once it is
// gone. The handler is set before subscribing and not changed afterwards, so it is read without
// the mutex.
struct PulseInputHardwareMonitor::Shared {
    mutable std::mutex mutex; // tracked set: written on the main thread, read on the PA thread
    std::set<uint32_t> tracked;
    ChangeHandler handler;
};

PulseInputHardwareMonitor::PulseInputHardwareMonitor(std::shared_ptr<PulseConnection> connection, ChangeHandler handler)
    : m_connection(std::move(connection))
    , m_shared(std::make_shared<Shared>())
{
    // Has to come before subscribe(): events may arrive on the PulseAudio thread as soon as the
    // handlers are registered.
    m_shared->handler = std::move(handler);
    std::weak_ptr<Shared> weak = m_shared;
    // A server that went away took every source with it; one that came (back) may have others,
    // under other indexes: both are a new device list, and a lost server a lost tracked device.
    const auto serverChanged = [weak](bool connected) {
        auto shared = weak.lock();
        if (!shared)
            return;
        // Copied out so that the mutex is free when the handler runs; a handler that called
        // updateTrackedDevices() with it held would deadlock.
        bool tracking = false;
        {
            std::lock_guard lock(shared->mutex);
            tracking = !shared->tracked.empty();
        }
        shared->handler(AudioInputHardwareChangeReason::DeviceListChanged);
        if (!connected && tracking)
            shared->handler(AudioInputHardwareChangeReason::TrackedDeviceAvailabilityChanged);
    };
    m_subscription = m_connection->subscribe([weak](int facility, int type, uint32_t index) {
        auto shared = weak.lock();
        if (!shared)
            return;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            shared->handler(AudioInputHardwareChangeReason::DefaultInputDeviceChanged);
            return;
        }
        if (facility != PA_SUBSCRIPTION_EVENT_SOURCE)
            return;
        bool tracked = false;
        {
            std::lock_guard lock(shared->mutex);
            // Events carry the raw index while the set holds device IDs: an event for source 4
            // looks for 5.
            tracked = shared->tracked.count(deviceIDFromPulseIndex(index)) > 0;
        }
        // A source that appears or goes changes the list, tracked or not. Mere changes to an
        // untracked source are dropped.
        if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE) {
            shared->handler(AudioInputHardwareChangeReason::DeviceListChanged);
            if (tracked && type == PA_SUBSCRIPTION_EVENT_REMOVE)
                shared->handler(AudioInputHardwareChangeReason::TrackedDeviceAvailabilityChanged);
        } else if (tracked && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
            shared->handler(AudioInputHardwareChangeReason::TrackedDeviceConfigurationChanged);
        }
    }, serverChanged);
}

PulseInputHardwareMonitor::~PulseInputHardwareMonitor()
{
    m_subscription.reset();
}

void PulseInputHardwareMonitor::updateTrackedDevices(const std::set<uint32_t> &deviceIDs)
{
    // The new set replaces the old one. 0 means no device and is left out, so {0, 5} is tracked as
    // {5}.
    std::set<uint32_t> ids = deviceIDs;
    ids.erase(0);
    std::lock_guard lock(m_shared->mutex);
    if (ids == m_shared->tracked)
        return;
    m_shared->tracked = ids;
    if (ids.empty())
        qCDebug(lcPulse).noquote() << LogEvent("tracked_inputs_cleared");
}

std::set<uint32_t> PulseInputHardwareMonitor::trackedDevices() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->tracked;
}

} // namespace qh
