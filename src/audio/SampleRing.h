#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qh {

// A single-producer, single-consumer ring of float samples. The producer (a real-time audio
// callback) and the consumer (a writer thread) never lock and never allocate after creation.
class SampleRing {
public:
    explicit SampleRing(size_t minimumCapacity);
    Q_DISABLE_COPY_MOVE(SampleRing)

    size_t capacity() const { return m_capacity; }

    // Producer: stores all `count` samples or none; false when there is no room.
    bool push(const float *samples, size_t count) noexcept;

    // Consumer: copies up to `maxCount` samples out; returns how many.
    size_t pop(float *out, size_t maxCount) noexcept;

    size_t available() const noexcept;

private:
    size_t m_capacity;
    size_t m_mask;
    std::unique_ptr<float[]> m_storage;
    alignas(64) std::atomic<uint64_t> m_head{0}; // samples written (producer)
    alignas(64) std::atomic<uint64_t> m_tail{0}; // samples read (consumer)
};

} // namespace qh
