#pragma once

#include "core/Result.h"
#include "core/SerialStore.h"
#include "meetings/records/MeetingFolders.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

class Clock;

// A meeting offered to the series rules.
struct MeetingSeriesCandidate {
    QUuid id;
    MeetingSeriesKey key;
    std::optional<bool> recurring;
    QDateTime startedAt;
};

// Whether a meeting (its key and recurring flag) belongs to the series `series`.
bool seriesMatches(const MeetingSeriesKey &series, const MeetingSeriesKey &other, std::optional<bool> recurring);
// Trimmed, case- and accent-folded; empty for a text with nothing in it.
QString folderNameKey(const QString &name);

// The user's meeting folders ("folders.json"): folders, memberships and series rules with their
// limits. The only reader and writer of the file; runs on its own executor (run()/sync()), the
// operations below are called there, each a whole read-modify-save.
class MeetingFolderStore : public SerialStore<MeetingFolderStore> {
public:
    enum class FolderError { EmptyName, NameTooLong, DuplicateName, TooManyFolders, TooManyFoldersForMeeting, TooManyRules, ReadOnly, NotFound };
    static Error folderError(FolderError which);
    static bool is(const Error &error, FolderError which);

    static constexpr int kMaxFolders = 500;
    static constexpr int kMaxFoldersPerMeeting = 20;
    static constexpr int kMaxRules = 100;
    static constexpr int kMaxNameLength = 200;
    static constexpr int kMaxDetailsLength = 2000;

    MeetingFolderStore(QString path, const Clock &clock);
    ~MeetingFolderStore();
    MeetingFolderStore(const MeetingFolderStore &) = delete;
    MeetingFolderStore &operator=(const MeetingFolderStore &) = delete;

    // On the executor.
    const MeetingFoldersFile &currentFile();
    bool isReadOnly() const { return m_readOnly; }
    Result<MeetingFolder> createFolder(const QString &name, const QString &details, const FolderAppearance &appearance,
                                       const std::optional<QUuid> &meetingID = {});
    Result<MeetingFolder> updateFolder(const QUuid &id, const QString &name, const QString &details,
                                       const std::optional<FolderAppearance> &appearance);
    Result<MeetingFolder> setAppearance(const FolderAppearance &appearance, const QUuid &folder);
    Status deleteFolder(const QUuid &id);
    Status setMeeting(const QUuid &meeting, const QUuid &folder, bool isMember);
    Result<MeetingSeriesRule> addSeriesRule(const QUuid &folderID, const MeetingSeriesKey &series);
    Status removeSeriesRule(const QUuid &ruleID);
    Result<std::vector<QUuid>> fileMeeting(const MeetingSeriesCandidate &candidate);
    Result<std::pair<int, bool>> backfill(const QUuid &ruleID, const std::vector<MeetingSeriesCandidate> &candidates, int limit);
    Status pruneMemberships(const QSet<QUuid> &keeping);
    Status removeAll();

private:
    Status write(const MeetingFoldersFile &file);
    Result<QString> validatedName(const QString &name, const std::vector<MeetingFolder> &folders,
                                  const std::optional<QUuid> &excluding) const;
    QDateTime now() const;

    QString m_path;
    const Clock &m_clock;
    std::optional<MeetingFoldersFile> m_file;
    bool m_readOnly = false;
    // The file holds what was not read and no copy of it is kept yet: made before any write.
    bool m_keepBeforeWriting = false;
};

} // namespace qh
