#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

// The unfinished Whisper model downloads, kept so a later launch can take them up again.
struct ModelDownloadJournal {
    struct Entry {
        QString modelName;
        QDateTime startedAt;
        QDateTime updatedAt;
        bool selectsWhenDone = false;
        int64_t launchAttempts = 0;
        int64_t bytesReceived = 0;
        std::optional<int64_t> bytesExpected;
        bool operator==(const Entry &) const = default;
    };
    int version = 1;
    std::vector<Entry> entries;
    bool operator==(const ModelDownloadJournal &) const = default;

    // "journal.json": keys sorted, no white space, ISO 8601 dates in UTC with whole seconds.
    QByteArray encode() const;
    // Absent when the bytes are not a journal (a missing required key included).
    static std::optional<ModelDownloadJournal> decode(const QByteArray &bytes);

    // The entries a new launch takes up: younger than 7 days and taken up fewer than 5 times,
    // each counted once more and stamped with `now`.
    static std::vector<Entry> launchEntries(const std::vector<Entry> &entries, const QDateTime &now);
};

// Reads and writes "journal.json" and the "<name>.resume" files in the downloads folder.
// Thread and ownership: all file work runs on its own SerialExecutor, one request at a time;
// the coroutines resume on the caller's thread.
class ModelDownloadJournalStore {
public:
    explicit ModelDownloadJournalStore(QString directory);
    ~ModelDownloadJournalStore();
    ModelDownloadJournalStore(const ModelDownloadJournalStore &) = delete;
    ModelDownloadJournalStore &operator=(const ModelDownloadJournalStore &) = delete;

    const QString &directory() const;
    QString journalPath() const;
    // "<model name with / replaced by _>.resume"
    QString resumeDataPath(const QString &modelName) const;

    QCoro::Task<ModelDownloadJournal> load();
    QCoro::Task<void> save(ModelDownloadJournal journal);
    QCoro::Task<void> saveResumeData(std::optional<QByteArray> data, QString modelName);
    QCoro::Task<std::optional<QByteArray>> loadResumeData(QString modelName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
