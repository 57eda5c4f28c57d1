#pragma once

#include "audio/StreamingVAD.h"
#include "core/Result.h"
#include "meetings/capture/CaptureTypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace qh {

// "vad-<track>-%04d.bin": the voice-activity frames of one capture segment, for inspection
// afterwards: the magic "QHVD", then two bytes per 32 ms frame (probability × 255 as an unsigned
// byte, level in dBFS as a signed byte clamped to -127…0). Best effort: after creation nothing
// fails; bytes reach the file at least every 156 frames, each time followed by a sync.
//
// Threads: one owner (the segmentation pipeline's queue).
class MeetingVADLog {
public:
    static Result<std::unique_ptr<MeetingVADLog>> create(const QString &path);
    ~MeetingVADLog();
    Q_DISABLE_COPY_MOVE(MeetingVADLog)

    static QString fileName(MeetingTrack track, int64_t segment);
    static uint8_t probabilityByte(float probability);
    static int8_t levelByte(float level);

    void append(const std::vector<VADFrame> &frames);
    void flush(bool sync);
    void close();

private:
    MeetingVADLog() = default;
    int m_fd = -1;
    QByteArray m_buffer;
    int64_t m_framesSinceSync = 0;
    off_t m_size = 0; // bytes known to be in the file: whole frames after the magic
};

} // namespace qh
