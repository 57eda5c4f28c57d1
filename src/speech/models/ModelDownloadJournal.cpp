#include "speech/models/ModelDownloadJournal.h"

#include "speech/models/ModelStoreLogging.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/SerialExecutor.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFile>

#include <qcoro/qcorofuture.h>

namespace qh {

QByteArray ModelDownloadJournal::encode() const
{
    json::Json entriesJson = json::Json::array();
    for (const Entry &e : entries) {
        json::Json o = json::Json::object();
        if (e.bytesExpected)
            o["bytesExpected"] = *e.bytesExpected;
        o["bytesReceived"] = e.bytesReceived;
        o["launchAttempts"] = e.launchAttempts;
        o["modelName"] = e.modelName.toStdString();
        o["selectsWhenDone"] = e.selectsWhenDone;
        o["startedAt"] = json::fromIsoDate(e.startedAt);
        o["updatedAt"] = json::fromIsoDate(e.updatedAt);
        entriesJson.push_back(o);
    }
    json::Json root = json::Json::object();
    root["entries"] = entriesJson;
    root["version"] = 1;
    json::EncodeOptions options;
    options.sortedKeys = true;
    auto bytes = json::encode(root, options);
    return bytes.ok() ? bytes.value() : QByteArray();
}

std::optional<ModelDownloadJournal> ModelDownloadJournal::decode(const QByteArray &bytes)
{
    auto decoded = json::decode(bytes);
    if (!decoded.ok() || !decoded.value().is_object())
        return std::nullopt;
    const json::Json &root = decoded.value();
    const auto version = json::integer(root, "version");
    if (!version || !root.contains("entries") || !root["entries"].is_array())
        return std::nullopt;
    ModelDownloadJournal journal;
    journal.version = int(*version);
    for (const json::Json &o : root["entries"]) {
        if (!o.is_object())
            return std::nullopt;
        const auto name = json::string(o, "modelName");
        const auto started = o.contains("startedAt") ? json::toIsoDate(o["startedAt"]) : std::nullopt;
        const auto updated = o.contains("updatedAt") ? json::toIsoDate(o["updatedAt"]) : std::nullopt;
        const auto selects = json::boolean(o, "selectsWhenDone");
        const auto attempts = json::integer(o, "launchAttempts");
        const auto received = json::integer(o, "bytesReceived");
        if (!name || !started || !updated || !selects || !attempts || !received)
            return std::nullopt;
        journal.entries.push_back(Entry{*name, *started, *updated, *selects, *attempts, *received,
                                        json::integer(o, "bytesExpected")});
    }
    return journal;
}

std::vector<ModelDownloadJournal::Entry> ModelDownloadJournal::launchEntries(const std::vector<Entry> &entries, const QDateTime &now)
{
    std::vector<Entry> kept;
    for (Entry e : entries) {
        if (e.startedAt.secsTo(now) < 604800 && e.launchAttempts < 5) {
            e.launchAttempts += 1;
            e.updatedAt = now;
            kept.push_back(e);
        }
    }
    return kept;
}

struct ModelDownloadJournalStore::Private {
    explicit Private(QString dir) : directory(std::move(dir)), executor(QStringLiteral(".modelDownloadJournal")) {}
    const QString directory;
    SerialExecutor executor;
};

ModelDownloadJournalStore::ModelDownloadJournalStore(QString directory) : d(std::make_unique<Private>(std::move(directory))) {}

ModelDownloadJournalStore::~ModelDownloadJournalStore()
{
    d->executor.shutdown();
}

const QString &ModelDownloadJournalStore::directory() const
{
    return d->directory;
}

QString ModelDownloadJournalStore::journalPath() const
{
    return QDir(d->directory).filePath(QStringLiteral("journal.json"));
}

QString ModelDownloadJournalStore::resumeDataPath(const QString &modelName) const
{
    QString name = modelName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(d->directory).filePath(name + QStringLiteral(".resume"));
}

QCoro::Task<ModelDownloadJournal> ModelDownloadJournalStore::load()
{
    const QString path = journalPath();
    QFuture<ModelDownloadJournal> reading = d->executor.submit([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return ModelDownloadJournal{};
        return ModelDownloadJournal::decode(file.readAll()).value_or(ModelDownloadJournal{});
    });
    co_return co_await reading;
}

QCoro::Task<void> ModelDownloadJournalStore::save(ModelDownloadJournal journal)
{
    const QString path = journalPath();
    const QString dir = d->directory;
    QFuture<void> writing = d->executor.submit([path, dir, journal] {
        if (journal.entries.empty()) {
            QFile::remove(path);
            return;
        }
        QString error;
        if (!AppDirectories::createDirectory(dir, &error)) {
            qCCritical(lcModelStore, "Download journal not saved: %s", qUtf8Printable(error));
            return;
        }
        const Status written = writeFileAtomically(journal.encode(), path);
        if (!written.ok())
            qCCritical(lcModelStore, "Download journal not saved: %s", qUtf8Printable(written.error().detail));
    });
    co_await writing;
}

QCoro::Task<void> ModelDownloadJournalStore::saveResumeData(std::optional<QByteArray> data, QString modelName)
{
    const QString path = resumeDataPath(modelName);
    const QString dir = d->directory;
    QFuture<void> writing = d->executor.submit([path, dir, data] {
        if (!data) {
            QFile::remove(path);
            return;
        }
        QString error;
        if (!AppDirectories::createDirectory(dir, &error)) {
            qCCritical(lcModelStore, "Download resume data not saved: %s", qUtf8Printable(error));
            return;
        }
        const Status written = writeFileAtomically(*data, path);
        if (!written.ok())
            qCCritical(lcModelStore, "Download resume data not saved: %s", qUtf8Printable(written.error().detail));
    });
    co_await writing;
}

QCoro::Task<std::optional<QByteArray>> ModelDownloadJournalStore::loadResumeData(QString modelName)
{
    const QString path = resumeDataPath(modelName);
    QFuture<std::optional<QByteArray>> reading = d->executor.submit([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    co_return co_await reading;
}

} // namespace qh
