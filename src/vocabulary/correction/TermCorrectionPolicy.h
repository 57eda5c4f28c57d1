#pragma once

#include "vocabulary/correction/TermCorrector.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qh {

class Clock;
class PersonalDictionaryStore;
class PipelineTraceRecorder;
class SpellChecker;

// Whether term correction runs and with which thresholds, and the stage that runs it for one
// transcript. The stage starts and ends on the main thread; the candidate search runs on the
// thread pool and receives only value copies.
struct TermCorrectionPolicy {
    bool correctsLocally = true;
    TermCorrector::Thresholds thresholds;

    static const TermCorrectionPolicy &standard();
    // Speech models whose token probabilities are trusted to mark doubtful words.
    static const QSet<QString> &confidenceModels();

    bool operator==(const TermCorrectionPolicy &) const = default;

    struct Services {
        PersonalDictionaryStore &dictionaryStore;
        const SpellChecker &spellChecker;
        PipelineTraceRecorder *trace = nullptr;
        Clock *clock = nullptr; // monotonic; the system clock when absent
    };

    QCoro::Task<TermCorrector::Outcome> correct(QString text, std::optional<QString> language,
                                                std::optional<std::vector<ASRTokenConfidence>> tokenConfidences,
                                                QString modelName, std::optional<TermLexicon> lexicon, QUuid operationID,
                                                Services services) const;
};

} // namespace qh
