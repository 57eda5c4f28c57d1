// The notices under the recording pill and the processing pill.
#include "dictation/controller/LocalTranscriptionController.h"

#include <cmath>

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

// Stores the notice the recording pill shows and signals the change. An equal value returns early,
// so refreshRecordingNotice can run as often as it likes without the pill being told again about a
// notice it already has.
void LocalTranscriptionController::setRecordingNotice(std::optional<RecordingNotice> notice)
{
    if (notice == m_recordingNotice)
        return;
    m_recordingNotice = std::move(notice);
    Q_EMIT recordingNoticeChanged();
}

// The processing pill's counterpart, with the same guard. It writes only what is shown; the slow
// notice waiting behind a busy one is kept apart in m_slowProcessingNotice.
void LocalTranscriptionController::setProcessingNotice(std::optional<RecordingNotice> notice)
{
    if (notice == m_processingNotice)
        return;
    m_processingNotice = std::move(notice);
    Q_EMIT processingNoticeChanged();
}

// Works out the recording notice afresh from three sources in order: no notice outside the
// Recording phase, then a signal issue from the recorder, then the start notice. An issue only
// covers the start notice, which stays in m_startRecordingNotice and returns at the next refresh
// after the issue ends, if its time has not run out.
void LocalTranscriptionController::refreshRecordingNotice()
{
    if (m_phase != DictationPhase::Recording) {
        setRecordingNotice(std::nullopt);
        return;
    }
    if (const auto issue = m_services.recorder->signalIssue()) {
        const quint32 selected = m_services.inputDevices->selectedDeviceId().value_or(0);
        RecordingNotice notice;
        notice.kind = *issue == SignalIssue::NoAudio ? RecordingNotice::Kind::NoAudio : RecordingNotice::Kind::InputMuted;
        notice.device = m_services.inputDevices->deviceName(selected).value_or(tr("the microphone"));
        setRecordingNotice(notice);
        return;
    }
    setRecordingNotice(m_startRecordingNotice);
}

// Puts up a start notice if this operation is still recording and no other notice is visible;
// false means nothing was changed. It shares m_recordingNoticeCancel with the microphone check, so
// a check still under way is cancelled and cannot replace this notice later.
bool LocalTranscriptionController::showStartNotice(const RecordingNotice &notice, const QUuid &operationId)
{
    if (!isCurrentOperation(operationId) || m_phase != DictationPhase::Recording || m_recordingNotice)
        return false;
    if (m_recordingNoticeCancel)
        m_recordingNoticeCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_recordingNoticeCancel = source;
    m_startRecordingNotice = notice;
    refreshRecordingNotice();
    const Duration shownFor = notice.kind == RecordingNotice::Kind::UsingMicrophone ? Duration(3s)
        : notice.kind == RecordingNotice::Kind::LockHint                            ? Duration(5s)
                                                                                    : Duration(6s);
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, RecordingNotice notice, Duration shownFor,
       CancellationToken token) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(shownFor, token);
        // The token and the lifetime are tested before self is touched. The comparison by value
        // keeps this timer from removing a different notice that has taken the slot.
        if (token.isCancelled() || life.expired() || self->m_startRecordingNotice != notice)
            co_return;
        self->m_startRecordingNotice.reset();
        self->refreshRecordingNotice();
    }(this, m_lifetime, notice, shownFor, source->token());
    return true;
}

// Takes down the lock hint ahead of its time and leaves a start notice of another kind, with its
// timer, alone.
void LocalTranscriptionController::dismissLockHint()
{
    if (!m_startRecordingNotice || m_startRecordingNotice->kind != RecordingNotice::Kind::LockHint)
        return;
    if (m_recordingNoticeCancel)
        m_recordingNoticeCancel->cancel();
    m_recordingNoticeCancel.reset();
    m_startRecordingNotice.reset();
    refreshRecordingNotice();
}

void LocalTranscriptionController::clearRecordingNotices()
{
    if (m_recordingNoticeCancel)
        m_recordingNoticeCancel->cancel();
    m_recordingNoticeCancel.reset();
    m_startRecordingNotice.reset();
    // Set directly and not through refreshRecordingNotice: beginTranscribingPhase calls this while
    // the phase is still Recording, where a refresh would bring a signal issue straight back.
    setRecordingNotice(std::nullopt);
}

void LocalTranscriptionController::scheduleSlowProcessingNotice(const QUuid &operationId, double audioDuration)
{
    clearProcessingNotices();
    const std::optional<QUuid> recordingId = m_currentRecordingId;
    auto source = std::make_shared<CancellationSource>();
    m_slowNoticeCancel = source;
    // 4 s plus 1.5 s per minute of audio.
    const auto delay = std::chrono::milliseconds(qint64(std::round((std::max(audioDuration, 0.0) * 1.5 / 60.0 + 4.0) * 1000.0)));
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QUuid op, std::optional<QUuid> recordingId,
       Duration delay, CancellationToken token) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(delay, token);
        // Asked after the sleep and again after the journal read, since the dictation can end
        // during either wait.
        auto stillDue = [&] { return !life.expired() && !token.isCancelled() && self->isCurrentOperation(op) && self->isProcessing(); };
        if (!stillDue())
            co_return;
        bool saved = false;
        if (recordingId) {
            const auto journal = co_await self->m_services.journals->journal(*recordingId);
            saved = journal && journal->privacy == RecordingPrivacy::Recoverable;
        }
        if (!stillDue())
            co_return;
        self->trace(op, QStringLiteral("processing_notice"), saved ? QStringLiteral("slow saved=true") : QStringLiteral("slow saved=false"));
        RecordingNotice notice;
        notice.kind = RecordingNotice::Kind::SlowProcessing;
        notice.audioSaved = saved;
        // Stored even while the busy notice is up, so that notice can hand over to it when its
        // four seconds end.
        self->m_slowProcessingNotice = notice;
        if (!self->m_processingNotice || self->m_processingNotice->kind != RecordingNotice::Kind::StillBusy)
            self->setProcessingNotice(notice);
    }(this, m_lifetime, operationId, recordingId, delay, source->token());
}

// Answers a request made while a dictation is being processed, but not once its insertion is under
// way. A repeat cancels the earlier timer, so the four seconds count from the latest request.
void LocalTranscriptionController::showStillBusyNotice()
{
    if (!isProcessing() || m_insertionWorkInProgress || !m_currentOperationId)
        return;
    trace(*m_currentOperationId, QStringLiteral("processing_notice"), QStringLiteral("still_busy"));
    RecordingNotice busy;
    busy.kind = RecordingNotice::Kind::StillBusy;
    setProcessingNotice(busy);
    if (m_busyNoticeCancel)
        m_busyNoticeCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_busyNoticeCancel = source;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, CancellationToken token) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(4s, token);
        if (life.expired() || token.isCancelled())
            co_return;
        // Falls back to the slow notice if one has come due, and otherwise to no notice, as the
        // optional is then empty.
        if (self->m_processingNotice && self->m_processingNotice->kind == RecordingNotice::Kind::StillBusy)
            self->setProcessingNotice(self->m_slowProcessingNotice);
    }(this, m_lifetime, source->token());
}

void LocalTranscriptionController::clearProcessingNotices()
{
    // Loops over pointers to the members, so that the reset empties the members themselves and not
    // copies of them.
    for (auto *source : {&m_slowNoticeCancel, &m_busyNoticeCancel}) {
        if (*source)
            (*source)->cancel();
        source->reset();
    }
    m_slowProcessingNotice.reset();
    setProcessingNotice(std::nullopt);
}

} // namespace qh
