/*
 * Looks up one source by its index and blocks until the server has replied, the callback filling a
 * local variable meanwhile.
 */
#include "platform/pulse/PulseSourceFormat.h"

#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace qh {

PulseSourceFormat::PulseSourceFormat(std::shared_ptr<PulseConnection> connection)
    : m_connection(std::move(connection))
{
}

std::optional<double> PulseSourceFormat::nominalSampleRate(uint32_t deviceID) const
{
    // Device 0 stands for no source, so the server is not asked.
    if (deviceID == 0 || !m_connection)
        return std::nullopt;
    std::optional<double> rate;
    PulseInfoList<pa_source_info> source(*m_connection, [&](const pa_source_info &info) {
        if (info.sample_spec.rate > 0)
            rate = double(info.sample_spec.rate);
    });
    PulseConnection::Lock lock(*m_connection);
    const bool answered = m_connection->waitFor(pa_context_get_source_info_by_index(
        m_connection->context(), pulseIndexFromDeviceID(deviceID), source.callback, &source));
    // An answered query can still give none: `rate` stays empty when no source was reported.
    return answered ? rate : std::nullopt;
}

} // namespace qh
