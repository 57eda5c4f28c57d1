/*
 * Reads the monotonic clock and dates a record stream's next sample by subtracting its latency
 * from the read time.
 */
#include "platform/pulse/PulseCaptureTime.h"

#include <pulse/stream.h>

#include <ctime>

namespace qh {

uint64_t pulseMonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

uint64_t pulseCaptureTimeOfNextRead(pa_stream *stream, uint64_t readNanos, double sampleRate, size_t bufferedFrames)
{
    pa_usec_t latency = 0;
    int negative = 0;
    int64_t latencyNanos = 0;
    // Microseconds become nanoseconds; a negative latency moves the result past the read time. In
    // the fallback, 320 frames at 16 kHz count as 20 ms.
    if (stream && pa_stream_get_latency(stream, &latency, &negative) == 0)
        latencyNanos = negative ? -int64_t(latency) * 1000 : int64_t(latency) * 1000;
    else if (sampleRate > 0)
        latencyNanos = int64_t(double(bufferedFrames) / sampleRate * 1e9);
    // Keeps the unsigned result from wrapping and above zero.
    if (latencyNanos >= int64_t(readNanos))
        return 1;
    return uint64_t(int64_t(readNanos) - latencyNanos);
}

} // namespace qh
