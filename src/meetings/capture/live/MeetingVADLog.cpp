/*
 * Encodes voice-activity frames as byte pairs in memory and writes them to one file in batches.
 * create opens the file and writes the magic, append encodes into the buffer, and flush moves the
 * buffer to disk. m_size holds the length of the last complete state, which flush returns to when
 * a write fails. close flushes what is left and also runs from the destructor.
 */
#include "meetings/capture/live/MeetingVADLog.h"

#include <QFile>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh {

namespace {

// Carries on after short writes and interrupted calls. On false a part of the data may already be
// in the file.
bool writeFully(int fd, const char *data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

Result<std::unique_ptr<MeetingVADLog>> MeetingVADLog::create(const QString &path)
{
    std::unique_ptr<MeetingVADLog> log(new MeetingVADLog);
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // flush needs O_APPEND: after it shortens the file, the next write starts at the new end
        // instead of the old offset, which would leave a gap of zeros.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Error{QStringLiteral("vad_log_unwritable"), QStringLiteral("The voice-activity log could not be written."),
                     QString::fromLocal8Bit(std::strerror(errno))};
    // The log owns the descriptor from here on, so the error return below closes it through the
    // destructor.
    log->m_fd = fd;
    // A file that was there keeps its mode through O_TRUNC; the log is the user's alone.
    (void)::fchmod(fd, 0600);
    if (!writeFully(fd, "QHVD", 4)) {
        const int error = errno;
        return Error{QStringLiteral("vad_log_unwritable"), QStringLiteral("The voice-activity log could not be written."),
                     QString::fromLocal8Bit(std::strerror(error))};
    }
    log->m_size = 4;
    return log;
}

MeetingVADLog::~MeetingVADLog()
{
    close();
}

QString MeetingVADLog::fileName(MeetingTrack track, int64_t segment)
{
    return QStringLiteral("vad-") + segmentName(track, segment) + QStringLiteral(".bin");
}

uint8_t MeetingVADLog::probabilityByte(float probability)
{
    // Tested first because clamping does not bound a NaN, and converting one to an integer is
    // undefined. An ordinary 0.5 gives 127.5, stored as 128.
    if (std::isnan(probability))
        return 255;
    const double v = std::round(double(probability) * 255.0);
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

int8_t MeetingVADLog::levelByte(float level)
{
    if (std::isnan(level))
        return 0;
    const double v = std::round(double(level));
    return int8_t(std::clamp(v, -127.0, 0.0));
}

void MeetingVADLog::append(const std::vector<VADFrame> &frames)
{
    if (m_fd < 0)
        return;
    for (const VADFrame &f : frames) {
        m_buffer.append(char(probabilityByte(f.probability)));
        m_buffer.append(char(levelByte(f.levelDBFS)));
    }
    m_framesSinceSync += int64_t(frames.size());
    if (m_framesSinceSync > 155)
        flush(true);
}

void MeetingVADLog::flush(bool sync)
{
    if (m_fd < 0)
        return;
    if (!m_buffer.isEmpty()) {
        if (writeFully(m_fd, m_buffer.constData(), size_t(m_buffer.size())))
            m_size += m_buffer.size();
        else
            // A write that stopped part-way (a full disk) would leave half a frame, and every
            // later frame a byte off its place: the batch goes whole.
            (void)::ftruncate(m_fd, m_size);
    }
    // Cleared after a failed write too: the batch is lost, but the buffer cannot grow while the
    // disk stays full.
    m_buffer.clear();
    if (sync) {
        (void)::fsync(m_fd);
        // Reset only with a sync, so frames written by flush(false) still count towards the next
        // one.
        m_framesSinceSync = 0;
    }
}

void MeetingVADLog::close()
{
    if (m_fd < 0)
        return;
    flush(true);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace qh
