// Instant dictation: stream while the user speaks, then use the server's text when it arrives in
// time, or fall back to the local transcription.
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh {

using namespace dictation;

namespace {
// This application's id: the scratchpad route asks the service with it, and a target that
// carries it is never heard.
const QString kThisApplicationId = QStringLiteral("org.quillhaven.Quillhaven");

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

// The fields of a release target that can make it private: a password field, or a gate that
// refused the field as one.
std::optional<LivePrivacyVerdict::ReleaseTarget> releaseTargetFacts(const std::optional<DictationTarget> &target)
{
    if (!target)
        return std::nullopt;
    LivePrivacyVerdict::ReleaseTarget facts;
    if (target->field) {
        facts.field = LiveFocusedField{};
        if (target->isSecureField())
            facts.field->subrole = AXRole::SecureTextField;
    }
    // A target whose text was never read has no gate decision: nothing was refused.
    using Gate = ContextPrivacyGate::Decision;
    switch (target->contextGate.value_or(Gate::Allowed)) {
    case Gate::Allowed: facts.gate = LivePrivacyVerdict::GateDecision::Allowed; break;
    case Gate::SecureField: facts.gate = LivePrivacyVerdict::GateDecision::SecureField; break;
    case Gate::PasswordLike: facts.gate = LivePrivacyVerdict::GateDecision::PasswordLike; break;
    default: facts.gate = LivePrivacyVerdict::GateDecision::Refused; break;
    }
    return facts;
}

} // namespace

Duration LocalTranscriptionController::liveOutcomeDeadline(double audioSeconds)
{
    return LivePrivacyVerdict::hardDeadline(audioSeconds);
}

void LocalTranscriptionController::resolveInstantPrivacy(const QUuid &operationId,
                                                         const std::optional<TargetApplication> &application,
                                                         bool accessibilityTrusted, const std::optional<LiveFocusedField> &field)
{
    const std::shared_ptr<LiveHandle> handle = m_liveHandle;
    if (!handle || handle->operationId() != operationId)
        return;
    LivePrivacyVerdict::Facts facts;
    facts.accessibilityTrusted = accessibilityTrusted;
    if (application) {
        facts.bundleIdentifier = application->applicationId;
        facts.program = application->program;
        facts.isQuillhaven = application->isOwnApplication() || application->applicationId == kThisApplicationId;
    }
    facts.field = field;
    facts.excludedBundleIdentifiers = m_services.targets->excludedApplicationIds();
    facts.secureEventInput = m_services.targets->secureInputEnabled();
    const bool allowed = LivePrivacyVerdict::evaluate(facts);
    trace(operationId, QStringLiteral("instant"), allowed ? QStringLiteral("privacy=cleared") : QStringLiteral("privacy=denied"));
    handle->resolvePrivacy(allowed);
}

QCoro::Task<DictationTarget> LocalTranscriptionController::captureWithInstantVerdict(TargetApplication application,
                                                                                      QUuid operationId)
{
    // The verdict goes out as soon as the capture knows the field, so the stream need not wait
    // for the text around the caret; exactly once, and a refusal when the capture never said.
    const std::weak_ptr<int> life = m_lifetime;
    const auto judged = std::make_shared<bool>(false);
    TargetCapture::FieldHandler onField = [this, life, judged, operationId,
                                           application](bool accessibilityTrusted, const std::optional<LiveFocusedField> &field) {
        if (life.expired() || *judged)
            return;
        *judged = true;
        resolveInstantPrivacy(operationId, application, accessibilityTrusted, field);
    };
    auto capturing = m_services.targets->capture(application, true, std::move(onField));
    DictationTarget target = co_await std::move(capturing);
    if (life.expired())
        co_return target;
    if (!*judged) {
        *judged = true;
        resolveInstantPrivacy(operationId, application, false, std::nullopt);
    }
    // A refused stream is cancelled and never sees the text around the caret. The text the
    // target may share goes also when its shape says nothing: the shape is left out then, the
    // text is not.
    if (const auto handle = m_liveHandle; handle && handle->operationId() == operationId && !handle->isCancelled())
        handle->updateContext(target.sharesContextWithAI ? target.context : std::nullopt, enhancementDestination(target));
    co_return target;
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
        ? std::optional<QString>(kThisApplicationId)
        : (application ? application->applicationId : std::nullopt);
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
    // A run's stage: should the controller go while it waits, it ends at once and the run after it.
    const std::weak_ptr<int> life = m_lifetime;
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
        m_liveDictation->record(LiveOutcome::ofFailure(failure));
        trace(operationId, QStringLiteral("instant"), QStringLiteral("fallback reason=") + failure.code());
        return LiveResolution{};
    };

    std::optional<DictationTarget> release;
    if (const std::optional<TargetTask> task = m_deliveryTargetTask)
        release = co_await *task;
    if (life.expired())
        co_return LiveResolution{};
    if (LivePrivacyVerdict::isPrivateReleaseTarget(releaseTargetFacts(release)))
        co_return fail(LiveFailure::of(LiveFailure::Kind::PrivateTarget));

    auto checking = session->health();
    const LiveHealth health = co_await std::move(checking);
    if (life.expired())
        co_return LiveResolution{};
    if (health.failure)
        co_return fail(*health.failure);
    if (health.lagMilliseconds > 6000)
        co_return fail(LiveFailure::of(LiveFailure::Kind::Lagging));

    auto waiting = session->awaitOutcome(liveOutcomeDeadline(duration));
    const LiveOutcome outcome = co_await std::move(waiting);
    if (life.expired())
        co_return LiveResolution{};
    m_liveDictation->record(outcome);
    if (outcome.kind != LiveOutcome::Kind::Result)
        co_return LiveResolution{};
    const LiveResult &result = outcome.result;
    if (result.status == QLatin1String("formatted") && !result.text.trimmed().isEmpty())
        co_return LiveResolution{K::Formatted, result, handle->sentNearbyText()};
    if (!result.raw.trimmed().isEmpty())
        co_return LiveResolution{K::Raw, result, false};
    co_return LiveResolution{K::NoSpeech, std::nullopt, false};
}

} // namespace qh
