#include "meetings/capture/live/MeetingSegmentLog.h"

#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh {

MeetingSegmentLog::MeetingSegmentLog(QString path, Write write)
    : m_path(std::move(path))
    , m_write(write ? std::move(write) : Write([](int fd, const char *data, size_t size) { return ::write(fd, data, size); }))
{
}

MeetingSegmentLog::~MeetingSegmentLog() { close(); }

void MeetingSegmentLog::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Error MeetingSegmentLog::failure(int error) const
{
    return Error{QStringLiteral("segments_not_written"), QStringLiteral("The meeting’s transcript could not be saved."),
                 QString::fromLocal8Bit(std::strerror(error))};
}

Status MeetingSegmentLog::open()
{
    const QByteArray path = QFile::encodeName(m_path);
    int opened;
    do {
        opened = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return failure(errno);
    m_fd = opened;
    // A file that does not end in a line feed ends in a torn line; one that cannot be read is
    // taken for one, since a needless line feed only makes an empty line.
    struct stat info {};
    m_torn = false;
    if (::fstat(m_fd, &info) != 0) {
        m_torn = true;
    } else if (info.st_size > 0) {
        char last = 0;
        m_torn = ::pread(m_fd, &last, 1, info.st_size - 1) != 1 || last != '\n';
    }
    return {};
}

Status MeetingSegmentLog::append(const QByteArray &line)
{
    if (m_fd < 0) {
        if (Status opened = open(); !opened)
            return opened;
    }
    const QByteArray bytes = m_torn ? QByteArray(1, '\n') + line : line;
    struct stat info {};
    const bool sized = ::fstat(m_fd, &info) == 0;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = m_write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            if (done > 0) {
                // The part written goes again. Where it stays, the file's end is read again at the
                // next open, which ends the torn line first.
                const bool cut = sized && ::ftruncate(m_fd, info.st_size) == 0;
                qCWarning(lcMeetingTranscription).noquote()
                    << LogEvent(QStringLiteral("segments_line_torn")).add(QStringLiteral("cut_back"), cut);
            }
            close();
            return failure(error);
        }
        done += n;
    }
    m_torn = false;
    return {};
}

} // namespace qh
