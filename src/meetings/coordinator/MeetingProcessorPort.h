#pragma once

#include <QList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh {

class MeetingTranscriptionQueue;

// What the coordinator needs of meeting processing: the hand-over of finished recordings, their
// withdrawal, and the hold while the user dictates. Main thread.
class MeetingProcessorPort {
public:
    virtual ~MeetingProcessorPort() = default;
    // Takes a finished meeting with its live queue (none: it transcribes the stored segments).
    virtual void enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue) = 0;
    virtual QCoro::Task<void> cancel(QUuid id) = 0;
    virtual QCoro::Task<void> cancelAll() = 0;
    virtual void setPausedForDictation(bool paused) = 0;
    // The queue processing itself runs, if any.
    virtual std::shared_ptr<MeetingTranscriptionQueue> recoveryQueue() const { return {}; }
};

// Processing that does not run in this process yet: a handed-over meeting stays as its capture
// left it (its index entry still says it was recorded), and the next launch's recovery hands it
// over again. Keeps the identifiers it was given, for the log and for tests.
class DeferredMeetingProcessor final : public MeetingProcessorPort {
public:
    void enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue) override;
    QCoro::Task<void> cancel(QUuid id) override;
    QCoro::Task<void> cancelAll() override;
    void setPausedForDictation(bool paused) override { m_paused = paused; }

    const QList<QUuid> &handedOver() const { return m_handedOver; }
    bool isPausedForDictation() const { return m_paused; }

private:
    QList<QUuid> m_handedOver;
    bool m_paused = false;
};

} // namespace qh
