/*
 * Forwards to the player and reduces its result to a length or nothing: the error's code and text
 * are dropped here.
 */
#include "platform/pulse/PulseSamplePlayerAdapter.h"

#include "platform/pulse/PulseSamplePlayer.h"

namespace qh {

std::optional<Duration> PulseSamplePlayerAdapter::play(const QByteArray &wav)
{
    const Result<double> started = m_player.play(wav);
    if (!started.ok())
        return std::nullopt;
    // Fractional seconds are truncated to Duration's tick.
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*started));
}

void PulseSamplePlayerAdapter::stop()
{
    m_player.stop();
}

} // namespace qh
