#pragma once

#include "app/shared/DictationState.h"
#include "dictation/controller/DictationTypes.h"

#include <optional>

namespace qh {

// The dictation activity publishes the interface's thin mirror of the controller's values (a
// feedback kind with one text); the widget's rule and catalogue speak the controller's own
// types. These convert one into the other: the same kinds, the one text put where the
// controller keeps it for that kind (an error's message, a learned term, a language code, a
// notice's device or key). What the thin mirror does not carry (a kept recording's id, a
// learned word's event id, a milestone's value) stays empty. A kind the controller has no card
// for (the instant-dictation pause) gives none, and its delivery state shows as idle.
dictation::Phase controllerPhase(DictationPhase phase);
std::optional<dictation::InsertionFeedback> controllerFeedback(const InsertionFeedback &feedback);
dictation::DeliveryState controllerDeliveryState(const DeliveryState &state);
dictation::RecordingNotice controllerRecordingNotice(const RecordingNotice &notice);
dictation::NoticeTimeline controllerTimeline(const NoticeTimeline &timeline);
std::optional<dictation::NoticeTimeline> controllerTimeline(const std::optional<NoticeTimeline> &timeline);

} // namespace qh
