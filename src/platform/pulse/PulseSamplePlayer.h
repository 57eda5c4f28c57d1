#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>

namespace qh {

class PulseConnection;

// A WAV file held in memory, as far as playing it needs: the sample format of its "fmt " chunk
// and where its "data" chunk lies. Linear PCM of 8, 16, 24 or 32 bits and 32-bit float (also in
// the extensible form), any rate, 1 to 32 channels. A data chunk that claims more than the bytes
// hold (a file still being written) is cut to the whole frames that are there.
struct WavSample {
    enum class Encoding { U8, S16LE, S24LE, S32LE, Float32LE };
    Encoding encoding = Encoding::S16LE;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0; // whole frames only

    int bytesPerFrame() const;
    double seconds() const;
    bool operator==(const WavSample &) const = default;

    static std::optional<WavSample> parse(const QByteArray &bytes);
};

// Plays one WAV held in memory on the default sink (the audio-quality card's sample); a new
// play() ends the one before. The bytes are copied and fed by the stream's write callback on the
// PulseAudio thread, which touches only the playback's own state; once they have played out the
// stream drains and disconnects itself. play() and stop() wait briefly for the server; main thread.
class PulseSamplePlayer {
public:
    explicit PulseSamplePlayer(std::shared_ptr<PulseConnection> connection);
    ~PulseSamplePlayer();
    Q_DISABLE_COPY_MOVE(PulseSamplePlayer)

    // Starts playing and returns the length in seconds. Codes "sample_unreadable" (no WAV this
    // plays, or no audio in it) and "sample_playback_failed" (the server refused the stream).
    Result<double> play(const QByteArray &wav);
    // Ends the playback at once; nothing when none runs.
    void stop();
    // Whether a playback is still on the server (until it has played out or was stopped).
    bool isPlaying() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
