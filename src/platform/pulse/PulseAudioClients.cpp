#include "platform/pulse/PulseAudioClients.h"

#include "core/Logging.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseLogging.h"

#include <pulse/pulseaudio.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <optional>

namespace qh {

namespace {

struct StreamInfo {
    qint32 pid = 0;
    QString applicationId;
    bool corked = true;
    uint32_t device = PA_INVALID_INDEX;
};

// The server's three lists a snapshot is made of.
struct Lists {
    QHash<uint32_t, bool> sourceIsMonitor;
    std::vector<StreamInfo> recording;
    std::vector<StreamInfo> playing;
};

StreamInfo streamInfo(const pa_proplist *props, int corked, uint32_t device)
{
    StreamInfo s;
    if (const char *pid = pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID))
        s.pid = QByteArray(pid).toInt();
    if (const char *id = pa_proplist_gets(props, PA_PROP_APPLICATION_ID))
        s.applicationId = QString::fromUtf8(id);
    s.corked = corked != 0;
    s.device = device;
    return s;
}

} // namespace

struct PulseAudioClients::Shared {
    Connect connect;
    WindowOwners windowOwners;
    ProcessTree tree;
    mutable std::mutex mutex; // the connection and the listeners' handlers: the PA thread reads them
    std::shared_ptr<PulseConnection> connection;
    // The connection is subscribed to its sources, streams and server from its start: until a
    // notice arrives the lists of the last read stand, and a poll asks the server nothing.
    std::shared_ptr<void> changeWatch;
    std::shared_ptr<std::atomic<bool>> listsChanged = std::make_shared<std::atomic<bool>>(true);
    std::optional<Lists> lists; // only read() uses it, on one thread
    qsizetype listQueries = 0;
    QList<AudioClientSnapshot::Application> lastOwners;
    std::vector<std::weak_ptr<AudioClientChangeHandler>> handlers;

    void notify(AudioClientChange change)
    {
        std::vector<std::shared_ptr<AudioClientChangeHandler>> live;
        {
            std::lock_guard lock(mutex);
            for (auto &h : handlers)
                if (auto p = h.lock())
                    live.push_back(p);
        }
        for (auto &h : live)
            (*h)(change);
    }
};


PulseAudioClients::PulseAudioClients(Connect connect, WindowOwners windowOwners, ProcessTree tree)
    : d(std::make_shared<Shared>())
{
    d->connect = std::move(connect);
    d->windowOwners = std::move(windowOwners);
    d->tree = std::move(tree);
}

PulseAudioClients::~PulseAudioClients() = default;

std::shared_ptr<PulseConnection> PulseAudioClients::connection()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->connection)
            return d->connection;
    }
    // Made once; until then every read asks again. The connection finds a server that went away
    // when it is back, and says so.
    auto made = d->connect ? d->connect() : Result<std::shared_ptr<PulseConnection>>(Error{});
    if (!made || !*made)
        return nullptr;
    std::weak_ptr<Shared> weak = d;
    // The lists of a server that went away say nothing of the next one's.
    auto watch = (*made)->subscribe([changed = d->listsChanged](int, int, uint32_t) { changed->store(true); },
                                    [weak, changed = d->listsChanged](bool connected) {
                                        changed->store(true);
                                        auto shared = weak.lock();
                                        if (!connected || !shared)
                                            return;
                                        qCInfo(lcPulse).noquote() << LogEvent("audio_clients_reconnected");
                                        shared->notify({AudioClientChange::Kind::ServiceRestarted, 0});
                                    });
    d->listsChanged->store(true);
    std::lock_guard lock(d->mutex);
    d->connection = *made;
    d->changeWatch = std::move(watch);
    return d->connection;
}

AudioClientSnapshot PulseAudioClients::read()
{
    AudioClientSnapshot snapshot;
    // A running application is a process with windows, listed once however many it shows.
    QList<AudioClientSnapshot::Application> owners;
    if (d->windowOwners)
        for (const auto &owner : d->windowOwners())
            if (!owners.contains(owner))
                owners << owner;
    snapshot.applications = owners;
    {
        std::lock_guard lock(d->mutex);
        d->lastOwners = owners;
    }
    const auto pulse = connection();
    if (!pulse) {
        snapshot.failures << AudioClientSnapshot::ReadFailure{AudioClientSnapshot::ReadFailure::Kind::ProcessList, 0};
        return snapshot;
    }
    Lists lists;
    bool failed = false;
    int status = 0;
    {
        PulseConnection::Lock lock(*pulse);
        // Between servers: nothing to read, and nothing worth a warning every poll.
        if (pa_context_get_state(pulse->context()) != PA_CONTEXT_READY) {
            snapshot.failures << AudioClientSnapshot::ReadFailure{AudioClientSnapshot::ReadFailure::Kind::ProcessList, 0};
            return snapshot;
        }
        // A notice delivered from here on may be of a change after the server answered: then the
        // next read asks again.
        if (d->lists && !d->listsChanged->exchange(false)) {
            lists = *d->lists;
        } else {
            d->listsChanged->store(false);
            d->lists.reset();
            ++d->listQueries;
            pa_context *c = pulse->context();
            // The three lists asked at once: one exchange with the server.
            PulseInfoList<pa_source_info> sources(*pulse, [&](const pa_source_info &i) {
                lists.sourceIsMonitor.insert(i.index, i.monitor_of_sink != PA_INVALID_INDEX);
            });
            PulseInfoList<pa_source_output_info> recording(*pulse, [&](const pa_source_output_info &i) {
                lists.recording.push_back(streamInfo(i.proplist, i.corked, i.source));
            });
            PulseInfoList<pa_sink_input_info> playing(*pulse, [&](const pa_sink_input_info &i) {
                lists.playing.push_back(streamInfo(i.proplist, i.corked, i.sink));
            });
            const bool listed = pulse->waitForAll({pa_context_get_source_info_list(c, sources.callback, &sources),
                                                   pa_context_get_source_output_info_list(c, recording.callback, &recording),
                                                   pa_context_get_sink_input_info_list(c, playing.callback, &playing)});
            failed = !listed || sources.failed() || recording.failed() || playing.failed();
            if (failed) {
                d->listsChanged->store(true);
                status = -pulse->lastError();
            } else {
                d->lists = lists;
            }
        }
    }
    if (failed) {
        qCWarning(lcPulse).noquote() << LogEvent("audio_clients_unreadable").add("status", status);
        snapshot.failures << AudioClientSnapshot::ReadFailure{AudioClientSnapshot::ReadFailure::Kind::ProcessList, 0};
        return snapshot;
    }

    // One client per process, in process order. A stream that names no process (a network
    // client) is a client of its own, named only by the id it gives: two such streams are no
    // one process, and one's microphone must not become the other's.
    std::map<qint32, AudioClient> byPid;
    std::deque<AudioClient> apart;
    const auto clientFor = [&](const StreamInfo &s) -> AudioClient & {
        if (s.pid <= 0)
            return apart.emplace_back();
        AudioClient &client = byPid[s.pid];
        client.pid = s.pid;
        client.processObject = AudioObjectID(s.pid);
        return client;
    };
    for (const StreamInfo &s : lists.recording) {
        AudioClient &client = clientFor(s);
        // A monitor source records what plays, not a microphone.
        const bool microphone = !lists.sourceIsMonitor.value(s.device, true);
        if (!s.corked && microphone) {
            client.isRunningInput = true;
            const AudioObjectID device = deviceIDFromPulseIndex(s.device);
            if (!client.inputDevices.contains(device))
                client.inputDevices << device;
        }
        if (!client.bundleID && !s.applicationId.isEmpty() && !s.corked)
            client.bundleID = s.applicationId;
    }
    for (const StreamInfo &s : lists.playing) {
        AudioClient &client = clientFor(s);
        if (!s.corked) {
            client.isRunningOutput = true;
            if (!client.bundleID && !s.applicationId.isEmpty())
                client.bundleID = s.applicationId;
        }
    }
    const auto add = [&](AudioClient &client) {
        std::sort(client.inputDevices.begin(), client.inputDevices.end());
        if (!client.isRunningInput && !client.isRunningOutput)
            client.bundleID.reset();
        snapshot.clients << client;
    };
    for (AudioClient &client : apart)
        add(client);
    for (auto &[pid, client] : byPid)
        add(client);
    return snapshot;
}

qsizetype PulseAudioClients::listQueries() const
{
    return d->listQueries;
}

std::optional<QString> PulseAudioClients::resolveBundleID(const AudioClient &client) const
{
    QList<AudioClientSnapshot::Application> owners;
    {
        std::lock_guard lock(d->mutex);
        owners = d->lastOwners;
    }
    return resolveAudioClientBundleID(client, owners, d->tree);
}

namespace {

class PulseAudioClientListeners final : public AudioClientListening {
public:
    PulseAudioClientListeners(std::shared_ptr<PulseAudioClients::Shared> shared, std::function<std::shared_ptr<PulseConnection>()> connection,
                              AudioClientChangeHandler handler)
        : m_shared(std::move(shared))
        , m_connection(std::move(connection))
        , m_handler(std::make_shared<AudioClientChangeHandler>(std::move(handler)))
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->handlers.push_back(m_handler);
    }

    void install() override
    {
        m_subscription.reset();
        auto pulse = m_connection();
        if (!pulse)
            return;
        std::weak_ptr<AudioClientChangeHandler> weak = m_handler;
        m_subscription = pulse->subscribe([weak](int facility, int type, uint32_t index) {
            auto handler = weak.lock();
            if (!handler)
                return;
            switch (facility) {
            case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
            case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
                (*handler)({AudioClientChange::Kind::Processes, 0});
                break;
            case PA_SUBSCRIPTION_EVENT_SOURCE:
                if (type == PA_SUBSCRIPTION_EVENT_CHANGE)
                    (*handler)({AudioClientChange::Kind::Device, deviceIDFromPulseIndex(index)});
                else
                    (*handler)({AudioClientChange::Kind::Devices, 0});
                break;
            case PA_SUBSCRIPTION_EVENT_SERVER:
                (*handler)({AudioClientChange::Kind::Devices, 0});
                break;
            default:
                break;
            }
        });
    }
    // One subscription covers every process and device.
    void watch(const QSet<AudioObjectID> &) override {}
    void refreshDevices() override {}

private:
    std::shared_ptr<PulseAudioClients::Shared> m_shared;
    std::function<std::shared_ptr<PulseConnection>()> m_connection;
    std::shared_ptr<AudioClientChangeHandler> m_handler;
    std::shared_ptr<void> m_subscription;
};

} // namespace

std::unique_ptr<AudioClientListening> PulseAudioClients::listen(AudioClientChangeHandler handler)
{
    return std::make_unique<PulseAudioClientListeners>(d, [this] { return connection(); }, std::move(handler));
}

} // namespace qh
