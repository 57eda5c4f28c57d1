/*
 * Wraps the POSIX and Qt file calls the store needs and turns their outcomes into Status, Result
 * or optional values. Failed removals and renames go through fileError(), which gives them one
 * shared message, so callers tell them apart by code: file_missing, file_remove or file_move.
 * removeRecursively() accepts a plain file as well as a folder and hands the file to removeFile().
 */
#include "meetings/store/MeetingStoreFiles.h"
#include "core/StoredJson.h"
#include "meetings/records/MeetingNotesDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh::meetingstore {

Error fileError(const QString &code, const QString &detail)
{
    return Error{code, QStringLiteral("The meeting’s files could not be changed."), detail};
}

Result<std::optional<qint64>> fileVersion(const meetingjson::Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("version: not an object"));
    const meetingjson::Json *version = meetingjson::member(value, "version");
    if (!version)
        return std::optional<qint64>();
    const auto integer = meetingjson::exactInteger(*version);
    if (!integer)
        return meetingjson::decodeError(QStringLiteral("version: not an integer"));
    return std::optional<qint64>(*integer);
}

Result<meetingjson::Json> decodeJson(const QByteArray &bytes)
{
    return json::decode(bytes);
}

std::optional<Error> notesDocumentError(const meetingjson::Json &value)
{
    if (auto document = MeetingNotesDocument::fromJson(value); !document)
        return document.error();
    return std::nullopt;
}

bool exists(const QString &path)
{
    // lstat() looks at the path itself, so a symbolic link whose target is gone still exists here,
    // while isDirectory() follows links.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<qint64> modificationNanos(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool setModificationDate(const QString &path, const QDateTime &date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    struct timespec times[2];
    // The access time stays as it is; only the modification time is set.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = msecs / 1000;
    times[1].tv_nsec = (msecs % 1000) * 1'000'000;
    // Division truncates toward zero, so a date before 1970 leaves a negative remainder, which
    // utimensat() rejects. For -1500 ms the parts are -1 s and -500,000,000 ns, which become -2 s
    // and 500,000,000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1'000'000'000;
    }
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

std::optional<QDateTime> creationDate(const QString &path)
{
    // Not every file system records a birth time; without one the caller gets none.
    const QDateTime birth = QFileInfo(path).birthTime();
    if (!birth.isValid())
        return std::nullopt;
    return birth.toUTC();
}

Status removeRecursively(const QString &path)
{
    if (!exists(path))
        return fileError(QStringLiteral("file_missing"), path);
    if (!isDirectory(path))
        return removeFile(path);
    if (!QDir(path).removeRecursively())
        return fileError(QStringLiteral("file_remove"), path);
    return {};
}

Status removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // Kept at once, because later calls may overwrite errno.
        const int error = errno;
        return fileError(error == ENOENT ? QStringLiteral("file_missing") : QStringLiteral("file_remove"),
                         QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

Status renamePath(const QString &from, const QString &to)
{
    // Never replaces: a folder that exists again under the target name stays as it is.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE) != 0) {
        const int error = errno;
        // EINVAL or ENOSYS means the file system or kernel lacks the no-replace rename. A plain
        // rename() would replace an existing target, so the target is looked up first; any other
        // error, such as EEXIST, is reported without a second try.
        if ((error == EINVAL || error == ENOSYS) && !exists(to)
            && ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
            return {};
        return fileError(QStringLiteral("file_move"), QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

} // namespace qh::meetingstore
