/*
 * Carries one DictationTranscriber from its start to a single stored outcome. The constructor
 * creates and starts it, beginFinishing launches the finish as a detached coroutine, and result
 * awaits the future which that coroutine fills. As the future is kept, asking again yields the
 * same outcome without a second finish. The abort object is shared with the transcriber, so cancel
 * signals both.
 */
#include "speech/DictationTranscriberHandle.h"

#include "speech/SpeechLogging.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace qh {

namespace {

// Takes the transcriber and the promise by value: the coroutine's frame then owns them, and the
// finish can end after the handle is destroyed.
QCoro::Task<void> finishInto(std::shared_ptr<DictationTranscriber> transcriber, int64_t endSample,
                             std::shared_ptr<QPromise<std::shared_ptr<DictationTranscriberHandle::Outcome>>> promise)
{
    auto outcome = co_await transcriber->finish(endSample);
    if (outcome.ok()) {
        const DictationTranscriberReport &report = outcome.value().report;
        qCInfo(lcSpeech, "transcriber_finished finish=%s drafts=%lld draft_used=%d",
               qUtf8Printable(DictationTranscriberReport::finishRawValue(report.finish)),
               static_cast<long long>(report.draftPasses), report.draftUsed ? 1 : 0);
    }
    // The outcome is moved from here, so the log above has to read the report first.
    promise->addResult(std::make_shared<DictationTranscriberHandle::Outcome>(std::move(outcome)));
    promise->finish();
}

} // namespace

DictationTranscriberHandle::DictationTranscriberHandle(DictationTranscriber::Setup setup, DictationASREngine *engine,
                                                       std::shared_ptr<DictationAudioSource> source,
                                                       DictationTranscriber::MakeVAD makeVAD,
                                                       std::optional<QFuture<bool>> modelReady,
                                                       SystemActivity *activity, Clock *clock)
    : m_operationID(setup.operationID)
    , m_abort(std::make_shared<DictationAbort>())
{
    m_transcriber = DictationTranscriber::create(std::move(setup), engine, std::move(source), std::move(makeVAD),
                                                 std::move(modelReady), m_abort, clock);
    if (activity)
        m_activity = activity->begin(activityReason);
    m_transcriber->start();
}

DictationTranscriberHandle::~DictationTranscriberHandle()
{
    // Once finishing has begun, the coroutine is left to end by itself; otherwise the recording's
    // work is stopped here.
    if (!m_result)
        cancel();
}

void DictationTranscriberHandle::beginFinishing(int64_t endSample)
{
    if (m_result)
        return;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    promise->start();
    // Stored before finishInto is called, because a QCoro task runs at once up to its first
    // suspension.
    m_result = promise->future();
    finishInto(m_transcriber, endSample, promise);
}

QCoro::Task<DictationTranscriberHandle::Outcome> DictationTranscriberHandle::result(int64_t endSample)
{
    beginFinishing(endSample);
    QFuture<std::shared_ptr<Outcome>> future = *m_result;
    const std::shared_ptr<Outcome> outcome = co_await future;
    m_activity.reset();
    if (!outcome)
        co_return LocalTranscriptionError::transcriptionAborted();
    co_return Outcome(*outcome); // the future keeps it for a later call
}

void DictationTranscriberHandle::cancel()
{
    m_abort->abort();
    m_transcriber->cancel();
    m_activity.reset();
}

} // namespace qh
