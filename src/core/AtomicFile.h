#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qh {

// Writes `data` to `path` so that a reader sees the old file or the new one, never a mix:
// a temporary ".<name>.<UUID>.tmp" beside the target, created 0600 from the start, synced,
// then renamed over the target. Missing parent folders are created (0700). On failure the
// target is untouched and no temporary file remains. Code "file_write" on failure.
Status writeFileAtomically(const QByteArray &data, const QString &path);

// Whether a write failed for want of room: the disk is full or the user's quota is used up.
bool isOutOfSpace(const Error &error);
// The same for a failed call's errno.
bool isOutOfSpace(int systemError);

// Moves a file that cannot be decoded out of the way so that it is kept, not overwritten:
// "<base>.unreadable-yyyyMMdd-HHmmss[-n].<ext>" in UTC beside it. Returns false (and leaves
// the file where it was) when nothing could be moved.
bool moveUnreadableFileAside(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc());
// The same, answering the path the file now has.
std::optional<QString> setUnreadableFileAside(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc());
// Copies a file of which only a part could be read to the name moveUnreadableFileAside()
// would give it, leaving the file itself in place: what was read carries on, and what could
// not be read is kept. A copy of the same bytes already beside it is the copy. Answers the
// copy's path, none when no copy could be made.
std::optional<QString> keepUnreadableCopy(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc());

// Creates a folder and its missing parents with owner-only permissions (0700). An existing
// folder is fine.
Status createPrivateDirectory(const QString &path);

} // namespace qh
