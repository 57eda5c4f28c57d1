#pragma once

#include "core/Result.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace qh {

// Reads an audio file FFmpeg can open as one channel at the file's own rate: every frame is the
// mean of the file's channels (for "audio.m4a", the microphone and the system track). Damaged
// packets are skipped, so a file that opened plays as far as it decodes. One thread at a time.
class MeetingAudioDecoder {
public:
    struct Info {
        int sampleRate = 0;
        qint64 frames = 0; // as the container tells it; the decoded length may differ slightly
        int channels = 0;
    };

    // Opens the file and decodes its first frame as a check. The failure is FFmpeg's (negative)
    // error code.
    static Result<std::unique_ptr<MeetingAudioDecoder>, long> open(const QString &path);
    ~MeetingAudioDecoder();
    Q_DISABLE_COPY_MOVE(MeetingAudioDecoder)

    const Info &info() const;
    // Makes the next read start at `frame` (0 is the first sample heard), to the sample. False when
    // the file cannot be positioned.
    bool seek(qint64 frame);
    // Appends up to `maxFrames` frames to `out` and gives how many; 0 at the end of the file.
    qint64 read(std::vector<float> &out, qint64 maxFrames);

private:
    MeetingAudioDecoder();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
