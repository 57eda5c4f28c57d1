/*
 * Turns one microphone's loudness into a lit-bar count and a state. start() hands the recorder's
 * start to a serial queue, and its completion starts the timer; from then on each tick passes one
 * reading through the meter to the bars and recomputes the state. Starts and stops share that
 * queue, so they run in the order requested, and a generation counter ties a completion to its
 * start.
 */
#include "audio/MicrophoneLevelMonitor.h"

#include "audio/AudioLogging.h"
#include "audio/AudioRecorder.h"
#include "audio/RecordingController.h"
#include "core/Logging.h"
#include "core/SerialExecutor.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
constexpr size_t kRecentReadings = 45;
// At one reading every 1/30 second these are time constants of 20 ms up and 200 ms down; another
// tick rate needs other values.
constexpr double kRiseFraction = 0.8111243971624382;  // 1 - e^(-5/3)
constexpr double kFallFraction = 0.15351827510938587; // 1 - e^(-1/6)
} // namespace

int MicrophoneTestLevel::update(std::optional<double> decibels)
{
    const double x = decibels.value_or(-120.0);
    // nextSlot stays 0 until the ring is full, so the first overwrite replaces the oldest reading.
    if (recent.size() < kRecentReadings) {
        recent.push_back(x);
    } else {
        recent[size_t(nextSlot)] = x;
        nextSlot = (nextSlot + 1) % int(kRecentReadings);
    }
    double m = *std::min_element(recent.begin(), recent.end());
    // With less than half a second of history the minimum may still be speech, so it is held at
    // -55 or lower.
    if (recent.size() < 15)
        m = std::min(m, -55.0);
    double next = m;
    // The floor drops to a quieter minimum at once but climbs 3% of the gap per reading: from -60
    // toward -50 it first moves to -59.7.
    if (floor)
        next = *floor > m ? m : *floor + 0.03 * (m - *floor);
    floor = std::clamp(next, -75.0, -32.0);

    const double lower = *floor + 3;
    // The clamped floor keeps this span at 11 dB or more, so the division cannot be by zero: floor
    // -60 gives -57 to -22, floor -32 gives -29 to -18.
    const double upper = std::max(*floor + 14, -22.0);
    double position = (x - lower) / (upper - lower);
    position = position <= 0 ? 0 : std::min(position, 1.0);
    const double target = std::pow(position, 0.75);
    level += (target > level ? kRiseFraction : kFallFraction) * (target - level);
    return litBars(level);
}

int MicrophoneTestLevel::litBars(double level)
{
    if (level <= 0.06)
        return 0;
    // Rounding up lights the first bar just above the cutoff; a level of 0.5 gives 6.5 and so 7
    // bars.
    return std::clamp(int(std::ceil(level * 13)), 1, 13);
}

void MicrophoneTestBars::setLit(int lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    Q_EMIT litChanged(lit);
}

// Queued work holds a raw pointer to the recorder, which is declared before the queue so that it
// is destroyed after it.
struct MicrophoneLevelMonitor::Private {
    std::unique_ptr<AudioRecorder> recorder;
    SerialExecutor setupQueue{QStringLiteral(".microphone-test")};
    MicrophoneTestLevel meter;
    QTimer timer;
    uint32_t deviceID = 0;
    uint64_t ticks = 0;
    uint64_t generation = 0; // bumped by every start and stop; stale completions are dropped
};

MicrophoneLevelMonitor::MicrophoneLevelMonitor(std::unique_ptr<AudioRecorder> recorder, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->recorder = std::move(recorder);
    d->timer.setTimerType(Qt::PreciseTimer);
    connect(&d->timer, &QTimer::timeout, this, &MicrophoneLevelMonitor::tick);
}

MicrophoneLevelMonitor::~MicrophoneLevelMonitor()
{
    d->timer.stop();
    AudioRecorder *recorder = d->recorder.get();
    d->setupQueue.post([recorder] { (void)recorder->stopRecording(); });
    d->setupQueue.shutdown();
}

bool MicrophoneLevelMonitor::isTicking() const
{
    return d->timer.isActive();
}

int MicrophoneLevelMonitor::tickInterval(uint64_t tick)
{
    // Subtracting truncated running totals keeps rounding from adding up: 30 waits sum to exactly
    // 1000 ms.
    return int((tick + 1) * 1000 / 30 - tick * 1000 / 30);
}

void MicrophoneLevelMonitor::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void MicrophoneLevelMonitor::start(uint32_t deviceID, MicrophonePermission authorization)
{
    if (authorization != MicrophonePermission::Authorized) {
        // stop() may set Idle, so the specific state has to be set after it.
        stop();
        setState(State::NeedsPermission);
        return;
    }
    if (deviceID == 0) {
        stop();
        setState(State::NoDevice);
        return;
    }
    // Only a running test is left alone; a start still pending or one that failed is begun again.
    if (deviceID == d->deviceID && d->timer.isActive())
        return;
    stop();
    d->deviceID = deviceID;
    d->meter = {};
    const uint64_t generation = ++d->generation;
    AudioRecorder *recorder = d->recorder.get();
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A completion that a later stop() or start() overtook changes nothing.
        if (generation != d->generation)
            return;
        if (!watcher->result()) {
            qCInfo(lcAudio).noquote() << LogEvent("Microphone test could not start");
            setState(State::Unavailable);
            return;
        }
        setState(State::Listening);
        d->ticks = 0;
        d->timer.start(tickInterval(0));
    });
    // The finished handler is connected before the future is set, so a quick completion is not
    // missed.
    watcher->setFuture(d->setupQueue.submit([recorder, deviceID] { return recorder->startRecording(deviceID, std::nullopt).ok(); }));
}

void MicrophoneLevelMonitor::stop()
{
    ++d->generation;
    d->timer.stop();
    d->deviceID = 0;
    m_bars.setLit(0);
    AudioRecorder *recorder = d->recorder.get();
    d->setupQueue.post([recorder] { (void)recorder->stopRecording(); });
    if (m_state != State::NeedsPermission && m_state != State::NoDevice)
        setState(State::Idle);
}

void MicrophoneLevelMonitor::tick()
{
    d->timer.setInterval(tickInterval(++d->ticks));
    const float loudest = d->recorder->takeLoudestRMS();
    std::optional<double> reading;
    // An RMS of 0 counts as no reading, which also keeps it out of the logarithm; 0.1 becomes -20
    // dBFS.
    if (loudest != 0.0f)
        reading = 20.0 * std::log10(std::max(double(loudest), 0.000001));
    m_bars.setLit(d->meter.update(reading));
    const double rate = d->recorder->deviceSampleRate() > 0 ? d->recorder->deviceSampleRate() : 48000.0;
    const double silentSeconds = double(d->recorder->silentFrameCount()) / rate;
    // Once a signal has been heard, silence no longer matters; before that, 144000 silent frames
    // at 48 kHz reach the 3 second limit.
    setState(d->recorder->hasHeardSignal() || silentSeconds < 3.0 ? State::Listening : State::NoSignal);
}

} // namespace qh

#include "moc_MicrophoneLevelMonitor.cpp"
