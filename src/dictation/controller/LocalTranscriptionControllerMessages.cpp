// The stacked-messages route: a dictation for a chat previewed as several messages.
#include "dictation/controller/LocalTranscriptionController.h"

#include <algorithm>

namespace qh {

using namespace dictation;

std::optional<QStringList> LocalTranscriptionController::stackedMessagePlan(const InsertionDecision &decision,
                                                                            const std::optional<DictationTarget> &target) const
{
    if (!target || !m_stackedMessages)
        return std::nullopt;
    StackedMessageFacts facts;
    facts.enabled = m_stackedMessages->enabled();
    facts.isPasteRoute = m_deliveryRoute.kind == DeliveryRoute::Kind::Paste;
    facts.appId = target->application.applicationId;
    facts.pageHost = target->pageHost;
    facts.destinationKind = target->destination.kind;
    facts.isSecureField = target->isSecureField();
    facts.secureInputEnabled = m_services.targets->secureInputEnabled();
    facts.canPostEvents = m_stackedMessages->canPostEvents();
    return m_stackedMessages->plan(decision.textToInsert, facts);
}

bool LocalTranscriptionController::presentStackedMessages(const QStringList &messages, const InsertionDecision &decision,
                                                          const DictationTarget &target)
{
    if (!m_stackedMessages || !claimFinalInsertion(decision))
        return false;
    const StackedMessagePreview preview{QUuid::createUuid(), decision.operationId, messages, target,
                                        m_stackedMessages->appName(target.application.applicationId)};
    trace(decision.operationId, QStringLiteral("insertion"), QStringLiteral("route=stacked_messages messages=%1").arg(messages.size()));
    if (m_stackedMessages->show(preview)) {
        stopFeedbackCountdown();
        setDeliveryState(DeliveryState::idle());
        updateStatusMessage(tr("Check your messages, then send them."));
        return true;
    }
    copyStackedMessageText(decision.textToInsert);
    return true;
}

void LocalTranscriptionController::copyStackedMessageText(const QString &text)
{
    if (m_services.inserter->copyText(text)) {
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedToClipboard),
                     tr("Copied to the clipboard. Press Ctrl+V to paste."));
        return;
    }
    // Nothing reached the clipboard: the card must not say it did. The transcript is in the
    // history, where this message sends the user.
    const QString message = pasteFallbackMessage(InsertionResult::FallbackReason::PasteboardWriteFailed);
    showFeedback(InsertionFeedback::recordingError(message), message);
}

QCoro::Task<void> LocalTranscriptionController::sendStackedMessages(QStringList messages, StackedMessagePreview preview)
{
    if (!m_stackedMessages)
        co_return;
    if (messages.isEmpty()) {
        // Every bubble emptied, then Send: nothing goes out, and the preview the status line asks
        // the user to check has closed.
        refreshReadyStatus();
        co_return;
    }
    if (m_phase != DictationPhase::Idle || m_insertionWorkInProgress) {
        // A dictation is recording or delivering. The preview has already closed itself, so the
        // user's edited messages would be lost: keep them on the clipboard (after a paste under
        // way) and say so.
        copyStackedMessages(messages);
        co_return;
    }
    setInsertionWorkInProgress(true);
    setDeliveryState(DeliveryState::inserting());
    const std::weak_ptr<int> life = m_lifetime; // a teardown without a quit may come while they go out
    auto sending = m_stackedMessages->send(messages, preview.target, preview.operationId);
    const StackedMessages::SendResult result = co_await std::move(sending);
    if (life.expired())
        co_return;
    setInsertionWorkInProgress(false);
    trace(preview.operationId, QStringLiteral("insertion"),
          QStringLiteral("stacked_messages total=%1 sent=%2 stop=%3").arg(result.total).arg(result.sent).arg(result.stop.value_or(QStringLiteral("none"))));
    if (!result.stop && result.sent == result.total) {
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PasteSent), tr("Messages sent."));
        co_return;
    }
    // The messages not sent (the one that stopped included) wait on the clipboard, one per line.
    // The sender has put them there as it stopped; writing them again would hand a clipboard
    // manager a second, identical entry. Only when it could not are they copied here.
    const QStringList unsent = messages.mid(std::clamp<qsizetype>(result.sent, 0, messages.size()));
    if (!unsent.isEmpty() && !result.copied && !m_services.inserter->copyText(unsent.join(QLatin1Char('\n')))) {
        const QString message = pasteFallbackMessage(InsertionResult::FallbackReason::PasteboardWriteFailed);
        showFeedback(InsertionFeedback::recordingError(message), message);
    } else if (result.sent > 0) {
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedRest),
                     tr("Some messages weren’t sent, so they’re copied. Press Ctrl+V to paste."));
    } else {
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedToClipboard),
                     tr("The messages weren’t sent, so they’re copied. Press Ctrl+V to paste."));
    }
}

void LocalTranscriptionController::copyStackedMessages(const QStringList &messages)
{
    // A paste under way (another dictation's) has lent the clipboard to its own text, and its
    // target may still be reading it: writing the messages now would end that loan and paste the
    // messages in its place. They go on the clipboard once the paste has given the clipboard back.
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QString text) -> QCoro::Task<void> {
        constexpr Duration poll = std::chrono::milliseconds(50);
        // A loan ends by itself within seconds; past this the messages are not held back any longer.
        constexpr Duration loanLimit = std::chrono::seconds(10);
        std::optional<Duration> loanSeen;
        while (self->m_insertionWorkInProgress || self->m_services.inserter->holdsClipboard()) {
            if (self->m_insertionWorkInProgress)
                loanSeen.reset();
            else if (!loanSeen)
                loanSeen = self->m_clock.now();
            else if (self->m_clock.now() - *loanSeen >= loanLimit)
                break;
            co_await self->m_clock.sleep(poll);
            if (life.expired())
                co_return;
        }
        self->copyStackedMessageText(text);
    }(this, m_lifetime, messages.join(QLatin1Char(' ')));
}

} // namespace qh
