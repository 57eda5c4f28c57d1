// Instant dictation: stream while the user speaks, then use the server's text when it arrives in
// time, or fall back to the local transcription.
#include "dictation/controller/LocalTranscriptionController.h"

#include <algorithm>

namespace qh {

using namespace dictation;

namespace {
QString decisionSkipReason(LiveDictation::Decision decision)
{
    switch (decision) {
    case LiveDictation::Decision::Offline: return QStringLiteral("offline");
    case LiveDictation::Decision::CircuitOpen: return QStringLiteral("circuit_open");
    case LiveDictation::Decision::SecureInput: return QStringLiteral("secure_input");
    case LiveDictation::Decision::Meeting: return QStringLiteral("meeting");
    default: return {};
    }
}
} // namespace

Duration LocalTranscriptionController::liveOutcomeDeadline(double audioSeconds)
{
    const qint64 perAudio = qint64(std::max(audioSeconds, 0.0) * 15.0);
    return std::chrono::milliseconds(std::min<qint64>(2500 + perAudio, 4000));
}

void LocalTranscriptionController::cancelLiveDictation()
{
    if (m_liveHandle && !m_liveHandle->isCancelled())
        m_liveHandle->cancel();
    m_liveHandle.reset();
}

std::shared_ptr<void> LocalTranscriptionController::startInstantDictation(const QUuid &operationId,
                                                                          const std::optional<TargetApplication> &application)
{
    cancelLiveDictation();
    if (!m_liveDictation || m_deliveryRoute.kind == DeliveryRoute::Kind::Practice)
        return {};
    const std::optional<QString> appId = m_deliveryRoute.kind == DeliveryRoute::Kind::Scratchpad
        ? std::optional<QString>(QStringLiteral("org.quillhaven.Quillhaven"))
        : (application ? application->appId : std::nullopt);
    const LiveDictation::Decision decision = m_liveDictation->decide(true, appId);
    if (decision != LiveDictation::Decision::Start) {
        const QString reason = decisionSkipReason(decision);
        if (!reason.isEmpty())
            trace(operationId, QStringLiteral("instant"), QStringLiteral("skipped reason=") + reason);
        return {};
    }
    m_liveHandle = m_liveDictation->begin(operationId);
    if (!m_liveHandle)
        return {};
    trace(operationId, QStringLiteral("instant"), QStringLiteral("started"));
    return m_liveHandle->tap();
}

QCoro::Task<LocalTranscriptionController::LiveResolution>
LocalTranscriptionController::resolveInstant(RecordingArtifact artifact, QUuid operationId)
{
    using K = LiveResolution::Kind;
    const std::shared_ptr<LiveHandle> handle = m_liveHandle;
    if (!handle || handle->operationId() != operationId)
        co_return LiveResolution{};
    m_liveHandle.reset();
    const double duration = artifact.duration;
    auto cancelHandle = [&] {
        if (!handle->isCancelled())
            handle->cancel();
    };
    if (duration < 0.4 || handle->isCancelled() || !handle->session()) {
        cancelHandle();
        trace(operationId, QStringLiteral("instant"),
              duration < 0.4 ? QStringLiteral("fallback reason=short") : QStringLiteral("fallback reason=not_ready"));
        co_return LiveResolution{};
    }
    LiveSession *session = handle->session();
    auto fail = [&](const LiveFailure &failure) {
        cancelHandle();
        m_liveDictation->record(LiveOutcome{LiveOutcome::Kind::Failed, std::nullopt, failure});
        trace(operationId, QStringLiteral("instant"), QStringLiteral("fallback reason=") + failure.code);
        return LiveResolution{};
    };

    std::optional<DictationTarget> release;
    if (const std::optional<TargetTask> task = m_deliveryTargetTask)
        release = co_await *task;
    if (release && (release->isSecureTextField || release->contextGate == ContextGate::SecureField
                    || release->contextGate == ContextGate::PasswordLike))
        co_return fail(LiveFailure::privateTarget());

    auto checking = session->health();
    const LiveHealth health = co_await std::move(checking);
    if (health.failure)
        co_return fail(*health.failure);
    if (health.lagMilliseconds > 6000)
        co_return fail(LiveFailure::lagging());

    auto waiting = session->awaitOutcome(liveOutcomeDeadline(duration));
    const LiveOutcome outcome = co_await std::move(waiting);
    m_liveDictation->record(outcome);
    if (outcome.kind != LiveOutcome::Kind::Result || !outcome.result)
        co_return LiveResolution{};
    const LiveResult &result = *outcome.result;
    if (result.status == QLatin1String("formatted") && !result.text.trimmed().isEmpty())
        co_return LiveResolution{K::Formatted, result, handle->sentNearbyText()};
    if (!result.raw.trimmed().isEmpty())
        co_return LiveResolution{K::Raw, result, false};
    co_return LiveResolution{K::NoSpeech, std::nullopt, false};
}

} // namespace qh
