#pragma once

#include "core/Result.h"
#include "dictation/recovery/PipelineTrace.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qh {

// The traced records of this process, kept in memory for the diagnostic export. Bounded: when
// full, the oldest records make room, so a long traced session cannot grow without limit.
// Thread-safe; appends never wait on file work.
class PipelineTraceDiagnosticRecordStore {
public:
    static constexpr qsizetype defaultCapacity = 5000;

    explicit PipelineTraceDiagnosticRecordStore(qsizetype capacity = defaultCapacity);
    ~PipelineTraceDiagnosticRecordStore();
    PipelineTraceDiagnosticRecordStore(const PipelineTraceDiagnosticRecordStore &) = delete;
    PipelineTraceDiagnosticRecordStore &operator=(const PipelineTraceDiagnosticRecordStore &) = delete;

    static PipelineTraceDiagnosticRecordStore &shared();

    void append(const PipelineTraceRecord &record);
    QList<PipelineTraceRecord> records() const; // a snapshot, oldest first
    qsizetype capacity() const;
    qint64 droppedCount() const; // records that made room for newer ones

private:
    struct Private;
    std::unique_ptr<Private> d;
};

struct PipelineTraceDiagnosticExport {
    QString jsonPath;
    QString csvPath;
    qsizetype recordCount = 0;
    bool operator==(const PipelineTraceDiagnosticExport &) const = default;

    // Writes "<base>.json" and "<base>.csv" (0600) into `folder` (created 0700); the base name
    // defaults to "PipelineTrace-<UTC time with milliseconds>Z". Any thread.
    static Result<PipelineTraceDiagnosticExport> write(const QList<PipelineTraceRecord> &records,
                                                       const QString &folder,
                                                       const std::optional<QString> &baseName = std::nullopt,
                                                       const QDateTime &now = QDateTime::currentDateTimeUtc());

    static QByteArray jsonDocument(const QList<PipelineTraceRecord> &records, const QDateTime &exportedAt);
    static QByteArray csvText(const QList<PipelineTraceRecord> &records);
};

} // namespace qh
