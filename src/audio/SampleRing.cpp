/*
 * Passes samples from one thread to another through two counters that only grow; their difference
 * is the number of samples stored. Each side writes its own counter with release after copying and
 * reads the other's with acquire, so a copied sample is visible before it is counted.
 */
#include "audio/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace qh {

namespace {
// Rounds up, 5 to 8 for example, so that masking with capacity - 1 can replace a modulo.
size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

SampleRing::SampleRing(size_t minimumCapacity)
    : m_capacity(nextPowerOfTwo(std::max<size_t>(minimumCapacity, 2)))
    , m_mask(m_capacity - 1)
    , m_storage(new float[m_capacity]())
{
}

bool SampleRing::push(const float *samples, size_t count) noexcept
{
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    if (head - tail + count > m_capacity)
        return false;
    // With capacity 8, head 14 and count 4, start is 6: two samples fill slots 6 and 7, two wrap
    // to slot 0.
    const size_t start = head & m_mask;
    const size_t first = std::min(count, m_capacity - start);
    std::memcpy(m_storage.get() + start, samples, first * sizeof(float));
    if (count > first)
        std::memcpy(m_storage.get(), samples + first, (count - first) * sizeof(float));
    m_head.store(head + count, std::memory_order_release);
    return true;
}

size_t SampleRing::pop(float *out, size_t maxCount) noexcept
{
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    const uint64_t head = m_head.load(std::memory_order_acquire);
    const size_t count = std::min<size_t>(maxCount, head - tail);
    const size_t start = tail & m_mask;
    const size_t first = std::min(count, m_capacity - start);
    std::memcpy(out, m_storage.get() + start, first * sizeof(float));
    if (count > first)
        std::memcpy(out + first, m_storage.get(), (count - first) * sizeof(float));
    // Published only after the copy; earlier, the producer could overwrite unread slots.
    m_tail.store(tail + count, std::memory_order_release);
    return count;
}

size_t SampleRing::available() const noexcept
{
    return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
}

} // namespace qh
