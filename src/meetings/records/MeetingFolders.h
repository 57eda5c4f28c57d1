#pragma once

#include "meetings/records/MeetingFolderKinds.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The user's folders of meetings ("folders.json" in the meetings root): the folders, which
// meeting is filed where and how, and the rules that file a calendar series by itself.
namespace qh {

QString folderIconName(FolderIcon icon);
std::optional<FolderIcon> folderIconFromName(const QString &name);
std::vector<FolderIcon> allFolderIcons();
QString folderColorName(FolderColor color);
std::optional<FolderColor> folderColorFromName(const QString &name);
std::vector<FolderColor> allFolderColors();

// A folder's look; absent means the default (the folder icon, the ink colour).
struct FolderAppearance {
    std::optional<FolderIcon> icon;
    std::optional<FolderColor> color;
    bool operator==(const FolderAppearance &) const = default;
};

struct MeetingFolder {
    QUuid id;
    QString name;
    QString details;
    std::optional<FolderIcon> icon;
    std::optional<FolderColor> color;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The defaults (folder, ink) read as absent, so a stored default equals nothing stored.
    FolderAppearance appearance() const;
    bool operator==(const MeetingFolder &other) const;
};

struct MeetingFolderMembership {
    struct Via {
        std::optional<QUuid> seriesRule; // absent: the user filed it
        bool operator==(const Via &) const = default;
    };
    QUuid folderID;
    QDateTime addedAt;
    Via via;
    bool operator==(const MeetingFolderMembership &) const = default;
};

struct MeetingSeriesKey {
    std::optional<QString> externalID;
    std::optional<QString> itemID;
    std::optional<QString> calendarID;
    std::optional<QString> title;
    bool operator==(const MeetingSeriesKey &other) const;
};
size_t qHash(const MeetingSeriesKey &key, size_t seed = 0);

struct MeetingSeriesRule {
    QUuid id;
    QUuid folderID;
    MeetingSeriesKey series;
    QDateTime createdAt;
    std::optional<QDateTime> backfilledAt;
    bool operator==(const MeetingSeriesRule &other) const;
};

struct MeetingFoldersFile {
    qint64 version = 1;
    std::vector<MeetingFolder> folders;
    QMap<QUuid, std::vector<MeetingFolderMembership>> memberships;
    std::vector<MeetingSeriesRule> seriesRules;

    // Fails only when the top level is not an object; damaged lists read as empty.
    static Result<MeetingFoldersFile> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingFoldersFile &) const = default;
};

} // namespace qh
