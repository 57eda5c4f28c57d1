/*
 * Stores float samples as 16-bit PCM behind a header that is rewritten in place as the file grows.
 * create() opens the file and writes the first header; append() converts a chunk, stores it, then
 * refreshes the header or syncs once the matching interval has passed. The frame count ties these
 * steps together: it gives the offset of the next chunk, the sizes in the header and the upper
 * bound for zeroFill(). Writes all pass through writeAll() with an explicit offset, so none
 * depends on a current file position.
 */
#include "meetings/capture/MeetingWAVWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace qh {

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PCM16WAVFile::ReadError ioFailure(int error)
{
    return {PCM16WAVFile::ReadError::Kind::IoFailure, int32_t(error)};
}

void putU32(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void putU16(unsigned char *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

MeetingWAVWriter::MeetingWAVWriter(QString path, double headerInterval, double syncInterval, SecondsClock clock)
    : m_path(std::move(path))
    , m_lastHeaderUpdate(-std::numeric_limits<double>::infinity())
    , m_headerInterval(headerInterval)
    , m_syncInterval(syncInterval)
    , m_clock(clock ? std::move(clock) : SecondsClock(steadySeconds))
{
    // Read in the body because m_clock is the last member initialized. The first sync falls due
    // one full interval after construction.
    m_lastSync = m_clock();
}

MeetingWAVWriter::~MeetingWAVWriter()
{
    // Only closes: frames appended since the last refresh are missing from the header's sizes
    // unless the owner calls writeHeader() first.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Result<std::unique_ptr<MeetingWAVWriter>, PCM16WAVFile::ReadError>
MeetingWAVWriter::create(const QString &path, double headerInterval, double syncInterval, SecondsClock clock)
{
    std::unique_ptr<MeetingWAVWriter> writer(new MeetingWAVWriter(path, headerInterval, syncInterval, std::move(clock)));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return ioFailure(errno ? errno : EIO);
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ioFailure(errno);
    writer->m_descriptor = fd;
    // On failure the writer's destructor closes the descriptor, while the new file stays on disk.
    if (WAVResult header = writer->writeHeader(); !header)
        return header.error();
    return writer;
}

// The cast cuts toward zero: 0.5 gives 16383.5 and stores as 16383, while -2 is first clamped to
// -1.
int16_t MeetingWAVWriter::pcmSample(float x)
{
    // NaN and anything at or above full scale store as the largest value; -1 stores as -32767.
    const float v = x < 1.0f ? std::max(x, -1.0f) * 32767.0f : 32767.0f;
    return int16_t(v);
}

WAVResult MeetingWAVWriter::append(const float *samples, size_t count)
{
    if (count == 0)
        return {};
    m_buffer.clear();
    m_buffer.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int16_t v = pcmSample(samples[i]);
        // The file is little-endian, as is every machine this runs on.
        m_buffer.push_back(v);
    }
    // The count moves only after a complete write, so after a failed one the next append starts at
    // the same offset and overwrites any part already stored.
    if (WAVResult written = writeAll(m_buffer.data(), int64_t(count) * 2, kHeaderBytes + 2 * m_sampleCount); !written)
        return written;
    m_sampleCount += int64_t(count);

    const double now = m_clock();
    if (now - m_lastHeaderUpdate >= m_headerInterval) {
        if (WAVResult header = writeHeader(); !header)
            return header;
    }
    if (now - m_lastSync >= m_syncInterval) {
        (void)::fsync(m_descriptor);
        m_lastSync = now;
    }
    return {};
}

WAVResult MeetingWAVWriter::writeHeader()
{
    // 16000 frames give 32000 data bytes and a RIFF size of 32036, since 36 header bytes follow
    // that size field. The sum is made in 64 bits so that it stops at the 32-bit limit instead of
    // wrapping.
    const uint64_t rawData = uint64_t(std::max<int64_t>(m_sampleCount, 0)) * 2;
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(rawData, 0xFFFFFFFFull));
    unsigned char header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    putU32(header + 4, uint32_t(std::min<uint64_t>(uint64_t(dataBytes) + 36, 0xFFFFFFFFull)));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putU32(header + 16, 16);
    putU16(header + 20, 1);
    putU16(header + 22, 1);
    putU32(header + 24, 16000);
    putU32(header + 28, 32000);
    putU16(header + 32, 2);
    putU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putU32(header + 40, dataBytes);
    if (WAVResult written = writeAll(header, kHeaderBytes, 0); !written)
        return written;
    m_lastHeaderUpdate = m_clock();
    return {};
}

WAVResult MeetingWAVWriter::zeroFill(int64_t from, int64_t to)
{
    // With 36000 frames stored, the range -100 to 40000 becomes 0 to 36000, written as 16000,
    // 16000 and 4000 frames. An empty or reversed range writes nothing.
    const int64_t a = std::max<int64_t>(from, 0);
    const int64_t b = std::min(to, m_sampleCount);
    if (a >= b)
        return {};
    const int64_t block = std::min<int64_t>(b - a, 16000);
    const std::vector<int16_t> zeros(size_t(block), 0);
    for (int64_t first = a; first < b; first += block) {
        const int64_t n = std::min(block, b - first);
        if (WAVResult written = writeAll(zeros.data(), n * 2, kHeaderBytes + 2 * first); !written)
            return written;
    }
    return {};
}

WAVResult MeetingWAVWriter::writeAll(const void *bytes, int64_t length, int64_t offset)
{
    const auto *p = static_cast<const char *>(bytes);
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(m_descriptor, p + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioFailure(errno);
        }
        // Zero progress counts as an error, because the loop could otherwise repeat forever.
        if (n == 0)
            return ioFailure(EIO);
        done += n;
    }
    return {};
}

} // namespace qh
