#pragma once

#include "meetings/records/MeetingFolders.h"

#include <QString>

#include <optional>
#include <vector>

// The folder views' decisions that need no display: searches, highlight moves, cut names and
// the editor's limits.
namespace qh::folders {

// Icons whose localized name or keywords start with the folded query, or have a word that does;
// all icons for a blank query. Declaration order, no ranking.
std::vector<FolderIcon> iconMatches(const QString &query);

// The highlight after an arrow key moved it by `step` over `matches` (no wrap-around); none when
// nothing matches and the key passes on.
std::optional<FolderIcon> movedHighlight(const std::vector<FolderIcon> &matches, std::optional<FolderIcon> highlighted,
                                         std::optional<FolderIcon> selected, int step);

// Folders whose trimmed, folded name contains the folded query; all folders for a blank query.
std::vector<MeetingFolder> filteredFolders(const std::vector<MeetingFolder> &folders, const QString &query);

// A name cut to `limit` user-perceived characters followed by "…" when it has more.
QString shortenedName(const QString &name, int limit = 14);

// The name can be saved: something besides white space, at most 200 characters as typed.
bool canSaveName(const QString &name);

// Leading and trailing spaces and tabs removed (line breaks kept).
QString trimmedSpacesAndTabs(const QString &text);

} // namespace qh::folders
