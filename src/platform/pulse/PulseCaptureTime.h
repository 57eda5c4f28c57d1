#pragma once

#include <cstddef>
#include <cstdint>

struct pa_stream;

namespace qh {

// CLOCK_MONOTONIC in nanoseconds.
uint64_t pulseMonotonicNanos();

// The capture time (CLOCK_MONOTONIC ns) of the first sample a record stream's next read returns:
// the read time less the stream's latency (audio captured but not yet read). Call with the main
// loop's lock held (from a read callback), after pa_stream_peek() and before pa_stream_drop().
// A stream without timing information yet falls back to the bytes it has buffered.
uint64_t pulseCaptureTimeOfNextRead(pa_stream *stream, uint64_t readNanos, double sampleRate, size_t bufferedFrames);

} // namespace qh
