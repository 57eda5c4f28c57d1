#include "platform/pulse/PulseInputDevices.h"

#include "core/Logging.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

namespace qh {

namespace {

struct SourceList {
    const PulseConnection *connection = nullptr;
    AudioInputHardwareSnapshot snapshot;
    bool failed = false;
};

QString property(const pa_proplist *list, const char *key)
{
    const char *value = pa_proplist_gets(list, key);
    return value ? QString::fromUtf8(value) : QString();
}

void sourceListCallback(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *q = static_cast<SourceList *>(userdata);
    if (eol) {
        if (eol < 0)
            q->failed = true;
        q->connection->signal();
        return;
    }
    if (!info || !info->name)
        return;
    const uint32_t id = deviceIDFromPulseIndex(info->index);
    const QString uid = QString::fromUtf8(info->name);
    q->snapshot.knownDeviceIDsByUID.insert(uid, id);
    // The monitor of a sink plays back what the sink outputs: not a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX || info->channel_map.channels == 0)
        return;
    const QString name = info->description ? QString::fromUtf8(info->description) : QString();
    if (name.isEmpty())
        return;
    AudioInputDevice device;
    device.id = id;
    device.uid = uid;
    device.name = name;
    device.transport = AudioDeviceTransport::fromProperties(property(info->proplist, PA_PROP_DEVICE_BUS),
                                                            property(info->proplist, PA_PROP_DEVICE_API),
                                                            property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR),
                                                            (info->flags & PA_SOURCE_HARDWARE) != 0);
    q->snapshot.availableDevices.append(device);
}

} // namespace

PulseInputSnapshotProvider::PulseInputSnapshotProvider(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{
}

AudioInputHardwareSnapshot PulseInputSnapshotProvider::snapshot()
{
    SourceList list;
    list.connection = m_connection.get();
    QByteArray defaultSource;
    struct ServerQuery {
        const PulseConnection *connection;
        QByteArray *defaultSource;
    } server{m_connection.get(), &defaultSource};
    {
        PulseConnection::Lock lock(*m_connection);
        if (!m_connection->waitFor(pa_context_get_source_info_list(m_connection->context(), sourceListCallback, &list)) || list.failed) {
            qCCritical(lcPulse).noquote() << LogEvent("input_device_list_unreadable").add("status", -m_connection->lastError());
            list.snapshot = {};
        }
        m_connection->waitFor(pa_context_get_server_info(
            m_connection->context(),
            [](pa_context *, const pa_server_info *info, void *userdata) {
                auto *s = static_cast<ServerQuery *>(userdata);
                if (info && info->default_source_name)
                    *s->defaultSource = info->default_source_name;
                s->connection->signal();
            },
            &server));
    }
    sortDevicesByName(list.snapshot.availableDevices);
    const QString defaultUID = QString::fromUtf8(defaultSource);
    if (auto it = list.snapshot.knownDeviceIDsByUID.constFind(defaultUID); !defaultUID.isEmpty() && it != list.snapshot.knownDeviceIDsByUID.constEnd())
        list.snapshot.defaultInputDeviceID = *it;
    return list.snapshot;
}

struct PulseInputHardwareMonitor::Shared {
    mutable std::mutex mutex; // tracked set: written on the main thread, read on the PA thread
    std::set<uint32_t> tracked;
    ChangeHandler handler;
};

PulseInputHardwareMonitor::PulseInputHardwareMonitor(std::shared_ptr<PulseConnection> connection, ChangeHandler handler)
    : m_connection(std::move(connection))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->handler = std::move(handler);
    std::weak_ptr<Shared> weak = m_shared;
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
            tracked = shared->tracked.count(deviceIDFromPulseIndex(index)) > 0;
        }
        if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE) {
            shared->handler(AudioInputHardwareChangeReason::DeviceListChanged);
            if (tracked && type == PA_SUBSCRIPTION_EVENT_REMOVE)
                shared->handler(AudioInputHardwareChangeReason::TrackedDeviceAvailabilityChanged);
        } else if (tracked && type == PA_SUBSCRIPTION_EVENT_CHANGE) {
            shared->handler(AudioInputHardwareChangeReason::TrackedDeviceConfigurationChanged);
        }
    });
}

PulseInputHardwareMonitor::~PulseInputHardwareMonitor()
{
    m_subscription.reset();
}

void PulseInputHardwareMonitor::updateTrackedDevices(const std::set<uint32_t> &deviceIDs)
{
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
