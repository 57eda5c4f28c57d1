/*
 * Queues trace records as encoded bytes, moves them into a nameless file on a writer thread, and
 * renders lists of records as JSON and CSV. An append encodes on the caller's thread, queues the
 * bytes and posts a job that drains the queue. A record leaves the queue only once it is whole on
 * file, and both steps happen under fileMutex, so a reader holding that lock meets each record
 * once. Where both locks are held, fileMutex is taken first; the reverse order could deadlock. The
 * export functions use no store state and work on whatever list they are given.
 */
#include "dictation/recovery/PipelineTraceDiagnostics.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/SerialExecutor.h"
#include "core/StoredJson.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <deque>
#include <mutex>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace qh {

namespace {

// One record as it lies in the file: its length, then its fields in a fixed stream format.
QByteArray encodeRecord(const PipelineTraceRecord &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version must match the one in decodeRecords: it fixes how the date, the strings and the
    // map are laid out.
    out.setVersion(QDataStream::Qt_6_0);
    // The leading zero holds the place of the length, which is known only after the fields are
    // written.
    out << quint32(0) << qint32(record.schemaVersion) << record.recordedAt << record.operationID << qint32(record.phase)
        << record.appVersion << record.workerVersion << record.workerCommit << record.fields;
    // The length leaves out its own four bytes: a buffer of 200 bytes stores 196.
    const quint32 length = quint32(bytes.size() - qsizetype(sizeof(quint32)));
    // A second stream starts at position 0 and overwrites just the placeholder; the bytes behind
    // it stay.
    QDataStream(&bytes, QIODevice::ReadWrite) << length;
    return bytes;
}

// The records of `bytes`, a run of whole encoded records.
void decodeRecords(const QByteArray &bytes, QList<PipelineTraceRecord> &into)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    while (!in.atEnd()) {
        quint32 length = 0;
        qint32 schemaVersion = 0;
        qint32 phase = 0;
        PipelineTraceRecord record;
        in >> length >> schemaVersion >> record.recordedAt >> record.operationID >> phase >> record.appVersion
            >> record.workerVersion >> record.workerCommit >> record.fields;
        // A record cut short ends the decoding; those before it are already in the list and stay
        // there.
        if (in.status() != QDataStream::Ok)
            return;
        record.schemaVersion = schemaVersion;
        record.phase = PipelineTracePhase(phase);
        into.append(std::move(record));
    }
}

// Writes at an explicit offset and carries on after a short write: of 300 bytes for offset 1000,
// if 120 are taken, the next call puts 180 at 1120. False can leave a part on file, which the
// caller has to cut off.
bool writeWhole(int fd, const QByteArray &bytes, qint64 at)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, otherwise a write that makes no progress would loop forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A file that has no name from the start where the file system allows it; else one that loses
// its name at once.
int openUnnamedFile(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_TMPFILE takes the directory, not a file name. The descriptor must be readable as well,
    // since records() reads through the same one.
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // mkostemp fills in the X's in place, so the buffer must be writable and unlink sees the real
    // name. If this fails too, the caller gets -1.
    QByteArray name = path + "/.PipelineTrace-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

} // namespace

struct PipelineTraceDiagnosticRecordStore::Private {
    QString folder;

    // The records not yet on file, oldest first; an append takes only this lock.
    mutable std::mutex queueMutex;
    std::deque<QByteArray> waiting;

    // The file: taken by the writer while it writes and pops, and by a reader.
    mutable std::mutex fileMutex;
    int fd = -1;
    qint64 fileEnd = 0; // the end of the last whole record on file

    SerialExecutor writer{QStringLiteral(".pipelineTraceRecords")}; // last: joined first

    ~Private()
    {
        // The writer stops before the descriptor is closed, because write() uses it. Closing it
        // also lets the system free the nameless file's space.
        writer.shutdown();
        if (fd >= 0)
            ::close(fd);
    }

    // On the writer: moves the waiting records to the file while it takes them.
    void write()
    {
        // Held for the whole drain, so a reader waits until it ends. One job may write the records
        // of several appends: with three queued before the first job runs, it can write all three,
        // and the later jobs find the queue empty.
        std::lock_guard file(fileMutex);
        if (fd < 0) {
            const QString where = folder.isEmpty() ? QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Diagnostics")) : folder;
            if (!AppDirectories::createDirectory(where) || (fd = openUnnamedFile(where)) < 0)
                return; // the records wait; the next append tries again
        }
        while (true) {
            QByteArray next;
            {
                // The queue lock covers only taking the front record, not the disk write, so
                // appends go on meanwhile. The record stays queued in case the write fails.
                std::lock_guard queue(queueMutex);
                if (waiting.empty())
                    return;
                next = waiting.front();
            }
            if (!writeWhole(fd, next, fileEnd)) {
                // A record half on file is no record: the next one goes where it began.
                (void)::ftruncate(fd, off_t(fileEnd));
                return;
            }
            fileEnd += next.size();
            // The front is still the record just written: appends add at the back, and only this
            // function removes.
            std::lock_guard queue(queueMutex);
            waiting.pop_front();
        }
    }
};

PipelineTraceDiagnosticRecordStore::PipelineTraceDiagnosticRecordStore(QString folder)
    : d(std::make_unique<Private>())
{
    // Set before any job can be posted, so the writer reads it without a lock.
    d->folder = std::move(folder);
}

// Defaulted here because the unique_ptr needs the complete Private to delete it.
PipelineTraceDiagnosticRecordStore::~PipelineTraceDiagnosticRecordStore() = default;

PipelineTraceDiagnosticRecordStore &PipelineTraceDiagnosticRecordStore::shared()
{
    static PipelineTraceDiagnosticRecordStore store;
    return store;
}

void PipelineTraceDiagnosticRecordStore::append(const PipelineTraceRecord &record)
{
    // Encoded before the lock is taken, which keeps the locked part down to one push.
    QByteArray encoded = encodeRecord(record);
    {
        std::lock_guard queue(d->queueMutex);
        d->waiting.push_back(std::move(encoded));
    }
    Private *p = d.get();
    d->writer.post([p] { p->write(); });
}

QList<PipelineTraceRecord> PipelineTraceDiagnosticRecordStore::records() const
{
    QList<PipelineTraceRecord> out;
    // Kept until the return: if it were released after the file is read, a record could move from
    // queue to file in between and be missed.
    std::lock_guard file(d->fileMutex);
    if (d->fd >= 0 && d->fileEnd > 0) {
        QByteArray bytes(d->fileEnd, Qt::Uninitialized);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(d->fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // Drops the uninitialized rest after a failed or early-ended read, so that only bytes from
        // the file are decoded.
        bytes.truncate(done);
        decodeRecords(bytes, out);
    }
    // What still waits is newer than all that is on file, so adding it last keeps the order.
    std::lock_guard queue(d->queueMutex);
    for (const QByteArray &waiting : d->waiting)
        decodeRecords(waiting, out);
    return out;
}

void PipelineTraceDiagnosticRecordStore::waitForIdle()
{
    d->writer.waitForIdle();
}

namespace {

// The conversion to UTC must come first, since the Z is only appended: 14:30:05.007 at +02:00
// becomes 12:30:05.007Z.
QString isoMilliseconds(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Quotes a cell only if it holds a comma, a quote or a line feed, and doubles inner quotes: a "b",
// c becomes "a ""b"", c".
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
    // The version of the document as a whole, set apart from the one each record carries.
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
        // The order must match the header line above. Fields are joined with semicolons, so
        // a=1;b=2 needs no quoting for its separators.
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
    // The same time names the files and goes into the JSON as exportedAt.
    const QString base = baseName ? *baseName : QStringLiteral("PipelineTrace-") + isoMilliseconds(now);
    PipelineTraceDiagnosticExport result;
    result.jsonPath = QDir(folder).filePath(base + QStringLiteral(".json"));
    result.csvPath = QDir(folder).filePath(base + QStringLiteral(".csv"));
    result.recordCount = records.size();
    if (Status written = writeFileAtomically(jsonDocument(records, now), result.jsonPath); !written)
        return written.error();
    // An error here is returned with the JSON file already in place.
    if (Status written = writeFileAtomically(csvText(records), result.csvPath); !written)
        return written.error();
    return result;
}

} // namespace qh
