#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Small file helpers of the store, private to it.
namespace qh::meetingstore {

inline const QString kMeetingFile = QStringLiteral("meeting.json");
inline const QString kEditsFile = QStringLiteral("edits.json");
inline const QString kNotesFile = QStringLiteral("notes.json");
inline const QString kNotesWriteFile = QStringLiteral("notes-write.json");
inline const QString kNotesJobFile = QStringLiteral("notes-job.json");
inline const QString kUserNotesFile = QStringLiteral("user-notes.json");
inline const QString kAskFile = QStringLiteral("ask.json");
inline const QString kTranscriptFile = QStringLiteral("transcript.json");
inline const QString kCaptureFile = QStringLiteral("capture.json");
inline const QString kEvidenceFile = QStringLiteral("speaker-evidence.json");
inline const QString kAudioFile = QStringLiteral("audio.m4a");
inline const QString kIndexFile = QStringLiteral("index.json");
inline const QString kTrashFolder = QStringLiteral(".trash");

// The "version" of a file: absent when the key is missing or null; fails when the file is not
// an object or the version is not an integer.
Result<std::optional<qint64>> fileVersion(const meetingjson::Json &value);
Result<meetingjson::Json> decodeJson(const QByteArray &bytes);
// Why `value` is no notes document, as the notes' own readers decode one; none when it is one.
// Every reader of the store judges a notes file by this one decoder, so that a file the meeting's
// page cannot show is unreadable to the store too.
std::optional<Error> notesDocumentError(const meetingjson::Json &value);

bool exists(const QString &path);
bool isDirectory(const QString &path);
// Content-modification time in nanoseconds since the epoch; none when it cannot be read.
std::optional<qint64> modificationNanos(const QString &path);
bool setModificationDate(const QString &path, const QDateTime &date);
std::optional<QDateTime> creationDate(const QString &path);
Status removeRecursively(const QString &path);
Status removeFile(const QString &path);
Status renamePath(const QString &from, const QString &to);

Error fileError(const QString &code, const QString &detail);

} // namespace qh::meetingstore
