/*
 * Carries mono audio and its timing between two threads through a pair of rings, one for samples
 * and one for stamps. The writer stores the samples, then the stamp, and publishes the stamp index
 * last; the reader starts from that index, so it sees complete runs. Heads and tails are absolute
 * counts that keep growing and are masked only to address a slot. Each side advances its own pair
 * and merely reads the other's.
 */
#include "audio/CaptureRing.h"

#include <algorithm>
#include <bit>

namespace qh {

size_t CaptureRing::roundedCapacity(size_t n)
{
    if (n < 3)
        return 2;
    // 5 becomes 8. A power of two is required because slots are found with index & (capacity - 1).
    return std::bit_ceil(n);
}

CaptureRing::CaptureRing(size_t capacity, size_t stampCapacity)
    : m_capacity(roundedCapacity(capacity))
    , m_mask(m_capacity - 1)
    , m_storage(new float[m_capacity]())
    , m_stampCapacity(roundedCapacity(stampCapacity))
    , m_stamps(new Stamp[m_stampCapacity]())
{
}

CaptureRing::~CaptureRing() = default;

void CaptureRing::writeBlock(const float *interleaved, uint32_t frameCount, uint32_t channelCount, uint64_t hostTime,
                             double sampleTime, double sampleRate) noexcept
{
    // A null pointer becomes an empty span, so write() notes the callback time and stores nothing.
    const Buffer buffer{interleaved, channelCount};
    write(std::span<const Buffer>(&buffer, interleaved ? 1 : 0), frameCount, hostTime, sampleTime, sampleRate);
}

void CaptureRing::write(std::span<const Buffer> buffers, uint32_t frames, uint64_t hostTime, double sampleTime,
                        double sampleRate) noexcept
{
    // Stored before any check, so empty and dropped callbacks also show that the device is still
    // calling.
    m_lastCallback.store(hostTime, std::memory_order_release);
    if (buffers.empty() || frames == 0)
        return;

    const uint64_t head = m_head.load(std::memory_order_relaxed);
    // Acquire pairs with the reader's release: slots below this tail have been copied out and may
    // be overwritten.
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    const uint64_t stampHead = m_stampHead.load(std::memory_order_relaxed);
    const uint64_t stampTail = m_stampTail.load(std::memory_order_acquire);
    // The block needs room in both rings. With capacity 8, head 10 and tail 4, six samples are
    // unread, so 3 more frames would make 9 and are dropped.
    if (m_capacity < (head - tail) + frames || stampHead - stampTail >= m_stampCapacity) {
        m_dropped.fetch_add(frames, std::memory_order_acq_rel);
        return;
    }

    float *storage = m_storage.get();
    if (buffers.size() == 1 && buffers[0].data) {
        const float *data = buffers[0].data;
        const uint32_t c = std::max<uint32_t>(buffers[0].channels, 1);
        if (c < 2) {
            for (uint32_t i = 0; i < frames; ++i)
                storage[(head + i) & m_mask] = data[i];
        } else {
            const float scale = 1.0f / float(c);
            for (uint32_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (uint32_t k = 0; k < c; ++k)
                    sum += data[size_t(i) * c + k];
                storage[(head + i) & m_mask] = sum * scale;
            }
        }
    } else {
        // Counts the channels that have data: a stereo and a mono buffer give a scale of 1/3.
        uint32_t total = 0;
        for (const Buffer &b : buffers) {
            if (b.data)
                total += std::max<uint32_t>(b.channels, 1);
        }
        // With no data at all the scale is 0 and the run is written as silence, which keeps its
        // length and stamp in the sequence.
        const float scale = total == 0 ? 0.0f : 1.0f / float(total);
        for (uint32_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (const Buffer &b : buffers) {
                if (!b.data)
                    continue;
                const uint32_t c = std::max<uint32_t>(b.channels, 1);
                for (uint32_t k = 0; k < c; ++k)
                    sum += b.data[size_t(i) * c + k];
            }
            storage[(head + i) & m_mask] = sum * scale;
        }
    }

    m_stamps[stampHead & (m_stampCapacity - 1)] = Stamp{head, hostTime, sampleTime, frames, sampleRate};
    m_head.store(head + frames, std::memory_order_release);
    // This must stay the last store. Published earlier, it could let the reader take a stamp or
    // samples that are not written yet.
    m_stampHead.store(stampHead + 1, std::memory_order_release);
}

std::vector<CaptureRing::Stamp> CaptureRing::read(std::vector<float> &into)
{
    const uint64_t stampHead = m_stampHead.load(std::memory_order_acquire);
    const uint64_t stampTail = m_stampTail.load(std::memory_order_relaxed);
    std::vector<Stamp> stamps;
    into.clear();
    if (stampHead == stampTail)
        return stamps;
    stamps.reserve(size_t(stampHead - stampTail));
    for (uint64_t s = stampTail; s < stampHead; ++s)
        stamps.push_back(m_stamps[s & (m_stampCapacity - 1)]);

    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    // The end comes from the newest stamp taken, not from m_head, which may already include a
    // block whose stamp is not published.
    const uint64_t end = stamps.back().writeIndex + stamps.back().frameCount;
    into.reserve(size_t(end - tail));
    const float *storage = m_storage.get();
    for (uint64_t j = tail; j < end; ++j)
        into.push_back(storage[j & m_mask]);

    // Space is given back only after the copy. A writer that sees one new tail and one old one has
    // too little room at worst and drops a block; it cannot overwrite unread data.
    m_tail.store(end, std::memory_order_release);
    m_stampTail.store(stampHead, std::memory_order_release);
    return stamps;
}

void CaptureRing::discardAll()
{
    // Through the newest published stamp, so that samples and stamps stay paired even when a
    // write lands in between.
    const uint64_t stampHead = m_stampHead.load(std::memory_order_acquire);
    if (stampHead == m_stampTail.load(std::memory_order_relaxed))
        return;
    // The check above ensures an unread stamp exists, and the writer cannot reuse its slot until
    // m_stampTail moves.
    const Stamp &last = m_stamps[(stampHead - 1) & (m_stampCapacity - 1)];
    m_tail.store(last.writeIndex + last.frameCount, std::memory_order_release);
    m_stampTail.store(stampHead, std::memory_order_release);
}

} // namespace qh
