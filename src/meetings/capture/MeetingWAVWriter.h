#pragma once

#include "audio/PCM16WAVFile.h"
#include "core/Result.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qh {

using WAVResult = Result<void, PCM16WAVFile::ReadError>;

// One segment file of one meeting track: 16 kHz mono 16-bit PCM behind a fixed 44-byte header.
// Samples go straight to their place with positional writes, so the file is usable while it
// grows and after a crash; the header's sizes are refreshed at most every `headerInterval` and
// the file synced at most every `syncInterval` (readers take the count from the file's size).
//
// Threads: one owner (the segment writer on the recorder's capture queue).
class MeetingWAVWriter {
public:
    // Seconds on a monotonic clock; injectable for tests.
    using SecondsClock = std::function<double()>;
    static constexpr int64_t kHeaderBytes = 44;

    // Creates the folder and the file (0600, truncated) and writes the header.
    static Result<std::unique_ptr<MeetingWAVWriter>, PCM16WAVFile::ReadError>
    create(const QString &path, double headerInterval, double syncInterval, SecondsClock clock = {});
    ~MeetingWAVWriter();
    Q_DISABLE_COPY_MOVE(MeetingWAVWriter)

    WAVResult append(const float *samples, size_t count);
    WAVResult writeHeader();
    // Silences frames already written in [from, to); never grows the file.
    WAVResult zeroFill(int64_t from, int64_t to);
    WAVResult writeAll(const void *bytes, int64_t length, int64_t offset);

    int64_t sampleCount() const { return m_sampleCount; }
    int descriptor() const { return m_descriptor; }
    const QString &path() const { return m_path; }

    static int16_t pcmSample(float x);

private:
    MeetingWAVWriter(QString path, double headerInterval, double syncInterval, SecondsClock clock);

    QString m_path;
    int m_descriptor = -1;
    int64_t m_sampleCount = 0;
    std::vector<int16_t> m_buffer;
    double m_lastHeaderUpdate;
    double m_lastSync;
    double m_headerInterval;
    double m_syncInterval;
    SecondsClock m_clock;
};

} // namespace qh
