#pragma once

#include "meetings/transcript/MeetingPlaybackEngine.h"

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingAudioDecoder;
class MeetingAudioOutput;

// The meeting player's engine: decodes the file (MeetingAudioDecoder), changes the speed with the
// pitch kept (MeetingTempoFilter) and plays one channel on a MeetingAudioOutput. A played stretch
// gets a thread of its own that decodes ahead of the output by the stream's small buffer, and a
// stream of its own, so what was heard counts from the stretch's first frame. Main thread, except
// that completions run on the stretch's thread when it played out.
class MeetingFilePlaybackEngine final : public MeetingPlaybackEngine {
public:
    // Where the output's frames came from in the file: speed changes start new pieces, each
    // mapping output frames to file frames at its rate.
    class Timeline {
    public:
        explicit Timeline(double rate = 1.0) : m_pieces{{0, 0.0, rate}} {}
        // From output frame `at` on, one output frame stands for `rate` file frames.
        void changeRate(qint64 at, double rate);
        // File frames (from the stretch's start) behind `output` output frames.
        double fileFrames(qint64 output) const;

    private:
        struct Piece {
            qint64 output;
            double file;
            double rate;
        };
        std::vector<Piece> m_pieces;
    };

    explicit MeetingFilePlaybackEngine(std::shared_ptr<MeetingAudioOutput> output);
    ~MeetingFilePlaybackEngine() override;
    Q_DISABLE_COPY_MOVE(MeetingFilePlaybackEngine)

    Outcome<Opened> open(const QString &path) override;
    void close() override;
    void schedule(qint64 startFrame, qint64 frames, std::function<void()> completion) override;
    void play() override;
    void stopPlayer() override;
    bool isRunning() const override;
    Outcome<bool> start() override;
    void stop() override;
    std::optional<qint64> playedFrames() const override;
    void setRate(float rate) override;

private:
    struct Run;
    struct Stretch {
        qint64 start = 0;
        qint64 frames = 0;
        std::function<void()> completion;
    };
    static void produce(Run *run, MeetingAudioDecoder *decoder);

    std::shared_ptr<MeetingAudioOutput> m_output;
    std::unique_ptr<MeetingAudioDecoder> m_decoder;
    bool m_running = false;
    float m_rate = 1.0f;
    std::optional<Stretch> m_scheduled;
    std::unique_ptr<Run> m_run;
};

} // namespace qh
