#pragma once

#include "audio/RecordingArtifact.h"
#include "core/Result.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

namespace qh {

// Writes one dictation recording as a 16 kHz, 16-bit, mono WAV file.
//
// Threads: open(), finish() and close() run on the recorder's setup thread; write() runs on the
// real-time capture thread. write() mixes to mono into a buffer sized at open and hands the block
// to a preallocated ring; a writer thread owned by this object drains the ring, converts the
// sample rate to 16 kHz, and appends to the file. write() never allocates, blocks or locks.
// The header's sizes stay 0 while the file grows (readers use the file's size) and are set on close;
// the flush to disk after it runs on the background pool, off the caller's path.
class RecorderPCMWriter {
public:
    RecorderPCMWriter();
    ~RecorderPCMWriter();
    Q_DISABLE_COPY_MOVE(RecorderPCMWriter)

    // Creates the file (replacing any file at `path`) and starts the writer thread. A file
    // that cannot be removed fails with code "file_remove"; others with AudioRecorderError texts.
    Status open(const QString &path, double deviceSampleRate, uint32_t maximumFramesPerSlice);

    // Interleaved float samples of `channelCount` channels. Returns 0 or a negative status; a
    // disk write that failed on the writer thread is returned by the next call, whose block is
    // dropped. Precondition: frameCount <= the maximum given to open().
    int32_t write(const float *samples, uint32_t frameCount, uint32_t channelCount) noexcept;

    // Closes the file and describes it; never fails (falls back to the frame estimate).
    RecordingArtifact finish(const QString &path);

    // Closes without an artifact; returns the first write failure, else the close status.
    int32_t close();

    bool isOpen() const;
    double currentInputSampleRate() const;
    int64_t fallbackWrittenFrameCount() const;
    uint32_t monoMixBufferCapacity() const;

    // How many 16 kHz frames `inputFrames` frames at `inputRate` become, truncated per call.
    static int64_t outputFrameEstimate(int64_t inputFrames, double inputRate);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
