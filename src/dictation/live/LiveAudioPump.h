#pragma once

#include "audio/CaptureRing.h"
#include "audio/CaptureSinks.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qh {

class MonoResampler;

struct LivePumpEvent {
    enum class Kind { Frame, Finished, Degraded };
    Kind kind = Kind::Frame;
    QByteArray frame;        // Frame: 16 kHz s16le mono, 1,280 bytes (the last may be shorter)
    qint64 totalSamples = 0; // Finished
    static LivePumpEvent ofFrame(QByteArray bytes) { return {Kind::Frame, std::move(bytes), 0}; }
    static LivePumpEvent finished(qint64 samples) { return {Kind::Finished, {}, samples}; }
    static LivePumpEvent degraded() { return {Kind::Degraded, {}, 0}; }
    bool operator==(const LivePumpEvent &) const = default;
};

// An unbounded, ordered stream of pump events on the main thread. Events wait until a consumer
// is set (the session arrives after the pump started), then go to it in order.
class LivePumpStream {
public:
    using Consumer = std::function<void(const LivePumpEvent &)>;
    void push(const LivePumpEvent &event);
    void end();
    void setConsumer(Consumer consumer, std::function<void()> onEnd = {});
    bool isEnded() const { return m_ended; }

private:
    std::vector<LivePumpEvent> m_buffer;
    Consumer m_consumer;
    std::function<void()> m_onEnd;
    bool m_ended = false;
    bool m_endDelivered = false;
};

// The recorder's hand-over of instant-dictation audio: the capture ring meetings use (mono float
// samples at the device rate, one stamp per block, of the same size), with the stop notice. The
// capture callback writes without locking or allocating; a block that does not fit is dropped and
// counted.
class LiveTapRing final : public LiveAudioTap {
public:
    explicit LiveTapRing(size_t sampleCapacity = CaptureRing::kDefaultCapacity,
                         size_t stampCapacity = CaptureRing::kDefaultStampCapacity);
    ~LiveTapRing() override;

    // LiveAudioTap: the recorder's capture callback writes into the ring (real-time thread).
    CaptureRing &ring() override { return m_ring; }
    void markStopped() override; // runs the installed stop hook once

    // Consecutive samples of one rate: `count` of them at `sampleRate` (0 or less: unknown).
    struct Run {
        double sampleRate = 0;
        size_t count = 0;
        bool operator==(const Run &) const = default;
    };
    // Reader side (the pump thread): every sample since the last drain, in order, and the runs
    // of one rate they fall into (none when there was no sample). A device that changes rate
    // between two blocks of one drain gives two runs.
    std::vector<Run> drain(std::vector<float> &into);
    uint64_t droppedFrames() const { return m_ring.dropped(); }
    void setStopHook(std::function<void()> hook);

private:
    CaptureRing m_ring;
    std::mutex m_hookMutex;
    std::function<void()> m_stopHook;
};

// Mono resampling to 16 kHz with the meeting capture's band-limited converter (libswresample),
// so what lies above 8 kHz is filtered out instead of folding into the speech band; 16 kHz input
// passes through unchanged. Where the converter cannot be had the resampler is not usable: the
// pump reports its audio as degraded rather than send it folded.
class LiveResampler {
public:
    explicit LiveResampler(double inputRate);
    ~LiveResampler();
    LiveResampler(const LiveResampler &) = delete;
    LiveResampler &operator=(const LiveResampler &) = delete;
    bool passesThrough() const { return m_inputRate == 16000.0; }
    bool isBandLimited() const { return m_converter != nullptr; }
    bool isUsable() const { return passesThrough() || isBandLimited(); }
    // Nothing when the resampler is not usable.
    std::vector<float> convert(const std::vector<float> &input, bool flush);

private:
    double m_inputRate;
    std::unique_ptr<MonoResampler> m_converter;
};

// Takes the tap's audio every 20 ms on its own thread, resamples to 16 kHz, converts to 16-bit
// PCM and hands 1,280-byte frames to its stream on the main thread. Finishes (last short frame,
// then `finished`) when the recorder releases the tap; stop() ends the stream without finishing.
class LiveAudioPump {
public:
    explicit LiveAudioPump(std::shared_ptr<LiveTapRing> tap, QObject *mainThreadContext);
    ~LiveAudioPump();
    LiveAudioPump(const LiveAudioPump &) = delete;
    LiveAudioPump &operator=(const LiveAudioPump &) = delete;

    std::shared_ptr<LivePumpStream> events() const { return m_stream; }
    void start();
    void stop();

    // Float samples to s16le: clamp to [-1, 1], scale by 32767, truncate toward zero.
    static void appendPcm16(const float *samples, size_t count, QByteArray &out);

private:
    struct Worker;
    std::shared_ptr<LivePumpStream> m_stream;
    std::shared_ptr<Worker> m_worker;
};

} // namespace qh
