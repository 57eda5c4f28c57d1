#pragma once

#include "core/Result.h"
#include "core/SerialExecutor.h"
#include "meetings/capture/AsyncStream.h"
#include "meetings/capture/CaptureTypes.h"
#include "meetings/capture/MeetingCaptureJournal.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class SystemOutputMuting;

// Timing constants of the recorder, with the values a meeting session uses.
struct MeetingRecorderTuning {
    double drainInterval = 0.02;
    double heartbeatTimeout = 1.0;
    std::vector<double> restartBackoff{1, 2, 5, 10, 30};
    std::vector<double> zeroRebuildAfter{10, 30, 60, 120};
    double healthyReset = 60;
    double otherAudioCheckInterval = 2;
    double diskCheckInterval = 60;
    // A journal write that failed is tried again this often while the recording runs.
    double journalRetryInterval = 1;
    int64_t minimumDiskBytes = 314'572'800;
};

// Records one meeting into its folder: a channel per track (microphone always, system when
// captured), each a capture ring filled by its source on a real-time thread. Every 20 ms a tick
// on the capture queue drains each ring into the track's segment writer, measures levels,
// watches the sources (restarting them with back-off) and the free disk space; "capture.json"
// is rewritten after every change so that a crash loses nothing that reached the disk.
//
// Threads: the capture queue (".meeting.capture") owns all recorder and channel state; the
// setup queue (".meeting.audioSetup") only starts and stops sources. start/pause/resume/stop are
// coroutines for one caller (with an event loop) that never overlaps them. levels() and
// events() are safe from any thread.
class MeetingRecorder {
public:
    using Tuning = MeetingRecorderTuning;

    struct Dependencies {
        std::shared_ptr<MeetingAudioSource> microphone;
        std::shared_ptr<MeetingAudioSource> system;
        // Whether another process plays audio on the default output; none when unknown.
        std::function<std::optional<bool>()> isOtherAudioPlaying;
        std::function<uint64_t()> hostTimeNow;
        std::function<uint64_t(uint64_t)> hostToNanos;
        std::function<std::optional<int64_t>(const QString &)> availableDiskBytes;
        std::function<QDateTime()> now;

        // Whether a process other than this one plays on the default output, from the output
        // control (none when it cannot tell).
        static std::function<std::optional<bool>()> otherAudioPlaying(std::shared_ptr<SystemOutputMuting> output);
        // CLOCK_MONOTONIC, identity conversion, the folder's volume, the wall clock.
        static Dependencies standard(std::shared_ptr<MeetingAudioSource> microphone,
                                     std::shared_ptr<MeetingAudioSource> system,
                                     std::function<std::optional<bool>()> isOtherAudioPlaying);
    };

    struct Event {
        enum class Kind {
            SystemSilentWhileOtherAudioPlays,
            LowDiskSpace,
            WriteFailed,
            MicrophoneUnavailable,
            MicrophoneRestored,
            SystemAudioUnavailable,
            SystemAudioRestored,
            SystemAudioConfirmed,
        };
        Kind kind = Kind::WriteFailed;
        double seconds = 0;
        int64_t bytes = 0;
        MeetingTrack track = MeetingTrack::Microphone;
        bool operator==(const Event &) const = default;
    };

    struct Levels {
        float microphone = -160;
        float system = -160;
        // No microphone records the microphone track (the track goes on in silence).
        bool microphoneMissing = false;
        bool operator==(const Levels &) const = default;
    };

    MeetingRecorder(QString folder, bool capturesSystemAudio, Dependencies dependencies, Tuning tuning = {},
                    std::weak_ptr<MeetingAudioSink> sink = {});
    ~MeetingRecorder();
    Q_DISABLE_COPY_MOVE(MeetingRecorder)

    QCoro::Task<Status> start();
    QCoro::Task<void> pause();
    QCoro::Task<Status> resume();
    QCoro::Task<MeetingCaptureJournal> stop(MeetingCaptureJournal::StopReason reason);

    // Dictation masks: on the capture queue only (wrap them in onCapture()).
    void beginMask(MeetingTrack track, uint64_t hostNanos);
    void endMask(MeetingTrack track, uint64_t hostNanos);

    // Runs `fn` on the capture queue and resumes the caller with its result.
    template<typename Fn>
    auto onCapture(Fn fn) { return captureQueue().run(std::move(fn)); }

    std::shared_ptr<AsyncStream<Event>> events() const;
    Levels levels() const;
    // A copy of the in-memory journal (capture queue).
    MeetingCaptureJournal journal() const;
    int channelCount() const;
    const QString &folder() const;

    SerialExecutor &captureQueue();

    // The tick, for tests that drive time by hand (capture queue).
    void tick();

private:
    struct State;
    static QCoro::Task<Status> startCapture(std::shared_ptr<State> s);
    static QCoro::Task<void> stopSources(std::shared_ptr<State> s);
    static QCoro::Task<MeetingCaptureJournal> stopWith(std::shared_ptr<State> s, MeetingCaptureJournal::StopReason reason);
    std::shared_ptr<State> d;
};

} // namespace qh
