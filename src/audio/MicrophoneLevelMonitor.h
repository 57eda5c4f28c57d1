#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class AudioRecorder;
enum class MicrophonePermission;

// The arithmetic of the microphone test's 13-bar meter: a self-adjusting noise floor and a
// smoothed level.
struct MicrophoneTestLevel {
    std::vector<double> recent; // the last 45 readings (dBFS), used as a ring
    int nextSlot = 0;
    std::optional<double> floor;
    double level = 0;

    // Takes one reading (none counts as -120 dBFS) and returns the lit-bar count.
    int update(std::optional<double> decibels);
    static int litBars(double level);
    bool operator==(const MicrophoneTestLevel &) const = default;
};

// The lit-bar count, apart from the state so views redraw only on visible changes. Main thread.
class MicrophoneTestBars : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneTestBars)
    Q_PROPERTY(int lit READ lit NOTIFY litChanged)
public:
    explicit MicrophoneTestBars(QObject *parent = nullptr) : QObject(parent) {}
    int lit() const { return m_lit; }
    void setLit(int lit);

Q_SIGNALS:
    void litChanged(int lit);

private:
    int m_lit = 0;
};

// The onboarding's microphone test: records one device without a file and turns its loudness
// into lit bars and a state. Main thread; its own recorder starts and stops on a serial
// executor (".microphone-test"), and a start that completes after a later stop() or start()
// is ignored.
class MicrophoneLevelMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneLevelMonitor)
public:
    enum class State { Idle, NeedsPermission, NoDevice, Unavailable, Listening, NoSignal };
    Q_ENUM(State)

    explicit MicrophoneLevelMonitor(std::unique_ptr<AudioRecorder> recorder, QObject *parent = nullptr);
    ~MicrophoneLevelMonitor() override;

    void start(uint32_t deviceID, MicrophonePermission authorization);
    void stop();

    State state() const { return m_state; }
    MicrophoneTestBars *bars() { return &m_bars; }
    bool isTicking() const;

    // The wait before tick `tick + 1` (counting from 0), in whole milliseconds: 33, 33, 34, ...,
    // so the meter samples at 30 Hz exactly, the rate its smoothing is computed for.
    static int tickInterval(uint64_t tick);

Q_SIGNALS:
    void stateChanged(qh::MicrophoneLevelMonitor::State state);

private:
    void setState(State state);
    void tick();

    struct Private;
    std::unique_ptr<Private> d;
    State m_state = State::Idle;
    MicrophoneTestBars m_bars;
};

} // namespace qh
