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
    if (deviceID == 0 || !m_connection)
        return std::nullopt;
    struct Query {
        const PulseConnection *connection;
        std::optional<double> rate;
    } query{m_connection.get(), std::nullopt};
    PulseConnection::Lock lock(*m_connection);
    const bool answered = m_connection->waitFor(pa_context_get_source_info_by_index(
        m_connection->context(), pulseIndexFromDeviceID(deviceID),
        [](pa_context *, const pa_source_info *info, int eol, void *userdata) {
            auto *q = static_cast<Query *>(userdata);
            if (eol) {
                q->connection->signal();
                return;
            }
            if (info && info->sample_spec.rate > 0)
                q->rate = double(info->sample_spec.rate);
        },
        &query));
    return answered ? query.rate : std::nullopt;
}

} // namespace qh
