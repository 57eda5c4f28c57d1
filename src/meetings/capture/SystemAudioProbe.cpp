#include "meetings/capture/SystemAudioProbe.h"

#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "audio/CaptureRing.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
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

void putLE(QByteArray &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A quarter of a second of 880 Hz at half scale, faded in and out so that it does not click:
// 16 kHz mono 16-bit PCM, which both players read.
QByteArray probeToneWAV()
{
    constexpr int rate = 16000;
    constexpr int samples = rate / 4;
    constexpr int fade = rate / 100;
    QByteArray wav;
    wav.append("RIFF");
    putLE(wav, 36 + samples * 2, 4);
    wav.append("WAVEfmt ");
    putLE(wav, 16, 4);
    putLE(wav, 1, 2); // PCM
    putLE(wav, 1, 2); // mono
    putLE(wav, rate, 4);
    putLE(wav, rate * 2, 4);
    putLE(wav, 2, 2);
    putLE(wav, 16, 2);
    wav.append("data");
    putLE(wav, samples * 2, 4);
    for (int i = 0; i < samples; ++i) {
        const double envelope = std::min({1.0, double(i) / fade, double(samples - 1 - i) / fade});
        const double value = 0.5 * envelope * std::sin(2 * std::numbers::pi * 880.0 * i / rate);
        putLE(wav, uint32_t(uint16_t(int16_t(std::lround(value * 32767)))), 2);
    }
    return wav;
}

} // namespace

QString probeChimeFile(const QString &themeSound)
{
    if (QFileInfo(themeSound).isFile())
        return themeSound;
    static const QByteArray wav = probeToneWAV();
    // The cache first; where its disk is full, the session's runtime folder (in memory on most
    // systems): a tone that is not there plays nothing, and the probe would call system audio unheard.
    QString first;
    for (const auto location : {QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (folder.isEmpty())
            continue;
        const QString tone = folder + QStringLiteral("/quillhaven/probe-tone.wav");
        if (first.isEmpty())
            first = tone;
        QFile existing(tone);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wav)
            return tone;
        const Status written = writeFileAtomically(wav, tone);
        if (written)
            return tone;
        qCWarning(lcSystemAudioPermission).noquote() << LogEvent("Probe tone not written").add("error", written.error().detail);
    }
    return first;
}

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
