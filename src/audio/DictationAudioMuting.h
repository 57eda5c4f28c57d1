#pragma once

#include <qcoro/qcorotask.h>

namespace qh {

// Silences the system's output while the user dictates and puts it back afterwards.
// Neither operation reports a failure to the caller.
class DictationAudioMuting {
public:
    virtual ~DictationAudioMuting() = default;
    virtual QCoro::Task<void> muteForDictation() = 0;
    virtual QCoro::Task<void> restoreAfterDictation() = 0;
};

} // namespace qh
