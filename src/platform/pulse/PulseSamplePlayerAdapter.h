#pragma once

#include "dictation/controller/DictationPorts.h"

namespace qh {

class PulseSamplePlayer;

// The sound server's player behind the audio-quality card's listen action.
class PulseSamplePlayerAdapter final : public dictation::SamplePlayer {
public:
    explicit PulseSamplePlayerAdapter(PulseSamplePlayer &player) : m_player(player) {}
    std::optional<Duration> play(const QByteArray &wav) override;
    void stop() override;

private:
    PulseSamplePlayer &m_player;
};

} // namespace qh
