#pragma once

#include "dictation/recovery/PipelineTrace.h"
#include "dictation/recovery/TracedTranscription.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// The facts of a stopped dictation recording the trace reads.
struct TracedRecording {
    double duration = 0; // seconds
    qint64 sampleCount = 0;
    QString filePath;
};

// Writers of structured trace records for particular steps. Each map has a fixed set of keys;
// absent values are "missing". Synchronous, any thread; nothing is written for untraced runs.
namespace PipelineTrace {

QMap<QString, QString> recordingStoppedFields(const std::optional<TracedRecording> &recording);
void recordRecordingStopped(const QUuid &operationID, const std::optional<TracedRecording> &recording);

QMap<QString, QString> transcriptionTimingFields(const TracedTranscription &report, double releaseToTranscriptMs);
void recordTranscriptionTimings(const QUuid &operationID, const TracedTranscription &report,
                                double releaseToTranscriptMs);

} // namespace PipelineTrace

} // namespace qh
