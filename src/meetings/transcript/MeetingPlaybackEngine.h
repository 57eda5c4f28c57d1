#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace qh {

// What the meeting audio player needs of the machine's audio: a decoded file that plays one
// scheduled stretch at a time, mixed to one channel, at a speed that keeps the pitch. The Linux
// engine decodes with FFmpeg, stretches with libavfilter's atempo and plays through a PulseAudio
// stream (platform/pulse); tests use a fake. Main thread, except that a completion may be
// called on any thread.
class MeetingPlaybackEngine {
public:
    struct Opened {
        double sampleRate = 0;
        qint64 frames = 0;
    };
    struct Failure {
        long code = 0; // the platform's numeric error code
    };
    template<typename T>
    struct Outcome {
        std::optional<T> value;
        Failure failure;
    };

    virtual ~MeetingPlaybackEngine() = default;

    // Opens a file for playing; closes the one before.
    virtual Outcome<Opened> open(const QString &path) = 0;
    virtual void close() = 0;
    // Plays `frames` frames from `startFrame` once play() is called; `completion` runs when they
    // have played out or the stretch was stopped.
    virtual void schedule(qint64 startFrame, qint64 frames, std::function<void()> completion) = 0;
    virtual void play() = 0;
    // Stops the scheduled stretch.
    virtual void stopPlayer() = 0;
    virtual bool isRunning() const = 0;
    virtual Outcome<bool> start() = 0;
    virtual void stop() = 0;
    // Frames of the current stretch heard so far, at the file's rate; none when unknown.
    virtual std::optional<qint64> playedFrames() const = 0;
    virtual void setRate(float rate) = 0;
};

} // namespace qh
