#pragma once

// The working state of one DictationRun, shared by its translation units.
#include "dictation/controller/DictationRun.h"

namespace qh::dictation {

namespace runtext {
inline double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
inline double milliseconds(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
inline const QString kMissing = QStringLiteral("missing");
} // namespace runtext

struct DictationRun::State {
    Duration startInstant{};
    std::optional<QUuid> recordingId;
    QUuid resultId;
    std::optional<TargetTask> startTask;
    std::optional<TargetTask> deliveryTask;
    QString recognisedText;
    std::optional<int> segmentCount;
    bool languageCertain = false;
    double asrDurationMs = 0;
    std::optional<DictationTarget> target;
    bool secureField = false;
    std::optional<QString> language;
    QStringList languageHints;
    QStringList dictionaryTerms;
    int correctedLength = 0;
    int appliedCorrections = 0;
    QString text; // after the replacements
    std::optional<LiveResult> formatted; // instant dictation's formatted result
    bool sentNearbyText = false;
    bool isCloud = false;
    double transcriptionDuration = 0;
    std::optional<double> speechSpan;
    Duration enhancementStart{};
    std::optional<TermOutcome> termOutcome; // the term correction's, once it ran
};

} // namespace qh::dictation
