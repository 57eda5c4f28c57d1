/*
 * Answers questions about output sinks and changes their mute and volume, asking the server afresh
 * each time instead of keeping sink state. Methods that take a device ID, apart from
 * isOutputActive(), go through querySink(), which waits under the main loop's lock and returns a
 * copy to be judged after the lock is released. A change takes the lock a second time, so the sink
 * may vanish between check and change; the change then fails. Only whether the last lookup by UID
 * was answered is remembered between calls.
 */
#include "platform/pulse/PulseOutputMuter.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qh {

namespace {

// What is kept of one sink after the callback. Answered without found means the server said there
// is no such sink; with neither set, nothing is known about it.
struct SinkQuery {
    bool answered = false; // false: not asked, or no answer in time (status then says why)
    int32_t status = 0;
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    QByteArray name;
    bool muted = false;
    pa_cvolume volume{};
};

struct ServerQuery {
    const PulseConnection *connection = nullptr;
    QByteArray defaultSink;
};

struct SuccessQuery {
    const PulseConnection *connection = nullptr;
    // Starts as false, so a request that ends without its callback counts as failed.
    bool success = false;
};

void successCallback(pa_context *, int success, void *userdata)
{
    // The query lives on the stack of the method that waits for it, which is why that method must
    // not return before the operation has ended.
    auto *q = static_cast<SuccessQuery *>(userdata);
    q->success = success != 0;
    q->connection->signal();
}

// Keeps the first sink the server answers with in `q`.
std::function<void(const pa_sink_info &)> keepFirstSink(SinkQuery &q)
{
    // Holds q by reference, so q must outlive the query. The name goes into a byte array of its
    // own because the info is valid only during the callback.
    return [&q](const pa_sink_info &info) {
        if (q.found)
            return;
        q.found = true;
        q.index = info.index;
        q.name = info.name;
        q.muted = info.mute != 0;
        q.volume = info.volume;
    };
}

// Asks for one sink by index and waits for the answer. Device 0 is not sent, as 0 - 1 would wrap
// to 4294967295; it comes back unanswered with status 0, so callers that report unanswered queries
// have to tell it apart.
SinkQuery querySink(const PulseConnection &connection, uint32_t deviceID)
{
    SinkQuery q;
    if (deviceID == 0)
        return q;
    PulseInfoList<pa_sink_info> sinks(connection, keepFirstSink(q));
    PulseConnection::Lock lock(connection);
    q.answered = connection.waitFor(pa_context_get_sink_info_by_index(connection.context(), pulseIndexFromDeviceID(deviceID), sinks.callback, &sinks));
    // Read while the lock is still held, as lastError() requires.
    if (!q.answered)
        q.status = -connection.lastError();
    return q;
}

} // namespace

PulseOutputMuter::PulseOutputMuter(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{
}

PulseOutputMuter::~PulseOutputMuter() = default;

// Asks two questions in turn under one lock: the name of the default sink, then the sink of that
// name, because the device ID is made from its index. No default name, or a name that yields no
// sink, gives an empty optional and not an error.
Result<std::optional<uint32_t>, OutputMuteError> PulseOutputMuter::defaultOutputDevice()
{
    ServerQuery server;
    server.connection = m_connection.get();
    SinkQuery sink;
    PulseInfoList<pa_sink_info> sinks(*m_connection, keepFirstSink(sink));
    PulseConnection::Lock lock(*m_connection);
    const bool asked = m_connection->waitFor(pa_context_get_server_info(
        m_connection->context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *q = static_cast<ServerQuery *>(userdata);
            if (info && info->default_sink_name)
                q->defaultSink = info->default_sink_name;
            q->connection->signal();
        },
        &server));
    if (!asked)
        return OutputMuteError::failed(QStringLiteral("Reading default output device"), -m_connection->lastError());
    if (server.defaultSink.isEmpty())
        return std::optional<uint32_t>();
    m_connection->waitFor(pa_context_get_sink_info_by_name(m_connection->context(), server.defaultSink.constData(), sinks.callback, &sinks));
    if (!sink.found)
        return std::optional<uint32_t>();
    return std::optional<uint32_t>(deviceIDFromPulseIndex(sink.index));
}

// Tells whether a process other than the excluded one is playing to the sink, by going through the
// server's sink inputs. One that passes the filters is enough. No value means the list could not
// be read, which is not the same as silence.
std::optional<bool> PulseOutputMuter::isOutputActive(uint32_t deviceID, int64_t excludingProcess)
{
    if (deviceID == 0)
        return false;
    const uint32_t sink = pulseIndexFromDeviceID(deviceID);
    bool playing = false;
    PulseInfoList<pa_sink_input_info> inputs(*m_connection, [&](const pa_sink_input_info &info) {
        // A corked stream is paused, so it does not count as playing.
        if (info.sink != sink || info.corked)
            return;
        // The process ID is stored as text, such as "4321", and compared as a number. A stream
        // that gives none cannot be matched to the excluded process and counts as playing.
        const char *pid = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (pid && QByteArray(pid).toLongLong() == excludingProcess)
            return;
        playing = true;
    });
    PulseConnection::Lock lock(*m_connection);
    const bool asked = m_connection->waitFor(pa_context_get_sink_input_info_list(m_connection->context(), inputs.callback, &inputs));
    if (!asked || inputs.failed())
        return std::nullopt;
    return playing;
}

Result<bool, OutputMuteError> PulseOutputMuter::isMuteSettable(uint32_t deviceID)
{
    // Every PulseAudio sink has a mute switch. A server that did not answer has not said that the
    // sink is gone.
    if (deviceID == 0)
        return false;
    const SinkQuery sink = querySink(*m_connection, deviceID);
    if (!sink.answered)
        return OutputMuteError::failed(QStringLiteral("Checking output mute settable state"), sink.status);
    // The server has answered here, so false means that it knows no such sink.
    return sink.found;
}

Result<bool, OutputMuteError> PulseOutputMuter::isMuted(uint32_t deviceID)
{
    // A server that did not answer has not said that the sink has no mute switch.
    const SinkQuery sink = querySink(*m_connection, deviceID);
    // Device 0 was not asked about, so it passes this check and ends as unavailable below.
    if (deviceID != 0 && !sink.answered)
        return OutputMuteError::failed(QStringLiteral("Reading output mute state"), sink.status);
    if (!sink.found)
        return OutputMuteError::unavailable(QStringLiteral("mute"), deviceID);
    return sink.muted;
}

Result<void, OutputMuteError> PulseOutputMuter::setMuted(bool muted, uint32_t deviceID)
{
    if (deviceID == 0)
        return OutputMuteError::unavailable(QStringLiteral("mute"), deviceID);
    // The sink's presence answers both whether it has a mute switch and whether it can be set;
    // unanswered, it is the settability question that failed.
    const SinkQuery sink = querySink(*m_connection, deviceID);
    if (!sink.answered)
        return OutputMuteError::failed(QStringLiteral("Checking output mute settable state"), sink.status);
    if (!sink.found)
        return OutputMuteError::unavailable(QStringLiteral("mute"), deviceID);
    const QString operation = muted ? QStringLiteral("Muting output device") : QStringLiteral("Restoring output device mute state");
    SuccessQuery q;
    q.connection = m_connection.get();
    PulseConnection::Lock lock(*m_connection);
    // A change: given up on, a mute that lands late would stay, with nothing to undo it.
    if (!m_connection->waitFor(pa_context_set_sink_mute_by_index(m_connection->context(), pulseIndexFromDeviceID(deviceID), muted ? 1 : 0, successCallback, &q),
                               PulseConnection::Wait::Change)
        || !q.success)
        return OutputMuteError::failed(operation, q.success ? kUnspecifiedOutputError : -m_connection->lastError());
    return {};
}

// Maps each channel to an element numbered from 1, as a fraction of PA_VOLUME_NORM (65536, or 100
// %). A stereo sink at 65536 and 32768 gives {1: 1.0, 2: 0.5}. The map is empty when no sink was
// found, also when the server did not answer.
OutputVolumes PulseOutputMuter::outputVolumes(uint32_t deviceID)
{
    OutputVolumes volumes;
    const SinkQuery sink = querySink(*m_connection, deviceID);
    if (!sink.found)
        return volumes;
    for (uint8_t c = 0; c < sink.volume.channels; ++c)
        volumes[uint32_t(c) + 1] = float(double(sink.volume.values[c]) / double(PA_VOLUME_NORM));
    return volumes;
}

Result<void, OutputMuteError> PulseOutputMuter::setOutputVolumes(const OutputVolumes &volumes, uint32_t deviceID)
{
    const QString operation = QStringLiteral("Setting output volume");
    const SinkQuery sink = querySink(*m_connection, deviceID);
    // Unanswered, the server has not said the sink lacks these channels: its status says why.
    if (deviceID != 0 && !sink.answered)
        return OutputMuteError::failed(operation, sink.status);
    if (!sink.found)
        return OutputMuteError::failed(operation, kUnknownOutputPropertyError);
    // Starts from the sink's current volume, so channels that the caller does not mention keep
    // theirs.
    pa_cvolume volume = sink.volume;
    // On a stereo sink, {2: 0.5} sets only the second channel, to 32768. Element 0 or 3 fails the
    // whole call before anything is sent, so no part of the volumes is applied.
    for (const auto &[element, value] : volumes) {
        if (element == 0 || element > volume.channels)
            return OutputMuteError::failed(operation, kUnknownOutputPropertyError);
        // Past 1.0 is a volume the user raised above 100 % (the mixers offer up to 150 %): kept.
        volume.values[element - 1] = pa_volume_t(std::llround(std::clamp(double(value) * PA_VOLUME_NORM, 0.0, double(PA_VOLUME_MAX))));
    }
    SuccessQuery q;
    q.connection = m_connection.get();
    PulseConnection::Lock lock(*m_connection);
    if (!m_connection->waitFor(pa_context_set_sink_volume_by_index(m_connection->context(), pulseIndexFromDeviceID(deviceID), &volume, successCallback, &q),
                               PulseConnection::Wait::Change)
        || !q.success)
        return OutputMuteError::failed(operation, -m_connection->lastError());
    return {};
}

// The UID is the sink's name, with which device() can find the sink again after its index has
// changed. An unanswered query gives no value, just as a missing sink does.
std::optional<QString> PulseOutputMuter::deviceUID(uint32_t deviceID)
{
    const SinkQuery sink = querySink(*m_connection, deviceID);
    if (!sink.found || sink.name.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(sink.name);
}

std::optional<uint32_t> PulseOutputMuter::device(const QString &uid)
{
    // Returns before any question is sent, so m_lookupAnswered still tells about the lookup
    // before.
    if (uid.isEmpty())
        return std::nullopt;
    SinkQuery sink;
    PulseInfoList<pa_sink_info> sinks(*m_connection, keepFirstSink(sink));
    const QByteArray name = uid.toUtf8();
    PulseConnection::Lock lock(*m_connection);
    // A server that says there is no such sink has answered; one that did not answer says nothing.
    m_lookupAnswered = m_connection->waitFor(pa_context_get_sink_info_by_name(m_connection->context(), name.constData(), sinks.callback, &sinks));
    if (!sink.found)
        return std::nullopt;
    return deviceIDFromPulseIndex(sink.index);
}

bool PulseOutputMuter::isReachable()
{
    // The flag starts as true, so before the first lookup the connection alone decides.
    return m_lookupAnswered && m_connection->isConnected();
}

std::shared_ptr<void> PulseOutputMuter::watchReturns(std::function<void()> handler)
{
    // Both lambdas share one copy of the handler. It runs on the PulseAudio thread, and only while
    // the returned handle is kept.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    return m_connection->subscribe(
        [shared](int facility, int type, uint32_t) {
            if (facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_NEW)
                (*shared)();
        },
        [shared](bool connected) {
            // A lost server is not reported, only one that is ready again.
            if (connected)
                (*shared)();
        });
}

} // namespace qh
