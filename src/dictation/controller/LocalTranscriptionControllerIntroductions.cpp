// Introduction cards after a long dictation: the meetings feature, dictation milestones and
// instant dictation, each shown once and at most one feature card every three hours.
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh {

using namespace dictation;

namespace {
// Offers at most one card per finished dictation, in a fixed order: meetings suggestion,
// milestone, then instant dictation. offerFeatureCards consumes the waiting target and stops at
// the first offer that returns true. Each offer checks its own conditions and passes
// showFeedbackAfterPaste a callback that records the card in m_announcements, so the shown counts
// and the gap between cards rest on what that callback wrote.
const QString kMeetingsCard = QStringLiteral("card.longDictationMeetings");
const QString kInstantCard = QStringLiteral("card.instantIntroduction");

// An unknown target counts as no password field, so it does not hold a card back.
bool isPasswordField(const std::optional<DictationTarget> &target)
{
    return target && target->isSecureField();
}
} // namespace

// Uses m_announcements unchecked, so callers must test it first, as both offers do. With no
// earlier card the gap has passed; after one at 10:00 it passes from exactly 13:00 (10800
// seconds).
bool LocalTranscriptionController::featureCardGapPassed() const
{
    const auto last = m_announcements->lastFeatureCardAt();
    return !last || last->secsTo(m_announcements->now()) >= 10800;
}

void LocalTranscriptionController::offerFeatureCards()
{
    // Two optionals are nested: the outer one says an offer is waiting, the inner one whether its
    // target is known. The exchange empties the outer one, so a second call offers nothing.
    if (const auto target = std::exchange(m_featureCardsTarget, std::nullopt)) {
        if (!offerMeetingsSuggestionOrMilestone(*target))
            offerInstantIntroduction(*target);
    }
}

bool LocalTranscriptionController::offerMeetingsSuggestionOrMilestone(const std::optional<DictationTarget> &target)
{
    if (!m_announcements || isPasswordField(target) || isMeetingBusy())
        return false;
    Announcements *announcements = m_announcements;
    // Needs a dictation of at least seven minutes (420 seconds) from someone without recorded
    // meetings. If any condition fails, control falls through to the milestone.
    if (m_transcriptResult && m_transcriptResult->audioDuration >= 420 && !hasRecordedMeetings()
        && !announcements->wasActedOn(kMeetingsCard) && announcements->shownCount(kMeetingsCard) < 1 && featureCardGapPassed()) {
        // The callback captures the announcements pointer rather than this, so it does not touch
        // the controller when it runs.
        showFeedbackAfterPaste(InsertionFeedback::of(InsertionFeedback::Kind::MeetingsSuggestion),
                               [announcements] { announcements->recordShown(kMeetingsCard); });
        return true;
    }
    // Milestones are not held to the three-hour gap here.
    if (const auto milestone = announcements->dueMilestone(m_services.history->totalWordCount(), m_services.history->streakDays())) {
        InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::Milestone);
        card.milestoneValue = milestone->value;
        card.milestoneIsStreak = milestone->kind == DictationMilestone::Kind::Streak;
        // Copied by value because the callback may run after the local milestone has gone.
        const DictationMilestone due = *milestone;
        showFeedbackAfterPaste(card, [announcements, due] { announcements->celebrate(due); });
        return true;
    }
    return false;
}

bool LocalTranscriptionController::offerInstantIntroduction(const std::optional<DictationTarget> &target)
{
    if (!m_announcements || !m_liveDictation || isPasswordField(target) || isMeetingBusy())
        return false;
    // Only what can run is offered: an available AI service that has the live endpoint.
    if (m_services.enhancer->instantDictationEnabled() || !m_services.enhancer->isAvailable()
        || !m_liveDictation->isOffered())
        return false;
    // Fifteen seconds is the shortest dictation that brings up this card.
    if (!m_transcriptResult || m_transcriptResult->audioDuration < 15)
        return false;
    Announcements *announcements = m_announcements;
    if (announcements->wasActedOn(kInstantCard) || announcements->shownCount(kInstantCard) >= 1 || !featureCardGapPassed())
        return false;
    showFeedbackAfterPaste(InsertionFeedback::of(InsertionFeedback::Kind::InstantIntroduction),
                           [announcements] { announcements->recordShown(kInstantCard); });
    return true;
}

} // namespace qh
