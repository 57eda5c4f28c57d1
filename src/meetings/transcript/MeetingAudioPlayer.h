#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingPlaybackEngine;

// Plays a meeting's "audio.m4a" on the meeting page: play and pause, seeking, speed without a
// change of pitch, and which transcript line is being heard. Main thread; the engine is the
// owner's and outlives the player.
class MeetingAudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
public:
    struct Cue {
        QString id; // the utterance's identifier
        double start = 0;
        double end = 0;
        bool operator==(const Cue &) const = default;
    };
    static constexpr Duration kCueInterval = std::chrono::milliseconds(250);
    static constexpr double kCueTail = 0.5;

    MeetingAudioPlayer(MeetingPlaybackEngine &engine, Clock &clock, QObject *parent = nullptr);
    ~MeetingAudioPlayer() override;
    Q_DISABLE_COPY_MOVE(MeetingAudioPlayer)

    bool isPlaying() const { return m_isPlaying; }
    // A file is open, however short: one that holds no audio still has a duration, 0.
    bool hasFile() const { return m_hasFile; }
    double duration() const { return m_duration; }
    float rate() const { return m_rate; }
    void setRate(float rate);
    const std::optional<QString> &playingCue() const { return m_playingCue; }
    // Sorted by start.
    void setCues(std::vector<Cue> cues) { m_cues = std::move(cues); }
    const std::vector<Cue> &cues() const { return m_cues; }

    void load(const std::optional<QString> &path);
    void play(std::optional<double> from = std::nullopt);
    void pause();
    void seek(double to);
    void reset();
    double currentTime() const;
    std::optional<QString> cue(double at) const;

Q_SIGNALS:
    void isPlayingChanged();
    void durationChanged();
    void rateChanged();
    void playingCueChanged();

private:
    bool scheduleFrom(double time);
    double clamped(double time) const;
    void setPlaying(bool playing);
    void setDuration(double duration);
    void setPlayingCue(const std::optional<QString> &cue);
    void startCueTracking();
    void stopCueTracking();
    QCoro::Task<void> trackCues(CancellationToken token);

    MeetingPlaybackEngine &m_engine;
    Clock &m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_hasFile = false;
    double m_sampleRate = 0;
    qint64 m_frames = 0;
    bool m_isPlaying = false;
    double m_duration = 0;
    float m_rate = 1.0f;
    std::optional<QString> m_playingCue;
    std::vector<Cue> m_cues;
    qint64 m_startFrame = 0;
    double m_resumeTime = 0;
    quint64 m_generation = 0;
    std::optional<CancellationSource> m_cueTracking;
};

} // namespace qh
