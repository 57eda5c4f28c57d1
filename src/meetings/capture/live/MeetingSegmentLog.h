#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

namespace qh {

// Appends the lines of "segments.ndjson". A write that stops part-way (a full disk) would leave
// a line without its end, and the next record glued to it: the file is cut back to its last
// whole line, and where that fails too, the torn line is ended before the next record. A file
// that an earlier run left ending in a torn line is ended the same way when it is opened. The
// extra line feed makes at most an empty line, which readers skip. One thread at a time.
class MeetingSegmentLog {
public:
    // write(2) by default; a test gives one that stops part-way.
    using Write = std::function<ssize_t(int fd, const char *data, size_t size)>;

    explicit MeetingSegmentLog(QString path, Write write = {});
    ~MeetingSegmentLog();
    MeetingSegmentLog(const MeetingSegmentLog &) = delete;
    MeetingSegmentLog &operator=(const MeetingSegmentLog &) = delete;

    // One whole line, its line feed included. After a failure the file is opened again at the
    // next append.
    Status append(const QByteArray &line);
    void close();

private:
    Status open();
    Error failure(int error) const;

    QString m_path;
    Write m_write;
    int m_fd = -1;
    // The file ends in a line without its line feed.
    bool m_torn = false;
};

} // namespace qh
