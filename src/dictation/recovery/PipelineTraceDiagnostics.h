#pragma once

#include "core/Result.h"
#include "dictation/recovery/PipelineTrace.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qh {

// The traced records of this process, every one since launch, for the diagnostic export. Each
// goes as it comes to a file without a name in `folder` (opened with O_TMPFILE, or unlinked at
// once where the file system cannot): a long traced session costs disk, not memory, and nothing
// of the store outlives the process, a crash included. A record the disk refuses (it is full)
// waits in memory and goes first with the next write. Thread-safe; an append hands the write to
// the store's own thread and never waits on file work.
class PipelineTraceDiagnosticRecordStore {
public:
    // `folder` empty: "Diagnostics" in the application's folder, made at the first write.
    explicit PipelineTraceDiagnosticRecordStore(QString folder = {});
    ~PipelineTraceDiagnosticRecordStore();
    PipelineTraceDiagnosticRecordStore(const PipelineTraceDiagnosticRecordStore &) = delete;
    PipelineTraceDiagnosticRecordStore &operator=(const PipelineTraceDiagnosticRecordStore &) = delete;

    static PipelineTraceDiagnosticRecordStore &shared();

    void append(const PipelineTraceRecord &record);
    // Every record appended before the call, oldest first. Reads the file: call it off the main
    // thread.
    QList<PipelineTraceRecord> records() const;
    // Blocks until the writes of the records appended so far have been tried.
    void waitForIdle();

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
