// Words learned from the user's corrections of a pasted text: the card and its undo.
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

// Connects the learner to the controller's cards in both directions. The learner asks through
// canShowNotice and reports through onLearned, both guarded by the lifetime token because they may
// be called after the controller has gone. In the other direction, watchPasteForCorrections passes
// it each pasted text's receipt, and undoLearnedWord takes a word back by its event id.
void LocalTranscriptionController::connectCorrectionLearning(CorrectionLearning *learning)
{
    m_correctionLearning = learning;
    if (!learning)
        return;
    std::weak_ptr<int> life = m_lifetime;
    learning->canShowNotice = [this, life] { return !life.expired() && canShowFollowUpCard(); };
    learning->onLearned = [this, life](const LearningEvent &event) {
        if (!life.expired())
            showLearnedWord(event);
    };
}

void LocalTranscriptionController::watchPasteForCorrections(const QUuid &operationId, const CorrectionContext &context)
{
    // A receipt belonging to another operation is left for its own call.
    if (!m_pendingPasteReceipt || m_pendingPasteReceipt->first != operationId)
        return;
    // The pair's second part is itself optional: empty means the paste happened but gave nothing
    // to watch. The receipt is taken out even when no learner is connected.
    const std::optional<PasteReceipt> receipt = std::exchange(m_pendingPasteReceipt, std::nullopt)->second;
    if (!m_correctionLearning)
        return;
    // A new paste ends the watch of the previous one even when this one cannot be watched.
    if (receipt)
        m_correctionLearning->watch(*receipt, context, operationId);
    else
        m_correctionLearning->cancelWatch();
}

void LocalTranscriptionController::showLearnedWord(const LearningEvent &event)
{
    InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::LearnedWord);
    card.term = event.term;
    // The id lets undoLearnedWord tell this card from a later one.
    card.eventId = event.id;
    showFeedback(card, tr("Added “%1” to the Dictionary.").arg(event.term));
}

void LocalTranscriptionController::undoLearnedWord(const QUuid &eventId)
{
    if (m_correctionLearning)
        m_correctionLearning->undo(eventId);
    // The word is undone in any case, but the status and the closing apply only while the card on
    // display belongs to this event; otherwise a newer card would be closed.
    if (m_deliveryState.feedback && m_deliveryState.feedback->kind == InsertionFeedback::Kind::LearnedWord
        && m_deliveryState.feedback->eventId == eventId) {
        updateStatusMessage(tr("Removed from the Dictionary."));
        finishFeedback(600ms);
    }
}

} // namespace qh
