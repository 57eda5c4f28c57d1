#pragma once

#include "speech/ChunkPlanner.h"
#include "speech/WhisperTypes.h"

#include "core/Result.h"

#include <QString>

#include <mutex>
#include <vector>

namespace qh {

// The abort of one dictation, shared by the handle, the transcriber and the whisper.cpp run in
// progress: setting it also sets the attached run's flag. Any thread.
class DictationAbort {
public:
    void abort();
    bool isAborted() const;
    // Links the flag of a run; it is set at once when the dictation is already aborted.
    void attach(const WhisperAbortFlagPtr &flag);

private:
    mutable std::mutex m_mutex; // always taken before a flag's own state
    bool m_aborted = false;
    WhisperAbortFlagPtr m_flag;
};
using DictationAbortPtr = std::shared_ptr<DictationAbort>;

// The recording a transcriber reads while it is still being written. Any thread.
class DictationAudioSource {
public:
    virtual ~DictationAudioSource() = default;
    virtual Result<int64_t> sampleCount() const = 0;
    virtual Result<std::vector<float>> samples(const SampleRange &range) const = 0;
};

// A 16 kHz mono 16-bit WAV file the recorder may still be writing: the sample count comes from
// the file's size, not from its header.
class GrowingWAVSource final : public DictationAudioSource {
public:
    explicit GrowingWAVSource(QString path) : m_path(std::move(path)) {}
    Result<int64_t> sampleCount() const override;
    Result<std::vector<float>> samples(const SampleRange &range) const override;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace qh
