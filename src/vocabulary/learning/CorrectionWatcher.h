#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "vocabulary/learning/CorrectionDiff.h"
#include "vocabulary/learning/FocusedFieldReader.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

struct CorrectionWatchTiming {
    Duration pollInterval = 500ms;
    Duration settleTime = 2s;
    Duration window = 60s;
    float readTimeout = 0.1f;
    Duration slowRead = 60ms;
    float terminalReadTimeout = 0.5f;
    Duration terminalSlowRead = 400ms;
    Duration terminalPollInterval = 1s;
    Duration terminalReadBudget = 3s;
    Duration terminalComputeBudget = 200ms;
    int baselineAttempts = 5;

    static const CorrectionWatchTiming &standard();
};

enum class CorrectionWatchStop {
    Settled, Timeout, NewDictation, AppChanged, FocusChanged, SecureInput, ReadingOff, AppRewrotePaste, NotFound,
    CollapsedPaste, AnchorLost, Rewritten, TextGone, SlowTarget, Cancelled
};
QString toRawValue(CorrectionWatchStop stop);

// Watches the field a dictation was pasted into, for up to a minute, and reports the word
// substitutions the user made inside the pasted passage once they stop changing. It only reads.
// Runs as a coroutine on the main thread; reads go through the reader, time through the clock.
class CorrectionWatcher {
public:
    struct Settled {
        std::vector<CorrectionDiff::Substitution> substitutions;
        bool operator==(const Settled &) const = default;
    };

    struct Report {
        CorrectionWatchStop stop = CorrectionWatchStop::Cancelled;
        std::optional<Settled> settled;
        int baselineAttempts = 0;
        int reads = 0;
        int slowReads = 0;
        int computeGaveUp = 0;
        bool operator==(const Report &) const = default;
    };

    struct Environment {
        FocusedFieldReader *reader = nullptr;
        std::function<std::optional<WatchedApplication>()> frontmostApplication;
        std::function<bool()> isSecureEventInputEnabled;
        std::function<bool(const WatchedApplication &)> readingAllowed;
        Clock *clock = nullptr; // monotonic: pauses and read timing
        // The watch's window, which the user lives through: on the boot clock, so a suspend
        // inside it ends the watch at wake. `clock` when absent.
        Clock *windowClock = nullptr;
    };

    CorrectionWatcher(WatchedPaste receipt, Environment environment, CorrectionWatchTiming timing = CorrectionWatchTiming::standard());

    QCoro::Task<Report> run(CancellationToken cancellation = {});

private:
    struct ReadResult {
        enum class Kind { Text, Stop, Nothing };
        Kind kind = Kind::Nothing;
        std::vector<CorrectionDiff::Token> tokens;
        CorrectionDiff::Range span;
        CorrectionWatchStop stop = CorrectionWatchStop::NotFound;
    };
    struct Anchor {
        std::vector<CorrectionDiff::Token> tokens;
        CorrectionDiff::Range span;
    };

    QCoro::Task<std::optional<WatchedField>> currentField();
    QCoro::Task<ReadResult> readAroundPaste(const WatchedField &field, const Anchor *anchor);
    QCoro::Task<ReadResult> readTerminalTail(const WatchedField &field, const Anchor *anchor, const CancellationToken &cancellation);
    std::optional<CorrectionWatchStop> checkSurroundings() const;
    bool hasSettled(const std::vector<CorrectionDiff::Substitution> &pending, const std::optional<Duration> &lastChange) const;

    WatchedPaste m_receipt;
    Environment m_environment;
    CorrectionWatchTiming m_timing;
    std::vector<CorrectionDiff::Token> m_pastedTokens;
};

} // namespace qh
