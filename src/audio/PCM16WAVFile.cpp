/*
 * Parses, reads and repairs 16-bit mono PCM WAV files through plain descriptors. The descriptor
 * form of readHeader() does the parsing, and the path form, readSamples() and repairHeader() each
 * open the file and go through it, so they share one view of where the data starts and how many
 * samples it holds. That count is taken afresh from the file's length on each call, so it can grow
 * between calls while a recording is running. Failures come back as ReadError values, with the
 * errno kept for I/O errors.
 */
#include "audio/PCM16WAVFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh::PCM16WAVFile {

namespace {

// The header of the data chunk must lie within this many bytes from the start; a file with more
// metadata before it is reported as malformed.
constexpr int64_t kExaminedBytes = 65536;

uint32_t le32(const unsigned char *p)
{
    // Assembling bytes gives the same result on any host byte order: 80 3E 00 00 is 0x3E80, or
    // 16000. The casts come before the shifts so that a high top byte does not shift into an int's
    // sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

ReadError ioError(int e)
{
    return ReadError{ReadError::Kind::IoFailure, e};
}

// Reads exactly `size` bytes at `offset`, or fails (EIO when the file ends early).
std::optional<ReadError> preadAll(int fd, void *buffer, size_t size, int64_t offset, size_t *got = nullptr)
{
    auto *bytes = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, off_t(offset + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError(errno);
        }
        // End of file: leaving the loop lets the short count become EIO below instead of retrying
        // forever.
        if (n == 0)
            break;
        done += size_t(n);
    }
    if (got)
        *got = done;
    if (done < size)
        return ioError(EIO);
    return std::nullopt;
}

// Closes the descriptor when the scope ends, so the many early returns need no cleanup; a negative
// value from a failed open is left alone.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

int openFile(const QString &path, int flags)
{
    // No flag creates a file here, so a missing path fails in open() and is reported as an I/O
    // failure.
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
}

} // namespace

QString ReadError::description() const
{
    switch (kind) {
    case Kind::IoFailure:
        return QStringLiteral("I/O failure (errno %1)").arg(errnoValue);
    case Kind::NotPCM16Mono:
        return QStringLiteral("not 16-bit mono PCM");
    case Kind::MalformedHeader:
        return QStringLiteral("malformed WAV header");
    case Kind::RangeOutOfBounds:
        return QStringLiteral("sample range out of bounds");
    case Kind::FileTooLarge:
        return QStringLiteral("file too large for a WAV header");
    }
    return {};
}

Result<Header, ReadError> readHeader(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ioError(errno);
    const int64_t size = st.st_size;
    // The RIFF tag, size and WAVE tag take 12 bytes, which the comparisons below read without
    // further checks.
    if (size <= 11)
        return ReadError{ReadError::Kind::MalformedHeader};
    const int64_t examined = std::min(size, kExaminedBytes);
    std::vector<unsigned char> buf(size_t(examined), 0);
    if (auto error = preadAll(fd, buf.data(), buf.size(), 0))
        return *error;

    if (std::memcmp(buf.data(), "RIFF", 4) != 0 || std::memcmp(buf.data() + 8, "WAVE", 4) != 0)
        return ReadError{ReadError::Kind::MalformedHeader};
    if (examined < 20)
        return ReadError{ReadError::Kind::MalformedHeader};

    bool haveFmt = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    int64_t pos = 12;
    if (pos + 8 > examined)
        return ReadError{ReadError::Kind::MalformedHeader};
    // Each pass starts with a whole 8-byte chunk header inside the buffer, and pos grows by at
    // least 8, so the walk ends even on chunks of size 0.
    while (true) {
        const unsigned char *chunk = buf.data() + pos;
        const uint32_t chunkSize = le32(chunk + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A longer fmt chunk is accepted, but only its first 16 bytes are read, and those must
            // be in the buffer.
            if (chunkSize < 16 || body + 16 > examined)
                return ReadError{ReadError::Kind::MalformedHeader};
            tag = le16(buf.data() + body);
            channels = le16(buf.data() + body + 2);
            rate = le32(buf.data() + body + 4);
            bits = le16(buf.data() + body + 14);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt)
                return ReadError{ReadError::Kind::MalformedHeader};
            // Only the plain PCM tag passes; 16-bit mono under the extensible tag 0xFFFE is
            // refused as well.
            if (tag != 1 || channels != 1 || bits != 16)
                return ReadError{ReadError::Kind::NotPCM16Mono};
            Header header;
            header.dataOffset = body;
            // Halving drops an odd last byte, such as half a sample still being written: 1045
            // bytes with data at 44 give 1001 / 2 = 500 samples.
            header.sampleCount = size > body ? (size - body) / 2 : 0;
            header.sampleRate = rate;
            return header;
        }
        // Chunks are padded to even length: one of 5 bytes at position 12 has its body at 20 and
        // the next chunk at 26. The 64-bit sum cannot wrap, even for the largest 32-bit size.
        const int64_t next = body + int64_t(chunkSize) + (chunkSize & 1);
        if (next + 8 > examined)
            return ReadError{ReadError::Kind::MalformedHeader};
        pos = next;
    }
}

Result<Header, ReadError> readHeader(const QString &path)
{
    const Fd fd(openFile(path, O_RDONLY));
    if (fd.get() < 0)
        return ioError(errno);
    return readHeader(fd.get());
}

Result<std::vector<float>, ReadError> readSamples(const QString &path, int64_t begin, int64_t end)
{
    const Fd fd(openFile(path, O_RDONLY));
    if (fd.get() < 0)
        return ioError(errno);
    auto header = readHeader(fd.get());
    if (!header)
        return header.error();
    // These checks also keep the size computed below from going negative; an empty range within
    // bounds returns an empty vector.
    if (begin < 0 || end > header->sampleCount || begin > end)
        return ReadError{ReadError::Kind::RangeOutOfBounds};
    std::vector<float> samples;
    if (begin == end)
        return samples;
    const size_t count = size_t(end - begin);
    std::vector<unsigned char> raw(count * 2);
    if (auto error = preadAll(fd.get(), raw.data(), raw.size(), header->dataOffset + 2 * begin))
        return *error;
    samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto s = int16_t(le16(raw.data() + 2 * i));
        // Dividing by 32767 maps the top value to exactly 1, while -32768 lands just below -1 and
        // needs the clamp.
        samples[i] = std::clamp(float(s) / 32767.0f, -1.0f, 1.0f);
    }
    return samples;
}

Result<int64_t, ReadError> repairHeader(const QString &path)
{
    const Fd fd(openFile(path, O_RDWR));
    if (fd.get() < 0)
        return ioError(errno);
    auto header = readHeader(fd.get());
    if (!header)
        return header.error();
    // For 1045 bytes with data at 44 this is 1044, so the RIFF size becomes 1036 and the data size
    // 1000.
    const int64_t length = header->dataOffset + 2 * header->sampleCount;
    // Writing wrapped 32-bit sizes would turn a long recording into a short, wrong one.
    if (length - 8 > int64_t(UINT32_MAX) || 2 * header->sampleCount > int64_t(UINT32_MAX))
        return ReadError{ReadError::Kind::FileTooLarge};
    // The size fields are written after the cut. As readHeader() ignores both of them, a repair
    // that fails between these steps can simply be run again.
    if (::ftruncate(fd.get(), off_t(length)) != 0)
        return ioError(errno);
    unsigned char value[4];
    auto put = [&](uint32_t v, int64_t offset) -> int {
        for (int i = 0; i < 4; ++i)
            value[i] = (v >> (8 * i)) & 0xff;
        size_t done = 0;
        while (done < 4) {
            const ssize_t n = ::pwrite(fd.get(), value + done, 4 - done, off_t(offset + int64_t(done)));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += size_t(n);
        }
        return 0;
    };
    if (int e = put(uint32_t(length - 8), 4))
        return ioError(e);
    // The data chunk's size field is the 4 bytes just before its body, wherever earlier chunks
    // have pushed it.
    if (int e = put(uint32_t(2 * header->sampleCount), header->dataOffset - 4))
        return ioError(e);
    // Success is reported only after the flush, so a returned count means the repaired sizes were
    // handed to the disk.
    if (::fsync(fd.get()) != 0)
        return ioError(errno);
    return header->sampleCount;
}

} // namespace qh::PCM16WAVFile
