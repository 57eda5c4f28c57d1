/*
 * Plays one audio file through the engine and keeps track of the position and of the cue being
 * heard. `load` opens the file, `play` schedules everything from a start frame to the end, and
 * `pause`, `seek` and `reset` stop or move it. While playing, the position is the start frame plus
 * the frames played; otherwise it is the stored resume time. Each new schedule or stop raises the
 * generation, so that the end callback of an older schedule is ignored.
 */
#include "meetings/transcript/MeetingAudioPlayer.h"

#include "meetings/transcript/MeetingPlaybackEngine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcMeetingPlayback, "quillhaven.meetings.transcript.playback", QtInfoMsg)

namespace qh {

MeetingAudioPlayer::MeetingAudioPlayer(MeetingPlaybackEngine &engine, Clock &clock, QObject *parent)
    : QObject(parent), m_engine(engine), m_clock(clock)
{
}

// The tracking coroutine can outlive the player, so the shared flag is cleared before its sleep is
// cancelled; when it resumes, it sees the flag and leaves without touching members.
MeetingAudioPlayer::~MeetingAudioPlayer()
{
    *m_alive = false;
    ++m_generation;
    stopCueTracking();
    m_engine.stopPlayer();
    m_engine.stop();
}

void MeetingAudioPlayer::setRate(float rate)
{
    if (rate != m_rate) {
        m_rate = rate;
        Q_EMIT rateChanged();
    }
    // Passed on even if the value is unchanged, so the engine is set in any case.
    m_engine.setRate(rate);
}

// Everything is cleared before the new file is tried, so a failed load leaves no file and a
// duration of 0 instead of the previous file's values.
void MeetingAudioPlayer::load(const std::optional<QString> &path)
{
    reset();
    m_engine.close();
    m_hasFile = false;
    m_sampleRate = 0;
    m_frames = 0;
    setDuration(0);
    if (!path)
        return;
    const auto opened = m_engine.open(*path);
    if (!opened.value) {
        qCCritical(lcMeetingPlayback, "Audio load failed code=%ld", opened.failure.code);
        return;
    }
    // Without a rate there is no one-channel format to play the file in.
    if (!(opened.value->sampleRate > 0) || opened.value->frames < 0) {
        // The negated comparison also turns away a rate that is not a number.
        m_engine.close();
        return;
    }
    m_hasFile = true;
    m_sampleRate = opened.value->sampleRate;
    m_frames = opened.value->frames;
    setDuration(double(m_frames) / m_sampleRate);
    m_engine.setRate(m_rate);
}

double MeetingAudioPlayer::clamped(double time) const
{
    // `std::clamp` would let a NaN through, and it would then end up in a frame number.
    if (std::isnan(time))
        return 0;
    return std::clamp(time, 0.0, m_duration);
}

bool MeetingAudioPlayer::scheduleFrom(double time)
{
    if (!m_hasFile)
        return false;
    // Raised before the player is stopped, so a callback set off by stopping already counts as
    // outdated.
    const quint64 generation = ++m_generation;
    m_engine.stopPlayer();
    // At 44100 frames a second, 1.5 s gives frame 66150. The resume time is then recomputed from
    // the whole frame, so both agree.
    m_startFrame = qint64(std::trunc(clamped(time) * m_sampleRate));
    m_resumeTime = double(m_startFrame) / m_sampleRate;
    const qint64 remaining = m_frames - m_startFrame;
    // Nothing is left at the very end; `play` answers this by resetting to the start.
    if (remaining <= 0)
        return false;
    // The pointer turns null when the player is destroyed, which covers a callback still waiting
    // in the event queue.
    QPointer<MeetingAudioPlayer> self(this);
    m_engine.schedule(m_startFrame, remaining, [self, generation] {
        // May run on the audio thread: only the generation check on the main thread decides.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation] {
                if (self && self->m_generation == generation)
                    self->reset();
            },
            Qt::QueuedConnection);
    });
    return true;
}

// The current position is read before `scheduleFrom` stops the player and moves the start frame,
// so calling this during playback carries on from the same place.
void MeetingAudioPlayer::play(std::optional<double> from)
{
    if (!m_hasFile)
        return;
    if (!scheduleFrom(from.value_or(currentTime()))) {
        reset();
        return;
    }
    if (!m_engine.isRunning()) {
        const auto started = m_engine.start();
        if (!started.value) {
            qCCritical(lcMeetingPlayback, "Audio engine start failed code=%ld", started.failure.code);
            reset();
            return;
        }
    }
    m_engine.play();
    setPlaying(true);
    startCueTracking();
}

void MeetingAudioPlayer::pause()
{
    // Must come first: once the player is stopped and the playing flag cleared, the played frames
    // no longer count towards the position.
    m_resumeTime = currentTime();
    ++m_generation;
    m_engine.stopPlayer();
    m_engine.stop();
    setPlaying(false);
    stopCueTracking();
}

// Goes back to the start and clears the cue, but leaves the file open for another `play`.
void MeetingAudioPlayer::reset()
{
    ++m_generation;
    m_engine.stopPlayer();
    m_engine.stop();
    setPlaying(false);
    m_resumeTime = 0;
    setPlayingCue(std::nullopt);
    stopCueTracking();
}

// During playback a seek is a new schedule. When paused no tracking runs, so the cue has to be
// updated here.
void MeetingAudioPlayer::seek(double to)
{
    const double time = clamped(to);
    if (m_isPlaying) {
        play(time);
        return;
    }
    m_resumeTime = time;
    setPlayingCue(cue(time));
}

double MeetingAudioPlayer::currentTime() const
{
    if (!m_hasFile)
        return 0;
    if (m_isPlaying) {
        // If the engine has no count yet, the resume time is used, which `scheduleFrom` set to the
        // start of this run.
        if (const auto played = m_engine.playedFrames())
            return std::min(double(m_startFrame + *played) / m_sampleRate, m_duration);
    }
    return m_resumeTime;
}

// Needs the cues sorted by start and looks only at the last one begun. With cues at 0–2 and 5–7, a
// time of 2.4 still gives the first through the tail of 0.5, 3 gives none and 5 gives the second.
std::optional<QString> MeetingAudioPlayer::cue(double at) const
{
    const auto after = std::upper_bound(m_cues.begin(), m_cues.end(), at, [](double x, const Cue &c) { return x < c.start; });
    if (after == m_cues.begin())
        return std::nullopt;
    const Cue &last = *(after - 1);
    if (at <= last.end + kCueTail)
        return last.id;
    return std::nullopt;
}

void MeetingAudioPlayer::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void MeetingAudioPlayer::setDuration(double duration)
{
    if (duration == m_duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

void MeetingAudioPlayer::setPlayingCue(const std::optional<QString> &cue)
{
    if (cue == m_playingCue)
        return;
    m_playingCue = cue;
    Q_EMIT playingCueChanged();
}

void MeetingAudioPlayer::startCueTracking()
{
    // Ends an earlier loop first, so repeated `play` calls never leave two running.
    stopCueTracking();
    m_cueTracking.emplace();
    trackCues(m_cueTracking->token());
}

void MeetingAudioPlayer::stopCueTracking()
{
    if (m_cueTracking)
        m_cueTracking->cancel();
    m_cueTracking.reset();
}

QCoro::Task<void> MeetingAudioPlayer::trackCues(CancellationToken token)
{
    // The flag and the clock are copied into the coroutine because after a sleep the player may be
    // gone; the loop tests the flag before it uses any member.
    const auto alive = m_alive;
    Clock *clock = &m_clock;
    while (*alive && !token.isCancelled()) {
        setPlayingCue(cue(currentTime()));
        auto sleeping = clock->sleep(kCueInterval, token);
        co_await sleeping;
    }
}

} // namespace qh

#include "moc_MeetingAudioPlayer.cpp"
