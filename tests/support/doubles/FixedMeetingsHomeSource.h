#pragma once

#include "ui/meetings/home/MeetingsHomeSource.h"

namespace qh {

// A fixed reading, for screens and tests.
class FixedMeetingsHomeSource final : public MeetingsHomeSource {
    Q_OBJECT
public:
    explicit FixedMeetingsHomeSource(MeetingsHomeState state = {}, QObject *parent = nullptr)
        : MeetingsHomeSource(parent), m_state(std::move(state)) {}
    MeetingsHomeState state() const override { return m_state; }
    void setState(MeetingsHomeState state)
    {
        m_state = std::move(state);
        Q_EMIT changed();
    }
    // The recording's clock moving on, as the coordinator publishes it.
    void publishClock(double seconds)
    {
        m_state.recordedSeconds = seconds;
        Q_EMIT clockChanged();
    }

private:
    MeetingsHomeState m_state;
};

} // namespace qh
