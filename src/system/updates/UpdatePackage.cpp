/*
 * Takes an offered update from feed text to the copy in use, in four steps: read the offer, check
 * the downloaded archive against it, unpack the archive into a staging folder, and swap that
 * folder in. The steps share no state but the candidate and the paths handed from one to the next.
 * None repeats an earlier step's checks, so a caller has to run them in that order and stop at the
 * first failure. The swap rests on a symbolic link replaced by one rename, with the new files
 * flushed to the disk before it.
 */
#include "system/updates/UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qh::updates {

QString rejectionText(UpdateRejection rejection)
{
    // There is no default case, so a compiler can warn when a new rejection lacks a text. A value
    // outside the enumeration falls through to an empty string.
    switch (rejection) {
    case UpdateRejection::malformedFeed: return QStringLiteral("The update information could not be read.");
    case UpdateRejection::insecureAddress: return QStringLiteral("The update is not offered over a secure connection.");
    case UpdateRejection::notNewer: return QStringLiteral("The offered update is not newer than this version.");
    case UpdateRejection::sizeMismatch: return QStringLiteral("The downloaded update has the wrong size.");
    case UpdateRejection::checksumMismatch: return QStringLiteral("The downloaded update is damaged.");
    case UpdateRejection::malformedSignature: return QStringLiteral("The update’s signature could not be read.");
    case UpdateRejection::unknownKey: return QStringLiteral("The update is signed with an unknown key.");
    case UpdateRejection::badSignature: return QStringLiteral("The update’s signature does not match.");
    case UpdateRejection::badComment: return QStringLiteral("The update’s signed description does not match.");
    case UpdateRejection::commentMismatch: return QStringLiteral("The update’s signature is for another version or file.");
    case UpdateRejection::unsafeEntry: return QStringLiteral("The update contains a file outside its folder.");
    case UpdateRejection::unpackFailed: return QStringLiteral("The update could not be unpacked.");
    }
    return {};
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList x = a.split(QLatin1Char('.'));
    const QStringList y = b.split(QLatin1Char('.'));
    // Runs to the longer of the two lists. value(i) past the end gives an empty string, which
    // converts to 0, so "2.5" equals "2.5.0". Parts compare as numbers, not text: "2.10" against
    // "2.9" compares 10 with 9 and returns 1.
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qlonglong p = x.value(i).toLongLong();
        const qlonglong q = y.value(i).toLongLong();
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

Result<UpdateCandidate, UpdateRejection> parseUpdateFeed(const QByteArray &json, const QString &runningVersion,
                                                         bool allowLoopbackHttp)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return UpdateRejection::malformedFeed;
    const QJsonObject o = document.object();
    UpdateCandidate c;
    c.version = o.value(QStringLiteral("version")).toString();
    c.url = QUrl(o.value(QStringLiteral("url")).toString());
    // A size that is missing or not an integer becomes -1 and fails the check for a positive size
    // below.
    c.size = o.value(QStringLiteral("size")).toInteger(-1);
    // Lowered here because the pattern below accepts only lower-case digits and
    // verifyUpdateArchive compares with toHex(), which writes lower case. An upper-case checksum
    // in the feed is therefore accepted.
    c.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
    c.signature = o.value(QStringLiteral("signature")).toString().toUtf8();
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}$"));
    static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-f]{64}$"));
    // The URL must end in a file name because verifyUpdateArchive looks for that name in the
    // signed comment. The signature only has to be present here; its format is examined after the
    // download.
    if (!versionPattern.match(c.version).hasMatch() || !c.url.isValid() || c.size <= 0
        || !hexPattern.match(QString::fromLatin1(c.sha256)).hasMatch() || c.signature.isEmpty()
        || c.url.fileName().isEmpty())
        return UpdateRejection::malformedFeed;
    const bool https = c.url.scheme() == u"https";
    // A host that is not a numeric address makes a null QHostAddress, which is not loopback, so
    // "localhost" needs its own comparison.
    const bool loopbackHttp = allowLoopbackHttp && c.url.scheme() == u"http"
        && (c.url.host() == u"localhost" || QHostAddress(c.url.host()).isLoopback());
    if (!https && !loopbackHttp)
        return UpdateRejection::insecureAddress;
    // An equal version is refused as well: "2.5.0" offered to a running "2.5" compares as 0.
    if (compareVersions(c.version, runningVersion) <= 0)
        return UpdateRejection::notNewer;
    return c;
}

std::optional<UpdateRejection> verifyUpdateArchive(const QString &archivePath, const UpdateCandidate &candidate,
                                                   const QList<SigningKey> &keys)
{
    QFile file(archivePath);
    // An archive that cannot be opened is reported as having the wrong size; there is no separate
    // rejection for it.
    if (!file.open(QIODevice::ReadOnly))
        return UpdateRejection::sizeMismatch;
    // The size costs no reading, so a truncated download is turned away before the whole file is
    // hashed.
    if (file.size() != candidate.size)
        return UpdateRejection::sizeMismatch;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(&file) || sha.result().toHex() != candidate.sha256)
        return UpdateRejection::checksumMismatch;
    const std::optional<UpdateSignature> signature = UpdateSignature::parse(candidate.signature);
    if (!signature)
        return UpdateRejection::malformedSignature;
    // Hashing left the file at its end, and verifySignature reads from the current position.
    // Without the rewind it would check the signature over no data.
    file.seek(0);
    if (const auto failure = verifySignature(*signature, file, keys)) {
        switch (*failure) {
        case SignatureFailure::malformed: return UpdateRejection::malformedSignature;
        case SignatureFailure::unknownKey: return UpdateRejection::unknownKey;
        case SignatureFailure::badSignature: return UpdateRejection::badSignature;
        case SignatureFailure::badComment: return UpdateRejection::badComment;
        }
    }
    // The signature must be for this version and this file, not another signed release's.
    const QStringList words = signature->trustedComment.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Whole words are compared, so a comment for "version=2.5.0" does not pass for version 2.5.
    // The comment can be relied on at this point because verifySignature has already checked the
    // signature that covers it.
    if (!words.contains(QStringLiteral("version=") + candidate.version)
        || !words.contains(QStringLiteral("file=") + candidate.url.fileName()))
        return UpdateRejection::commentMismatch;
    return std::nullopt;
}

std::optional<UpdateRejection> unpackUpdateArchive(const QString &archivePath, const QString &stagingDir)
{
    // An existing staging folder is refused and left untouched, since this return comes before the
    // clean-up at the end. From here on the folder is this function's own to delete.
    if (QFileInfo::exists(stagingDir) || !QDir().mkpath(stagingDir))
        return UpdateRejection::unpackFailed;
    // Links in the staging folder's own path are resolved first, because the secure-symlinks
    // option also examines the parent folders of each absolute path it is given and would refuse
    // them.
    const QString root = QDir(stagingDir).canonicalPath();
    archive *in = archive_read_new();
    archive_read_support_filter_all(in);
    archive_read_support_format_all(in);
    archive *out = archive_write_disk_new();
    // Entries may not climb out with ".." or write through a symbolic link. Each entry is placed
    // under the (absolute) staging folder by name, after absolute names were refused below, so
    // libarchive's own refusal of absolute paths would refuse every entry.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                            | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::optional<UpdateRejection> result;
    if (archive_read_open_filename(in, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK) {
        result = UpdateRejection::unpackFailed;
    } else {
        archive_entry *entry = nullptr;
        int status;
        // The loop goes on only for ARCHIVE_OK. A warning or an error ends it just as the end of
        // the archive does, and the check after the loop tells them apart.
        while ((status = archive_read_next_header(in, &entry)) == ARCHIVE_OK) {
            const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                     : archive_entry_pathname(entry));
            const QString cleaned = QDir::cleanPath(name);
            // The cleaned path alone would not reveal every "..": "a/../b" cleans to "b".
            // Splitting the raw name refuses that one too, while "./a/b" passes and becomes "a/b".
            // An entry without a name gives an empty string and is refused.
            if (name.isEmpty() || QDir::isAbsolutePath(name) || cleaned == u".." || cleaned.startsWith(QStringLiteral("../"))
                || name.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
                result = UpdateRejection::unsafeEntry;
                break;
            }
            // Links may only point inside the copy.
            if (const char *target = archive_entry_symlink(entry)) {
                const QString link = QString::fromUtf8(target);
                // A link's target is relative to the folder that holds the link. For "lib/x", the
                // target "../bin/y" resolves to "bin/y" and passes, while "../../y" resolves to
                // "../y" and is refused.
                const QString resolved = QDir::cleanPath(QFileInfo(cleaned).path() + QLatin1Char('/') + link);
                if (QDir::isAbsolutePath(link) || resolved == u".." || resolved.startsWith(QStringLiteral("../"))) {
                    result = UpdateRejection::unsafeEntry;
                    break;
                }
            }
            // Only the entry's own name is rewritten below, so a hard link's target would stay as
            // the archive wrote it and not be placed under the staging folder. Such entries are
            // refused outright.
            if (archive_entry_hardlink(entry)) {
                result = UpdateRejection::unsafeEntry;
                break;
            }
            const QByteArray full = QFile::encodeName(root + QLatin1Char('/') + cleaned);
            archive_entry_set_pathname(entry, full.constData());
            // Any result but ARCHIVE_OK stops the unpacking, a warning included.
            if (archive_write_header(out, entry) != ARCHIVE_OK) {
                result = UpdateRejection::unsafeEntry;
                break;
            }
            const void *block;
            size_t size;
            la_int64_t offset;
            int data;
            while ((data = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
                // Leaving on a write error keeps `data` at ARCHIVE_OK, which is not ARCHIVE_EOF,
                // so the check below catches failed writes as well as failed reads.
                if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
                    break;
            }
            if (data != ARCHIVE_EOF || archive_write_finish_entry(out) != ARCHIVE_OK) {
                result = UpdateRejection::unpackFailed;
                break;
            }
        }
        if (!result && status != ARCHIVE_EOF)
            result = UpdateRejection::unpackFailed;
    }
    // Both handles are released on every path that reaches here. Freeing the writer also closes
    // it, which applies folder times and permissions it had put off, so that must come before the
    // folder is removed or handed on.
    archive_read_free(in);
    archive_write_free(out);
    if (result)
        QDir(stagingDir).removeRecursively();
    return result;
}

namespace {

// Flushes the file or folder at `path` to the disk.
bool syncPath(const QString &path, bool folder)
{
    // O_DIRECTORY makes the open fail if a path expected to be a folder is something else. Read
    // access is enough for fsync.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Every file of the unpacked copy and every folder (which holds their names) on the disk: the
// unpacking only wrote them to the cache, and a power cut just after the swap would otherwise
// leave empty or short files in place of the application. A link is its folder's entry.
bool syncTree(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Opening a link would follow it and flush its target instead. Flushing the folder that
        // holds the link covers the link itself.
        if (info.isSymLink())
            continue;
        if (!syncPath(info.filePath(), info.isDir()))
            return false;
    }
    // The iterator yields what lies below the root but not the root, whose own entries still need
    // flushing.
    return syncPath(root, true);
}

} // namespace

std::optional<QString> UpdateLayout::currentVersion() const
{
    // Reads the version from the link's target alone: "versions/2.5.0" gives "2.5.0". Whether that
    // folder still exists is not checked. A missing `current`, or one that is a real file or
    // folder, gives no version.
    const QFileInfo link(current());
    if (!link.isSymLink())
        return std::nullopt;
    return QFileInfo(link.symLinkTarget()).fileName();
}

Result<void, QString> installStagedVersion(const UpdateLayout &layout, const QString &stagingDir, const QString &version)
{
    if (!QDir().mkpath(layout.versions()))
        return QStringLiteral("The versions folder could not be created.");
    const QString target = layout.versionDir(version);
    if (!QFileInfo(stagingDir).isDir())
        return QStringLiteral("The new version could not be moved into place.");
    // Flushing comes before the removal and the rename below, so a missing staging folder or a
    // failed write to the disk leaves an earlier copy of the same version in place.
    if (!syncTree(stagingDir))
        return QStringLiteral("The new version could not be written to the disk: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
        return QStringLiteral("An earlier copy of this version could not be removed.");
    if (!QDir().rename(stagingDir, target))
        return QStringLiteral("The new version could not be moved into place.");
    // Its name in the versions folder on the disk before `current` names it.
    if (!syncPath(layout.versions(), true))
        return QStringLiteral("The new version could not be written to the disk: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A new link beside the old one, renamed over it: `current` always names a whole copy.
    const QString temporary = layout.root + QStringLiteral("/.current-") + version;
    // A link left by an interrupted run would make symlink() fail, as it does not replace an
    // existing name. A missing one is no error here.
    QFile::remove(temporary);
    // The target is relative to the folder holding the link, so for 2.5.0 it is "versions/2.5.0"
    // and stays valid if the whole root is moved.
    const QByteArray linkTarget = QFile::encodeName(QStringLiteral("versions/") + version);
    if (::symlink(linkTarget.constData(), QFile::encodeName(temporary).constData()) != 0)
        return QStringLiteral("The new version could not be linked: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(layout.current()).constData()) != 0) {
        // The message is taken before unlink(), which may change errno.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(QFile::encodeName(temporary).constData());
        return QStringLiteral("The new version could not be made current: %1").arg(why);
    }
    // The swap itself: a failure here leaves it made, or the old link, whole either way.
    syncPath(layout.root, true);
    return {};
}

} // namespace qh::updates
