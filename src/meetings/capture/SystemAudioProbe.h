#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meetings/capture/CaptureTypes.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

struct SystemAudioProbeSettings {
    double timeout = 30;
    double firstChimeDelay = 0.3;
    double chimeInterval = 3;
    double rebuildInterval = 5;
    double pollInterval = 0.1;
};

enum class SystemAudioProbeResult { Heard, Silent, Unavailable };

// Whether system audio can really be heard: starts the system source on a ring of its own, plays
// a test sound through another process and watches for a non-zero sample, rebuilding the source
// now and then, until the timeout. Cancellation ends it as silent. The source is stopped on
// every way out.
//
// Threads: one coroutine on a thread with an event loop; the source's start and stop block briefly.
QCoro::Task<SystemAudioProbeResult> probeSystemAudio(SystemAudioProbeSettings settings,
                                                    std::shared_ptr<MeetingAudioSource> source,
                                                    std::function<void()> playChime, CancellationToken token = {},
                                                    Clock &clock = SystemClock::monotonic());

// The test sound: a short theme sound played at 40 % volume by the first sound-server player
// installed (paplay, else pw-play), its output discarded, without waiting for it. Launch errors
// are ignored.
void playProbeChime(const QString &path);
// The freedesktop theme's "audio-volume-change" in the first data folder that has it
// (XDG_DATA_HOME, then XDG_DATA_DIRS), else its usual place under /usr/share.
QString probeChimePath();
// The sound the probe plays: `themeSound` when it is there, else a short tone of our own in the
// user's cache folder (written when missing). A desktop without the freedesktop sound theme would
// otherwise play nothing, and the probe would call working system audio unheard.
QString probeChimeFile(const QString &themeSound = probeChimePath());

} // namespace qh
