#pragma once

#include "meetings/records/MeetingTranscript.h"
#include "vocabulary/correction/TermCorrectionPolicy.h"

#include <qcoro/qcorotask.h>

#include <utility>

namespace qh {

class PersonalDictionaryStore;
class SpellChecker;

// The last text pass over a meeting transcript before it is stored: every utterance corrected
// toward the Dictionary's terms, then the user's Replacements applied. Main thread (the
// dictionary store lives there); utterances one after another.
struct MeetingTranscriptFinalizer {
    PersonalDictionaryStore *dictionaryStore = nullptr;
    const SpellChecker *spellChecker = nullptr;
    TermCorrectionPolicy policy = TermCorrectionPolicy::standard();

    // The finished transcript and how many utterances changed.
    QCoro::Task<std::pair<MeetingTranscript, int>> finalize(MeetingTranscript transcript) const;
};

} // namespace qh
