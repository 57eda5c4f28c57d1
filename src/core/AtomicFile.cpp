#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh {

namespace {

Error writeError(const QString &detail, int error = 0)
{
    return Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."), detail, error};
}

QString systemError(const char *step, int error)
{
    return QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool pathExists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void syncDirectory(const QByteArray &directory)
{
    // Makes the rename itself durable; a failure here leaves a correct file, so it is ignored.
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Status createPrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return writeError(QStringLiteral("mkdir: empty path"));
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString current = clean;
    while (true) {
        struct stat st;
        const QByteArray native = QFile::encodeName(current);
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return writeError(QStringLiteral("mkdir: not a folder"));
            break;
        }
        if (const int error = errno; error != ENOENT)
            return writeError(systemError("stat", error), error);
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            return writeError(systemError("mkdir", error), error);
        }
    }
    return {};
}

Status writeFileAtomically(const QByteArray &data, const QString &path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (target.fileName().isEmpty())
        return writeError(QStringLiteral("no file name"));
    if (Status created = createPrivateDirectory(folder); !created)
        return created;

    const QString tempPath = folder + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    const QByteArray nativeTemp = QFile::encodeName(tempPath);
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());

    // Owner-only from the first moment: the content may be the user's own text.
    const int fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return writeError(systemError("create", error), error);
    }

    auto fail = [&](const char *step, int error) {
        ::unlink(nativeTemp.constData());
        return writeError(systemError(step, error), error);
    };

    // The umask only ever removes bits; make the mode exactly 0600 whatever it is.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("chmod", error);
    }
    if (!writeAll(fd, data.constData(), data.size())) {
        const int error = errno;
        ::close(fd);
        return fail("write", error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("fsync", error);
    }
    if (::close(fd) != 0)
        return fail("close", errno);
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0)
        return fail("rename", errno);
    syncDirectory(QFile::encodeName(folder));
    return {};
}

bool isOutOfSpace(const Error &error)
{
    return isOutOfSpace(error.systemError);
}

bool isOutOfSpace(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT;
}

bool moveUnreadableFileAside(const QString &path, const QDateTime &now)
{
    return setUnreadableFileAside(path, now).has_value();
}

namespace {

// "<base>.unreadable-<stamp>[-n]<extension>" beside the file: only the last extension counts,
// and a leading dot (a hidden file) is not one.
struct AsideName {
    QString folder;
    QString base;
    QString extension;

    explicit AsideName(const QFileInfo &info)
        : folder(info.absolutePath() + QLatin1Char('/'))
    {
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const bool hasExtension = dot > 0 && dot < name.size() - 1;
        base = hasExtension ? name.left(dot) : name;
        extension = hasExtension ? name.mid(dot) : QString();
    }
};

// Puts the file beside itself under the first free aside name. `place` answers 0 when it made
// the candidate, or the errno of its failure; EEXIST (the name was taken meanwhile) tries the
// next name.
std::optional<QString> placeAside(const QString &path, const QDateTime &now,
                                  const std::function<int(const QByteArray &source, const QByteArray &candidate)> &place)
{
    const QFileInfo info(path);
    const QByteArray nativeSource = QFile::encodeName(info.absoluteFilePath());
    if (!pathExists(nativeSource))
        return std::nullopt;
    const AsideName name(info);

    // Formatted by hand: the stamp is always Gregorian UTC with ASCII digits, whatever the locale.
    const QDateTime utc = now.toUTC();
    const QString stamp = QString::asprintf("%04d%02d%02d-%02d%02d%02d", utc.date().year(), utc.date().month(),
                                            utc.date().day(), utc.time().hour(), utc.time().minute(),
                                            utc.time().second());
    const QString stem = name.base + QStringLiteral(".unreadable-") + stamp;

    for (int counter = 1; counter < 10000; ++counter) {
        const QString candidate = counter == 1 ? QString(stem + name.extension)
                                               : QString(stem + QLatin1Char('-') + QString::number(counter) + name.extension);
        const QByteArray nativeCandidate = QFile::encodeName(name.folder + candidate);
        if (pathExists(nativeCandidate))
            continue;
        const int error = place(nativeSource, nativeCandidate);
        if (error == 0)
            return name.folder + candidate;
        if (error == EEXIST)
            continue;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> setUnreadableFileAside(const QString &path, const QDateTime &now)
{
    return placeAside(path, now, [](const QByteArray &source, const QByteArray &candidate) {
        // RENAME_NOREPLACE keeps a file that appeared in the meantime from being overwritten.
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, candidate.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: the existence check above has to do.
            if (::rename(source.constData(), candidate.constData()) == 0)
                return 0;
        }
        return errno;
    });
}

std::optional<QString> keepUnreadableCopy(const QString &path, const QDateTime &now)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    in.close();
    // The file is read again at every launch until a change saves it: a copy of these very bytes
    // kept at an earlier one is the copy.
    const AsideName name{QFileInfo(path)};
    const QDir folder(name.folder);
    const QStringList kept = folder.entryList({name.base + QStringLiteral(".unreadable-*") + name.extension},
                                              QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : kept) {
        QFile earlier(folder.filePath(entry));
        if (earlier.size() == bytes.size() && earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes)
            return name.folder + entry;
    }
    return placeAside(path, now, [&bytes](const QByteArray &, const QByteArray &candidate) {
        // O_EXCL: a file that appeared in the meantime is never written over.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const bool written = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
        const int error = written ? 0 : (errno ? errno : EIO);
        ::close(fd);
        if (!written) {
            ::unlink(candidate.constData());
            return error == EEXIST ? EIO : error;
        }
        return 0;
    });
}

} // namespace qh
