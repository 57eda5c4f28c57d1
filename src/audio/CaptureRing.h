#pragma once

#include "audio/CaptureSinks.h"

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qh {

// A lock-free single-producer, single-consumer ring that carries audio from a real-time capture
// callback to one reader. Every write carries a stamp (host time, device sample time, rate), so
// the reader knows the capture time of each run it takes out. The writer never blocks, allocates
// or waits: a callback that does not fit is dropped whole and counted.
//
// Threads: write()/writeBlock() from exactly one capture thread; read() and discardAll() from
// exactly one other context. Counters publish with release and are read with acquire.
class CaptureRing final : public CaptureBlockSink {
public:
    // The size every meeting user creates: about 5.5 s at 48 kHz.
    static constexpr size_t kDefaultCapacity = 262'144;
    static constexpr size_t kDefaultStampCapacity = 1'024;

    struct Stamp {
        uint64_t writeIndex = 0; // absolute index of the run's first sample
        uint64_t hostTime = 0;   // CLOCK_MONOTONIC ns of the run's first frame; 0 when unknown
        double sampleTime = 0;   // device sample time of the first frame; 0 when unknown
        uint32_t frameCount = 0;
        double sampleRate = 0;
        bool operator==(const Stamp &) const = default;
    };

    // One buffer of a callback: `channels` interleaved float samples per frame.
    struct Buffer {
        const float *data = nullptr;
        uint32_t channels = 1;
    };

    explicit CaptureRing(size_t capacity = kDefaultCapacity, size_t stampCapacity = kDefaultStampCapacity);
    ~CaptureRing() override;
    Q_DISABLE_COPY_MOVE(CaptureRing)

    // n < 3 gives 2, otherwise the next power of two.
    static size_t roundedCapacity(size_t n);

    size_t capacity() const { return m_capacity; }
    size_t stampCapacity() const { return m_stampCapacity; }

    // Producer. One interleaved buffer is down-mixed to its channel mean; several buffers (or
    // one without data) are summed over the buffers that have data and scaled by 1/channels.
    void write(std::span<const Buffer> buffers, uint32_t frames, uint64_t hostTime, double sampleTime,
               double sampleRate) noexcept;
    // CaptureBlockSink: the recorder's stream mode hands one interleaved buffer.
    void writeBlock(const float *interleaved, uint32_t frameCount, uint32_t channelCount, uint64_t hostTime,
                    double sampleTime, double sampleRate) noexcept override;

    // Consumer: replaces `into` with every complete run written since the last read (keeping its
    // capacity) and returns their stamps, oldest first.
    std::vector<Stamp> read(std::vector<float> &into);
    // Consumer: throws away everything not yet read.
    void discardAll();

    uint64_t dropped() const { return m_dropped.load(std::memory_order_acquire); }
    uint64_t lastCallback() const { return m_lastCallback.load(std::memory_order_acquire); }
    uint64_t head() const { return m_head.load(std::memory_order_acquire); }
    uint64_t tail() const { return m_tail.load(std::memory_order_acquire); }

private:
    size_t m_capacity;
    size_t m_mask;
    std::unique_ptr<float[]> m_storage;
    size_t m_stampCapacity;
    std::unique_ptr<Stamp[]> m_stamps;
    alignas(64) std::atomic<uint64_t> m_head{0};
    std::atomic<uint64_t> m_stampHead{0};
    alignas(64) std::atomic<uint64_t> m_tail{0};
    std::atomic<uint64_t> m_stampTail{0};
    alignas(64) std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_lastCallback{0};
};

} // namespace qh
