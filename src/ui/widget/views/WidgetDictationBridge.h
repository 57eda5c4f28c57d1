#pragma once

#include "shell/DictationState.h"
#include "dictation/controller/DictationTypes.h"

#include <optional>

namespace qh {

// The dictation activity publishes the interface's mirror of the controller's values (a
// feedback kind with one text and the ids its buttons hand back); the widget's rule and
// catalogue speak the controller's own types. These convert one into the other: the same kinds,
// the text put where the controller keeps it for that kind (an error's message, a learned term, a
// language code, a notice's device or key), the kept recording, the learned word's event, the
// milestone, the built-in microphone's id and whether slow audio was saved carried over. A kind
// the controller has no card for (the instant-dictation pause) gives none, and its delivery state
// shows as idle.
dictation::Phase controllerPhase(DictationPhase phase);
std::optional<dictation::InsertionFeedback> controllerFeedback(const InsertionFeedback &feedback);
dictation::DeliveryState controllerDeliveryState(const DeliveryState &state);
dictation::RecordingNotice controllerRecordingNotice(const RecordingNotice &notice);
dictation::NoticeTimeline controllerTimeline(const NoticeTimeline &timeline);
std::optional<dictation::NoticeTimeline> controllerTimeline(const std::optional<NoticeTimeline> &timeline);

} // namespace qh
