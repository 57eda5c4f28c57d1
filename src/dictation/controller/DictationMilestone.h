#pragma once

#include <QtGlobal>

namespace qh::dictation {

// A dictation milestone: a word total or a run of days with dictation. The announcement log
// decides which one is due; the controller celebrates it.
struct DictationMilestone {
    enum class Kind { Words, Streak };
    Kind kind = Kind::Words;
    qint64 value = 0;
    bool operator==(const DictationMilestone &) const = default;
};

} // namespace qh::dictation
