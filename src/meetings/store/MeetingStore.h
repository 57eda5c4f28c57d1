#pragma once

#include "core/Result.h"
#include "core/SerialStore.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingRecord.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qh {

class Clock;

// The meetings library on disk: one folder per meeting under `root`, an index of all meetings
// ("index.json"), a short-lived trash (".trash"), and every read and change of a meeting's
// documents. Runs on its own serial executor: reach it through run() (or sync() in tests and
// benchmarks); the operations below are called on that executor, one request at a time, and
// never touch the store's state from elsewhere.
class MeetingStore : public SerialStore<MeetingStore> {
public:
    enum class StoreError { NotFound, PreviousTranscriptMissing, ReadOnly };
    static Error storeError(StoreError error);
    static bool is(const Error &error, StoreError which);
    static bool isCancelled(const Error &error);
    static bool isMissingFile(const Error &error);

    // One row of the index.
    struct IndexEntry {
        QUuid id;
        QDateTime startedAt;
        double durationSeconds = 0;
        std::optional<QString> title;
        MeetingPhase phase = MeetingPhase::Interrupted;
        MeetingNotesState notes = MeetingNotesState::Pending;
        std::optional<QString> appName;
        std::optional<QString> appBundleID;
        std::optional<QString> providerID;
        std::optional<MeetingProcessingStep> processingStep;
        std::optional<MeetingAudioState> audio;
        std::optional<qint64> transcriptRevision;

        static IndexEntry fromRecord(const MeetingRecord &record);
        std::optional<MeetingApp> app() const;
        std::optional<QString> appDisplayName(const MeetingAppLookup &lookup = {}) const;
        static Result<IndexEntry> fromJson(const meetingjson::Json &value);
        meetingjson::Json toJson() const;
        bool operator==(const IndexEntry &other) const;
    };
    using Index = QHash<QUuid, IndexEntry>;

    // What other parts of the meetings feature supply. Each has a working default, so the store
    // is usable on its own.
    struct Ports {
        // The task carry-over run on new notes, given the notes they replace (none for the first):
        // it may change the edits; its result is passed back.
        std::function<meetingjson::Json(const std::optional<meetingjson::Json> &previous, const meetingjson::Json &notes,
                                        const meetingjson::Json &inputA, const meetingjson::Json &inputB,
                                        MeetingEdits &edits)> carryOver;
        // The title the notes payload gives, if any. Default: its "title", else a section heading.
        std::function<std::optional<QString>(const meetingjson::Json &notesPayload)> notesTitle;
        // Three-way merge of the user's notes (base, caller's, stored). Default: the caller's.
        std::function<meetingjson::Json(const meetingjson::Json &base, const meetingjson::Json &notes,
                                        const meetingjson::Json &stored)> mergeUserNotes;
        // Sets a folder's modification date; a test seam for the failure path.
        std::function<bool(const QString &path, const QDateTime &date)> setModificationDate;
    };

    MeetingStore(QString root, const Clock &clock, Ports ports = {});
    ~MeetingStore();
    MeetingStore(const MeetingStore &) = delete;
    MeetingStore &operator=(const MeetingStore &) = delete;

    const QString &root() const { return m_root; }
    QString meetingFolder(const QUuid &id) const;
    QString meetingFile(const QUuid &id, const QString &name) const;
    QDateTime now() const;
    const QSet<QUuid> &readOnly() const { return m_readOnly; }
    bool isReadOnly(const QUuid &id) const { return m_readOnly.contains(id); }
    const std::optional<Index> &index() const { return m_index; }

    // Index and folders.
    Result<Index> loadIndex();
    void updateIndex(const QUuid &id, const std::optional<IndexEntry> &entry);
    void writeIndex();
    Result<std::vector<QUuid>> listMeetingFolders(const QString &folder) const;
    Result<QSet<QUuid>> allMeetingIDs() const;

    // Records.
    Result<MeetingRecord> createMeeting(const QUuid &id, const QDateTime &startedAt, const std::optional<MeetingApp> &app);
    Result<MeetingRecord> record(const QUuid &id);
    // Writes the record as the meeting's "meeting.json" and puts its index entry.
    Status writeRecord(const QUuid &id, const MeetingRecord &record);
    Result<std::pair<MeetingRecord, bool>> loadRecordRepairingTitle(const QUuid &id);
    Result<MeetingRecord> loadRecord(const QUuid &id);
    Result<MeetingRecord> setTitle(const std::optional<QString> &title, const QUuid &id);
    Status checkFileVersions(const QUuid &id);
    QDateTime folderCreationDate(const QString &folder) const;

    // Notes and edits.
    Result<MeetingEdits> edits(const QUuid &id);
    Result<std::pair<std::optional<meetingjson::Json>, MeetingEdits>> notesAndEdits(const QUuid &id);
    Result<meetingjson::Json> saveNotes(const meetingjson::Json &notes, const QUuid &id,
                                        const meetingjson::Json &carryOverA = json::nullValue(),
                                        const meetingjson::Json &carryOverB = json::nullValue(),
                                        const std::optional<QUuid> &jobID = {});
    Result<MeetingRecord> applyNotesWrite(const meetingjson::Json &notes, const MeetingEdits &edits, const QUuid &id);
    Status finishPendingNotesWrite(const QUuid &id);
    Result<std::optional<MeetingRecord>> completeNotesJob(const QUuid &id, const QUuid &jobID);

    // Ask turns and the user's notes. A chat file reads in the object form, also one stored as a
    // bare list of turns (version 1).
    Result<std::optional<meetingjson::Json>> readAskFile(const QString &name, const QUuid &id);
    Status saveAskTurns(const meetingjson::Json &turns, const QString &name, const QUuid &id);
    Result<std::optional<meetingjson::Json>> removeAskFile(const QString &name, const QUuid &id);
    Result<meetingjson::Json> appendAskTurns(const meetingjson::Json &turns, const std::optional<QString> &title,
                                             const QString &name, const QUuid &id);
    Result<meetingjson::Json> updateUserNotes(const QUuid &id, const meetingjson::Json &base, const meetingjson::Json &notes);
    void removeFile(const QString &name, const QUuid &id);
    // Whether the meeting's folder holds the user's own notes (a non-empty list is all it ever holds).
    bool holdsUserNotes(const QUuid &id) const;
    Result<QSet<QString>> mentionedSpeakers(const QUuid &id);
    // Speaker ids that the meeting's notes, Ask turns and user notes mention.
    Result<QSet<QString>> speakerLabelsInDocuments(const QUuid &id);

    // Trash and deletion.
    Status moveToTrash(const QUuid &id);
    Status restoreFromTrash(const QUuid &id);
    void remove(const QUuid &id); // deletes for good
    void purgeTrash(double olderThanSeconds);
    Status deleteAllMeetings();
    Result<MeetingRecord> deleteAudio(const QUuid &id);
    std::vector<QUuid> deleteExpiredAudio();
    bool deleteAudioIfExpired(const QUuid &id, const QDateTime &now);

    // Generic reading and writing of one JSON file of a meeting folder. readFile() never fails:
    // a file that `validate` rejects is moved aside (unless the meeting is read-only or the file
    // is of a newer version) and reads as nothing.
    using Validator = std::function<std::optional<Error>(const meetingjson::Json &)>;
    std::optional<meetingjson::Json> readFile(const QString &name, const QUuid &id, const Validator &validate = {});
    template<typename T>
    std::optional<T> readFileAs(const QString &name, const QUuid &id)
    {
        const auto value = readFile(name, id, [](const meetingjson::Json &json) -> std::optional<Error> {
            auto decoded = T::fromJson(json);
            return decoded ? std::nullopt : std::optional<Error>(decoded.error());
        });
        if (!value)
            return std::nullopt;
        auto decoded = T::fromJson(*value);
        return decoded ? std::optional<T>(*decoded) : std::nullopt;
    }
    Status writeFile(const meetingjson::Json &value, const QString &name, const QUuid &id);
    void markReadOnly(const QUuid &id) { m_readOnly.insert(id); }

    // Reads the bytes of a file: code "file_missing" when it does not exist.
    static Result<QByteArray> readBytes(const QString &path);
    // Reads and decodes a JSON file: none when it does not exist.
    static Result<std::optional<meetingjson::Json>> readJson(const QString &path);

private:
    Result<MeetingRecord> rebuildRecord(const QUuid &id);
    Result<std::optional<IndexEntry>> indexEntryForRebuild(const QUuid &id);
    bool moveAside(const QString &path);
    // Copies a file that a newer version wrote aside before this build first writes over it;
    // fails only when such a file could not be kept.
    Status keepNewerFile(const QString &path);
    std::optional<QString> notesTitle(const meetingjson::Json &notes) const;

    QString m_root;
    const Clock &m_clock;
    Ports m_ports;
    std::optional<Index> m_index;
    QSet<QUuid> m_readOnly;
    // Files this run wrote or found of its own version or older: they need no check before a write.
    QSet<QString> m_ownVersionFiles;
    // Files found unreadable that could not be moved aside: kept in a copy before a write.
    QSet<QString> m_unkeptFiles;
    // When this run stamped each trashed folder: the purge never ages a folder by an older date.
    QHash<QUuid, QDateTime> m_trashedAt;
};

} // namespace qh
