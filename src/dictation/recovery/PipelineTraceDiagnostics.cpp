#include "dictation/recovery/PipelineTraceDiagnostics.h"

#include "core/AtomicFile.h"
#include "core/StoredJson.h"

#include <QDir>

#include <deque>
#include <mutex>

namespace qh {

struct PipelineTraceDiagnosticRecordStore::Private {
    mutable std::mutex mutex;
    std::deque<PipelineTraceRecord> records;
    qsizetype capacity = 0;
    qint64 dropped = 0;
};

PipelineTraceDiagnosticRecordStore::PipelineTraceDiagnosticRecordStore(qsizetype capacity)
    : d(std::make_unique<Private>())
{
    d->capacity = std::max<qsizetype>(1, capacity);
}

PipelineTraceDiagnosticRecordStore::~PipelineTraceDiagnosticRecordStore() = default;

PipelineTraceDiagnosticRecordStore &PipelineTraceDiagnosticRecordStore::shared()
{
    static PipelineTraceDiagnosticRecordStore store;
    return store;
}

void PipelineTraceDiagnosticRecordStore::append(const PipelineTraceRecord &record)
{
    std::lock_guard lock(d->mutex);
    d->records.push_back(record);
    while (qsizetype(d->records.size()) > d->capacity) {
        d->records.pop_front();
        ++d->dropped;
    }
}

QList<PipelineTraceRecord> PipelineTraceDiagnosticRecordStore::records() const
{
    std::lock_guard lock(d->mutex);
    return QList<PipelineTraceRecord>(d->records.cbegin(), d->records.cend());
}

qsizetype PipelineTraceDiagnosticRecordStore::capacity() const
{
    return d->capacity;
}

qint64 PipelineTraceDiagnosticRecordStore::droppedCount() const
{
    std::lock_guard lock(d->mutex);
    return d->dropped;
}

namespace {

QString isoMilliseconds(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString csvCell(const QString &cell)
{
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QByteArray PipelineTraceDiagnosticExport::jsonDocument(const QList<PipelineTraceRecord> &records,
                                                       const QDateTime &exportedAt)
{
    json::Json list = json::Json::array();
    for (const PipelineTraceRecord &record : records) {
        json::Json fields = json::Json::object();
        for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it)
            fields[it.key().toStdString()] = it.value().toStdString();
        json::Json object = json::Json::object();
        object["schemaVersion"] = record.schemaVersion;
        object["recordedAt"] = json::fromIsoDate(record.recordedAt);
        object["operationID"] = json::fromUuid(record.operationID);
        object["phase"] = rawValue(record.phase).toStdString();
        object["appVersion"] = record.appVersion.toStdString();
        object["workerVersion"] = record.workerVersion.toStdString();
        object["workerCommit"] = record.workerCommit.toStdString();
        object["fields"] = fields;
        list.push_back(object);
    }
    json::Json document = json::Json::object();
    document["schemaVersion"] = 1;
    document["exportedAt"] = json::fromIsoDate(exportedAt);
    document["records"] = list;
    json::EncodeOptions options;
    options.sortedKeys = true;
    options.pretty = true;
    options.escapeSlashes = false;
    auto bytes = json::encode(document, options);
    return bytes ? *bytes : QByteArray(); // only texts and integers: cannot fail
}

QByteArray PipelineTraceDiagnosticExport::csvText(const QList<PipelineTraceRecord> &records)
{
    QString text = QStringLiteral("schemaVersion,recordedAt,operationID,phase,appVersion,workerVersion,workerCommit,fields\n");
    for (const PipelineTraceRecord &record : records) {
        const QStringList cells{
            QString::number(record.schemaVersion),
            isoMilliseconds(record.recordedAt),
            json::uuidText(record.operationID),
            rawValue(record.phase),
            record.appVersion,
            record.workerVersion,
            record.workerCommit,
            PipelineTrace::renderFields(record.fields, QLatin1Char(';')),
        };
        QStringList escaped;
        for (const QString &cell : cells)
            escaped << csvCell(cell);
        text += escaped.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

Result<PipelineTraceDiagnosticExport> PipelineTraceDiagnosticExport::write(const QList<PipelineTraceRecord> &records,
                                                                           const QString &folder,
                                                                           const std::optional<QString> &baseName,
                                                                           const QDateTime &now)
{
    if (Status created = createPrivateDirectory(folder); !created)
        return created.error();
    const QString base = baseName ? *baseName : QStringLiteral("PipelineTrace-") + isoMilliseconds(now);
    PipelineTraceDiagnosticExport result;
    result.jsonPath = QDir(folder).filePath(base + QStringLiteral(".json"));
    result.csvPath = QDir(folder).filePath(base + QStringLiteral(".csv"));
    result.recordCount = records.size();
    if (Status written = writeFileAtomically(jsonDocument(records, now), result.jsonPath); !written)
        return written.error();
    if (Status written = writeFileAtomically(csvText(records), result.csvPath); !written)
        return written.error();
    return result;
}

} // namespace qh
