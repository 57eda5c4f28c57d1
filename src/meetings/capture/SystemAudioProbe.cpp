#include "meetings/capture/SystemAudioProbe.h"

#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "meetings/capture/CaptureRing.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <optional>

namespace qh {

namespace {

Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::max(s, 0.0)));
}

double secondsBetween(Duration later, Duration earlier)
{
    return std::chrono::duration<double>(later - earlier).count();
}

} // namespace

QString probeChimePath()
{
    // Where the desktop keeps its data (the user's folder first), as the dictation cues are
    // found: not every system has its sound theme under /usr/share, and a sound that is not
    // there plays nothing, so the probe would wait out its time and call system audio unheard.
    const QString relative = QStringLiteral("sounds/freedesktop/stereo/audio-volume-change.oga");
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    return found.isEmpty() ? QStringLiteral("/usr/share/") + relative : found;
}

void playProbeChime(const QString &path)
{
    // PulseAudio's player first, then PipeWire's own: Debian's PipeWire desktops (pipewire-pulse)
    // do not install paplay, and the probe would wait out its time in silence. Both at 40 %.
    struct Player {
        const char *program;
        const char *volume;
    };
    static constexpr Player players[] = {{"paplay", "--volume=26214"}, {"pw-play", "--volume=0.4"}};
    for (const Player &player : players) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(player.program));
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProgram(program);
        process.setArguments({QLatin1String(player.volume), path});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (process.startDetached())
            return;
    }
}

QCoro::Task<SystemAudioProbeResult> probeSystemAudio(SystemAudioProbeSettings settings, std::shared_ptr<MeetingAudioSource> source,
                                                    std::function<void()> playChime, CancellationToken token, Clock &clock)
{
    CaptureRing ring;
    std::vector<float> buffer;
    const Duration start = clock.now();
    std::optional<Duration> lastChime;
    Duration lastRebuild = start;

    if (Status started = source->start(ring); !started) {
        qCCritical(lcSystemAudioPermission).noquote() << LogEvent("Probe tap unavailable").add("error", started.error().message);
        co_return SystemAudioProbeResult::Unavailable;
    }
    const auto finish = [&](SystemAudioProbeResult result) {
        source->stop();
        return result;
    };
    if (secondsBetween(clock.now(), start) >= settings.timeout)
        co_return finish(SystemAudioProbeResult::Silent);
    (void)co_await clock.sleep(seconds(settings.pollInterval), token);

    while (true) {
        if (token.isCancelled())
            co_return finish(SystemAudioProbeResult::Silent);
        (void)ring.read(buffer);
        for (const float s : buffer) {
            if (s != 0.0f) { // NaN counts as sound
                qCInfo(lcSystemAudioPermission).noquote()
                    << LogEvent("System audio confirmed").add("seconds", QString::number(secondsBetween(clock.now(), start), 'f', 1));
                co_return finish(SystemAudioProbeResult::Heard);
            }
        }
        const Duration now = clock.now();
        if ((!lastChime && secondsBetween(now, start) >= settings.firstChimeDelay)
            || (lastChime && secondsBetween(now, *lastChime) >= settings.chimeInterval)) {
            lastChime = now;
            if (playChime)
                playChime();
        }
        if (secondsBetween(now, lastRebuild) >= settings.rebuildInterval) {
            lastRebuild = now;
            source->stop();
            ring.discardAll();
            (void)source->start(ring); // a failure waits for the next rebuild
        }
        if (secondsBetween(clock.now(), start) >= settings.timeout)
            co_return finish(SystemAudioProbeResult::Silent);
        (void)co_await clock.sleep(seconds(settings.pollInterval), token);
    }
}

} // namespace qh
