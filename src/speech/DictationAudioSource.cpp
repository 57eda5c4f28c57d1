/*
 * Lets a transcriber be aborted and read a recording that is still growing. The abort is
 * remembered under a mutex, so it reaches a run whether that is attached before or after it; the
 * source reopens the file through PCM16WAVFile on each read and turns its errors into Error.
 */
#include "speech/DictationAudioSource.h"

#include "audio/PCM16WAVFile.h"

namespace qh {

void DictationAbort::abort()
{
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    if (m_flag)
        m_flag->abort();
}

bool DictationAbort::isAborted() const
{
    std::lock_guard lock(m_mutex);
    return m_aborted;
}

void DictationAbort::attach(const WhisperAbortFlagPtr &flag)
{
    std::lock_guard lock(m_mutex);
    if (m_aborted && flag)
        flag->abort();
    // Replaces the previous run's flag, which later aborts no longer reach.
    m_flag = flag;
}

namespace {
Error readError(const PCM16WAVFile::ReadError &e)
{
    return Error{QStringLiteral("audio_read"), QString(), e.description()};
}
} // namespace

Result<int64_t> GrowingWAVSource::sampleCount() const
{
    auto header = PCM16WAVFile::readHeader(m_path);
    if (!header.ok())
        return readError(header.error());
    return header.value().sampleCount;
}

Result<std::vector<float>> GrowingWAVSource::samples(const SampleRange &range) const
{
    // An empty range succeeds without touching the file.
    if (range.lower == range.upper && range.lower >= 0)
        return std::vector<float>();
    auto samples = PCM16WAVFile::readSamples(m_path, range.lower, range.upper);
    if (!samples.ok())
        return readError(samples.error());
    return std::move(samples.value());
}

} // namespace qh
