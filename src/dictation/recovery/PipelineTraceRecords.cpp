/*
 * Turns a stopped recording and a finished transcription into trace fields and records them for
 * the runs the trace gate accepts. The gate is asked before any field is built, so an untraced run
 * costs neither a file lookup nor the rendering.
 */
#include "dictation/recovery/PipelineTraceRecords.h"

#include <QFileInfo>

namespace qh::PipelineTrace {

QMap<QString, QString> recordingStoppedFields(const std::optional<TracedRecording> &recording)
{
    QMap<QString, QString> fields;
    // Stays empty without a recording or when its file is not there, which keeps an absent file
    // apart from an empty one, whose size is 0.
    std::optional<qint64> bytes;
    if (recording) {
        const QFileInfo info(recording->filePath);
        if (info.exists())
            bytes = info.size();
    }
    // The duration is in seconds: 2.5 is passed on as 2500 ms.
    fields.insert(QStringLiteral("audioDurationMs"),
                  oneDecimal(recording ? std::optional(recording->duration * 1000) : std::nullopt));
    fields.insert(QStringLiteral("sampleCount"), integer(recording ? std::optional(recording->sampleCount) : std::nullopt));
    fields.insert(QStringLiteral("recordingBytes"), integer(bytes));
    return fields;
}

void recordRecordingStopped(const QUuid &operationID, const std::optional<TracedRecording> &recording)
{
    if (!PipelineTraceConfiguration::shared().shouldTrace(operationID))
        return;
    record(PipelineTracePhase::RecordingStopped, operationID, recordingStoppedFields(recording));
}

QMap<QString, QString> transcriptionTimingFields(const TracedTranscription &report, double releaseToTranscriptMs)
{
    // Only the committed and tail times come in seconds and are scaled, 1.25 to 1250; the others
    // are milliseconds already.
    return {
        {QStringLiteral("finish"), report.finish},
        {QStringLiteral("fallbackReason"), text(report.fallbackReason)},
        {QStringLiteral("chunks"), integer(report.chunks)},
        {QStringLiteral("committedMs"), noDecimal(report.committedSeconds * 1000)},
        {QStringLiteral("tailMs"), noDecimal(report.tailSeconds * 1000)},
        {QStringLiteral("passes"), integer(report.passes)},
        {QStringLiteral("languagePasses"), integer(report.languagePasses)},
        {QStringLiteral("computeMsWhileRecording"), noDecimal(report.computeMsWhileRecording)},
        {QStringLiteral("computeMsAfterRelease"), noDecimal(report.computeMsAfterRelease)},
        {QStringLiteral("releaseToTranscriptMs"), noDecimal(releaseToTranscriptMs)},
    };
}

void recordTranscriptionTimings(const QUuid &operationID, const TracedTranscription &report,
                                double releaseToTranscriptMs)
{
    if (!PipelineTraceConfiguration::shared().shouldTrace(operationID))
        return;
    // Built once, so the record and the detail line show the same rendered numbers.
    const auto fields = transcriptionTimingFields(report, releaseToTranscriptMs);
    record(PipelineTracePhase::TranscriberCompleted, operationID, fields);
    // The arg call with several texts fills all markers in one pass, so a percent sign in finish
    // is not taken for a later marker.
    detail(operationID, QStringLiteral("transcriber"),
           QStringLiteral("finish=%1 chunks=%2 tailMs=%3 releaseToTranscriptMs=%4")
               .arg(report.finish, fields.value(QStringLiteral("chunks")), fields.value(QStringLiteral("tailMs")),
                    fields.value(QStringLiteral("releaseToTranscriptMs"))));
}

} // namespace qh::PipelineTrace
