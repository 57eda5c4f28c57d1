#pragma once

#include "meetings/library/MeetingFolderStore.h"
#include "meetings/store/MeetingStore.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// The main-thread mirror of the folders file for the views: folders sorted for display, which
// meetings are in which folder, the series rules and whether folders can be changed. Changes go
// to the store; the caller then reloads.
class MeetingFolderLibrary : public QObject {
    Q_OBJECT
public:
    explicit MeetingFolderLibrary(MeetingFolderStore &store, QObject *parent = nullptr);

    MeetingFolderStore &store() { return m_store; }
    const std::vector<MeetingFolder> &folders() const { return m_folders; }
    const QHash<QUuid, QList<QUuid>> &foldersByMeeting() const { return m_foldersByMeeting; }
    const QHash<QUuid, QSet<QUuid>> &meetingsByFolder() const { return m_meetingsByFolder; }
    const std::vector<MeetingSeriesRule> &rules() const { return m_rules; }
    bool isReadOnly() const { return m_isReadOnly; }
    bool hasLoaded() const { return m_hasLoaded; }

    QCoro::Task<void> load();
    std::optional<MeetingFolder> folder(const QUuid &id) const;
    std::vector<MeetingFolder> folders(const QUuid &meeting) const;
    std::vector<MeetingSeriesRule> rules(const QUuid &folder) const;
    std::vector<MeetingStore::IndexEntry> meetings(const QUuid &folder, const std::vector<MeetingStore::IndexEntry> &from) const;
    // Adds the rule, then (with candidates) files up to 100 past meetings of the series, then
    // reloads. A failed filing still reloads, since the rule it follows stays saved.
    QCoro::Task<Result<std::optional<std::pair<int, bool>>>> syncSeries(QUuid folderID, MeetingSeriesKey series,
                                                                        std::optional<std::vector<MeetingSeriesCandidate>> candidates);

Q_SIGNALS:
    void changed();

private:
    MeetingFolderStore &m_store;
    std::vector<MeetingFolder> m_folders;
    QHash<QUuid, QList<QUuid>> m_foldersByMeeting;
    QHash<QUuid, QSet<QUuid>> m_meetingsByFolder;
    std::vector<MeetingSeriesRule> m_rules;
    bool m_isReadOnly = false;
    bool m_hasLoaded = false;
};

} // namespace qh
