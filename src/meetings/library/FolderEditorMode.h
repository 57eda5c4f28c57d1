#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// What the folder editor is opened for: a new folder (its name field starts with `prefill`,
// and `fileMeeting`, when given, goes into it) or an existing folder by identifier.
struct FolderEditorMode {
    enum class Kind { Create, Edit };
    Kind kind = Kind::Create;
    QString prefill;
    std::optional<QUuid> fileMeeting;
    QUuid folderID;

    static FolderEditorMode create(QString prefill = {}, std::optional<QUuid> fileMeeting = {})
    {
        return {Kind::Create, std::move(prefill), fileMeeting, {}};
    }
    static FolderEditorMode edit(const QUuid &folder) { return {Kind::Edit, {}, std::nullopt, folder}; }
    bool isCreate() const { return kind == Kind::Create; }
    bool operator==(const FolderEditorMode &) const = default;
};

} // namespace qh
