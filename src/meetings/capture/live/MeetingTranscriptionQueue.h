#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/capture/AsyncStream.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace qh {

// Transcribes a meeting's speech segments while the call runs: one job at a time with one
// engine (made at the first attempt, kept for the queue's life), reading each segment from its
// growing WAV file once enough of it is on disk, filtering the result and appending every change
// of a job's record to "segments.ndjson". At most two attempts per job, also across restarts; an
// interrupted attempt (pause, close) does not count. A fresh queue resumes from the file.
//
// Threads: an actor on the thread that made it (which needs an event loop): every operation is
// called there; work suspends at the engine, the audio waits and the sleeps, so other operations
// run in between. The worker keeps the queue's state alive until it has ended.
class MeetingTranscriptionQueue {
public:
    using MakeEngine = std::function<QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>>()>;
    enum class Priority { Utility, UserInitiated };

    MeetingTranscriptionQueue(QString folder, MakeEngine makeEngine, QStringList candidates, Clock &clock = SystemClock::monotonic());
    ~MeetingTranscriptionQueue();
    Q_DISABLE_COPY_MOVE(MeetingTranscriptionQueue)

    QCoro::Task<void> restore(bool retryingFailed);
    // Enqueues every job of the stream as it arrives; returns when the stream ends.
    QCoro::Task<void> consume(std::shared_ptr<AsyncStream<MeetingSegmentJob>> stream);
    // Returns when nothing runs and the queue is closed, or its input ended and no job waits.
    QCoro::Task<void> drain();
    // Interrupts the running attempt, waits for the worker and closes the file.
    QCoro::Task<void> close();

    void enqueue(const MeetingSegmentJob &job);
    void setPaused(bool paused);
    void setPriority(Priority priority);
    void finishInput();
    // Called with every record as the queue takes it (queued, attempted, transcribed, dropped,
    // failed), on the queue's thread, before it is written to the file.
    void setRecordSaved(std::function<void(const MeetingSegmentRecord &)> saved);

    std::vector<MeetingSegmentRecord> orderedRecords() const;
    int64_t transcribedWords() const;
    bool isPaused() const;

    // How long a job waits for its audio (waits × interval); tests shorten it.
    void setSampleWait(int waits, Duration interval);

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace qh
