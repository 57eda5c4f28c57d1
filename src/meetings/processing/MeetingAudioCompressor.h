#pragma once

#include "core/Result.h"
#include "meetings/processing/MeetingTrackTimeline.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace qh {

// Turns a meeting's WAV segments into "audio.m4a": stereo AAC (channel 0 microphone, channel 1
// system) on the meeting clock, written to a hidden temporary file, decoded whole as a check and
// only then renamed over the old file, so a meeting never loses the audio it had. Synchronous;
// callers run it off the main thread.
namespace MeetingAudioCompressor {

inline const QString kFileName = QStringLiteral("audio.m4a");
inline constexpr int kSampleRate = 16000;
inline constexpr int kBitRate = 48000;
inline constexpr int64_t kChunkFrames = 960000;

enum class CompressionError { WriterUnavailable, WriteFailed, VerificationFailed, MoveFailed, Stopped };
QString errorCode(CompressionError error);

// The duration of the written file in seconds. `stop`, when raised, ends the work between chunks
// (`Stopped`): the temporary file goes and the old "audio.m4a", if any, stays.
Result<double, CompressionError> compress(const QString &folder, const MeetingTrackTimeline &timeline,
                                          const std::atomic<bool> *stop = nullptr);

// Compresses a meeting while it is recorded, so that its stop leaves the last chunk, the trailer
// and the proof: each whole chunk of the meeting clock is encoded once every track the meeting
// records holds it (and `lagSeconds` past it: a dictation's mask may still zero what came last),
// with the samples the tracks place in it then, and the chunk's digest is kept. At the stop
// finish() keeps what was encoded only when the stop's timeline places the very same samples in
// every encoded chunk (each chunk filled again from the files and its digest compared), so the
// file is the one compress() writes from that timeline, sample for sample; a changed chunk, a
// write that failed meanwhile or a file that does not prove compresses whole. Nothing is renamed
// into place before the whole file decoded. One thread at a time.
class FollowedCompression {
public:
    explicit FollowedCompression(QString folder);
    ~FollowedCompression(); // an unfinished temporary file goes with it
    FollowedCompression(const FollowedCompression &) = delete;
    FollowedCompression &operator=(const FollowedCompression &) = delete;

    // Encodes the whole chunks the tracks hold now: placed by the folder's "capture.json" (the
    // recorder rewrites it at each change) and what the WAV files hold on disk.
    void advance(double lagSeconds);
    void advance(const MeetingCaptureJournal &recording, double lagSeconds);
    int64_t encodedChunks() const;
    // A write failed while following: nothing is kept and finish() compresses whole.
    bool givenUp() const;

    // The stop: `timeline` is the one compress() would be given.
    Result<double, CompressionError> finish(const MeetingTrackTimeline &timeline, const std::atomic<bool> *stop = nullptr);
    // Whether the last finish() kept what was encoded while following (false: it compressed whole).
    bool keptFollowed() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Decodes the whole file; its duration, or none when it does not decode.
std::optional<double> decodedDuration(const QString &path);
// Whether audio that decodes to `decoded` seconds holds `expectedDuration`: never more than 0.1 s
// shorter, and longer only by that and the encoder's trailing padding.
bool holdsDuration(double decoded, double expectedDuration);
// Decodes the whole file; its duration, or none when it does not decode or does not hold the
// expected length.
std::optional<double> verify(const QString &path, double expectedDuration);

// The decoded samples of one channel (tests and benchmarks look for a known sound in it).
std::optional<std::vector<float>> decodeChannel(const QString &path, int channel);

// Removes the hidden temporary files a compression of `folder` writes into. Only while none runs
// there: a run that was killed or crashed, or a follower let go that died, left them.
void removeTemporaryFiles(const QString &folder);

// Removes the raw track files ("*.wav", "*.timing", "vad-*.bin"); never "audio.m4a" or JSON.
void deleteTrackFiles(const QString &folder);
// Removes the track WAVs that hold nothing past their header, or were cut inside it (a recording
// cut before its first frame); a file that may hold a byte of audio stays.
void deleteEmptyTrackFiles(const QString &folder);

} // namespace MeetingAudioCompressor

} // namespace qh
