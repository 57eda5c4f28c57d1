/*
 * Stores notes, version logs and images as files below one root, and wraps that in coroutines that
 * run the work on an executor. Loading comes first: it finds the notes that must not be written,
 * finishes interrupted deletions and sets the flag that holds back image removal. Saving a note
 * with a recording writes the note, reads its log, adds the document and writes the log. Deleting
 * gathers the image ids before the files that name them go, then removes the images that the
 * remaining notes and their logs do not use. When those references cannot be fully known, images
 * are left in place.
 */
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include "core/AtomicFile.h"
#include "core/StoredJson.h"
#include "scratchpad/notes/ScratchpadJson.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace qh {

namespace {

// Callers compare against this code to tell a file that does not exist, often a normal case, from
// one that could not be read.
const QString kMissing = QStringLiteral("file_missing");

Error fileError(const QString &code, const QString &detail)
{
    return Error{code, QStringLiteral("The scratchpad’s files could not be changed."), detail};
}

Result<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return fileError(kMissing, path);
    if (!file.open(QIODevice::ReadOnly))
        return fileError(QStringLiteral("file_unreadable"), file.errorString());
    QByteArray bytes = file.readAll();
    // readAll gives back whatever it got even when reading fails, so the error state has to be
    // checked before the bytes can be used.
    if (file.error() != QFileDevice::NoError)
        return fileError(QStringLiteral("file_unreadable"), file.errorString());
    return bytes;
}

// Removes a file; one that is already gone counts as removed.
Status removeIfPresent(const QString &path)
{
    if (::remove(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return {};
    return fileError(QStringLiteral("file_remove"), path);
}

// Accepts only the 36-character form, 32 hex digits and 4 hyphens. The length check turns away the
// braced form, which QUuid would parse, and stems with a suffix such as ".v1".
std::optional<QUuid> uuidStem(const QString &stem)
{
    if (stem.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(stem);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// A missing folder is a normal empty state, while a failed one means that files may exist unseen.
// Code that deletes must keep the two apart.
struct Listing {
    bool missing = false;
    bool failed = false;
    QFileInfoList files;
};

Listing list(const QString &path)
{
    Listing listing;
    const QFileInfo info(path);
    if (!info.exists()) {
        listing.missing = true;
        return listing;
    }
    // Listing a folder needs read permission and reaching the files in it needs execute
    // permission; without this check a locked folder would look empty.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) {
        listing.failed = true;
        return listing;
    }
    listing.files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    return listing;
}

// The note file's header, when the whole note cannot be read.
struct NoteHeader {
    qint64 version = 0;
    QUuid id;
    QString title;
    double createdAt = 0;
    bool isDeleted = false;
};

// Version, id and creation time are required. Title and isDeleted may be absent or null, but a
// value of the wrong type rejects the whole header.
std::optional<NoteHeader> readHeader(const json::Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    NoteHeader header;
    const auto version = json::integer(value, "version");
    const auto id = json::uuid(value, "id");
    const auto created = json::number(value, "createdAt");
    if (!version || !id || !created)
        return std::nullopt;
    header.version = *version;
    header.id = *id;
    header.createdAt = *created;
    if (value.contains("title") && !value["title"].is_null()) {
        const auto title = json::string(value, "title");
        if (!title)
            return std::nullopt;
        header.title = *title;
    }
    if (value.contains("isDeleted") && !value["isDeleted"].is_null()) {
        const auto deleted = json::boolean(value, "isDeleted");
        if (!deleted)
            return std::nullopt;
        header.isDeleted = *deleted;
    }
    return header;
}

Status writeJson(const QString &path, const json::Json &value)
{
    // Encoding finishes before the path is touched, so a value that cannot be encoded leaves the
    // existing file as it was.
    const auto bytes = ScratchpadJson::encodeSorted(value);
    if (!bytes)
        return bytes.error();
    return writeFileAtomically(*bytes, path);
}

QSet<QUuid> imageIDs(const ScratchpadDocument &document)
{
    QSet<QUuid> ids;
    for (const ScratchpadImageRef &ref : document.imageRefs())
        ids.insert(ref.id);
    return ids;
}

// The id must be set even on an empty log, since readVersionLog accepts a stored log only when its
// noteID matches.
ScratchpadVersionLog emptyLog(const QUuid &id)
{
    ScratchpadVersionLog log;
    log.noteID = id;
    return log;
}

} // namespace

ScratchpadNoteFiles::ScratchpadNoteFiles(QString root, Clock now)
    : m_root(std::move(root))
    , m_now(std::move(now))
{
}

QString ScratchpadNoteFiles::folder(const char *name) const
{
    return m_root + QLatin1Char('/') + QLatin1String(name);
}

QString ScratchpadNoteFiles::notePath(const QUuid &id) const
{
    return folder("notes") + QLatin1Char('/') + json::uuidText(id) + QStringLiteral(".json");
}

QString ScratchpadNoteFiles::versionLogPath(const QUuid &id) const
{
    return folder("versions") + QLatin1Char('/') + json::uuidText(id) + QStringLiteral(".json");
}

// Works in two passes over one listing: the first reads the notes, the second finishes deletions
// that were cut short. A file that cannot be read fails the whole load, whereas one that is read
// but makes no sense is moved aside and skipped.
Result<QList<ScratchpadNote>> ScratchpadNoteFiles::loadAll()
{
    const Listing listing = list(folder("notes"));
    if (listing.missing)
        return QList<ScratchpadNote>{};
    if (listing.failed)
        return fileError(QStringLiteral("file_unreadable"), folder("notes"));

    // The flag is set afresh here, and a file moved aside by an earlier run raises it again: that
    // file may refer to images nobody else names.
    m_preservesUnknownImages = std::any_of(listing.files.cbegin(), listing.files.cend(), [](const QFileInfo &f) {
        return f.fileName().contains(QLatin1String(".unreadable-"));
    });

    QList<ScratchpadNote> notes;
    for (const QFileInfo &file : listing.files) {
        const QString name = file.fileName();
        if (!name.endsWith(QLatin1String(".json")) || !uuidStem(name.chopped(5)))
            continue;
        const auto bytes = readBytes(file.filePath());
        if (!bytes)
            return bytes.error();
        const auto parsed = json::decode(*bytes);
        std::optional<ScratchpadNote> note;
        if (parsed) {
            if (auto read = ScratchpadJson::toNote(*parsed))
                note = *read;
        }
        if (!note) {
            const auto header = parsed ? readHeader(*parsed) : std::nullopt;
            // A newer note that cannot be read in full still shows up by its header. The header
            // has no modification time, so the creation time stands in for it.
            if (header && header->version > 1) {
                ScratchpadNote placeholder;
                placeholder.version = header->version;
                placeholder.id = header->id;
                placeholder.title = header->title;
                placeholder.createdAt = header->createdAt;
                placeholder.modifiedAt = header->createdAt;
                placeholder.isDeleted = header->isDeleted;
                note = placeholder;
            } else {
                // Kept beside the notes, never deleted; images stay until it is dealt with.
                m_preservesUnknownImages = true;
                moveUnreadableFileAside(file.filePath(), m_now());
                continue;
            }
        }
        // This covers newer notes that were read in full as well as placeholders. A deleted one is
        // left out of the result, but its file stays and its id is still marked read-only.
        if (note->version > 1) {
            m_preservesUnknownImages = true;
            m_readOnly.insert(note->id);
            if (!note->isDeleted)
                notes.append(*note);
            continue;
        }
        // Only the note and its version files go here; its images are left for pruneImages. If
        // removal fails, the note file is still there and the next load tries again.
        if (note->isDeleted) {
            (void)removeFiles(note->id, file.filePath());
            continue;
        }
        notes.append(*note);
    }

    // This pass has to wait until all notes are read: finishDeletion spares the images used by the
    // notes it is given, and with a partial list it could remove one that a later note shares.
    for (const QFileInfo &file : listing.files) {
        const QString name = file.fileName();
        if (!name.endsWith(QLatin1String(".deleting")))
            continue;
        if (const auto id = uuidStem(name.chopped(9)))
            (void)finishDeletion(*id, file.filePath(), notes);
    }
    return notes;
}

// A missing log reads as an empty one. With quarantine set, an unreadable log is moved aside and
// an empty one is returned so that recording can go on; without it, the file stays where it is and
// the caller gets an error.
Result<ScratchpadVersionLog> ScratchpadNoteFiles::readVersionLog(const QUuid &id, const QString &path, bool quarantine)
{
    const auto bytes = readBytes(path);
    if (!bytes) {
        if (bytes.error().code == kMissing)
            return emptyLog(id);
        return bytes.error();
    }
    const auto parsed = json::decode(*bytes);
    if (parsed && parsed->is_object()) {
        const auto version = json::integer(*parsed, "version");
        // The path comparison ends the recursion: the second call reads the copy, whose path
        // differs from the main one, so it cannot branch here again.
        if (version && *version >= 2 && path == versionLogPath(id)) {
            m_preservesUnknownImages = true;
            const QString copy = folder("versions") + QLatin1Char('/') + json::uuidText(id) + QStringLiteral(".v1.json");
            return readVersionLog(id, copy, quarantine);
        }
        // A log that carries another note's id is treated like a corrupt one, so its history
        // cannot end up under the wrong note.
        if (const auto log = ScratchpadJson::toVersionLog(*parsed); log && log->noteID == id && log->version <= 1)
            return *log;
    }
    m_preservesUnknownImages = true;
    // The empty log is returned only once the move has succeeded. Otherwise the next write would
    // replace the unreadable contents.
    if (quarantine && moveUnreadableFileAside(path, m_now()))
        return emptyLog(id);
    return fileError(QStringLiteral("file_read_corrupt"), path);
}

Status ScratchpadNoteFiles::writeNote(const ScratchpadNote &note)
{
    // Skipping a read-only note counts as success, so the caller cannot tell that nothing was
    // written. loadAll fills this set and therefore has to run before the first write.
    if (m_readOnly.contains(note.id))
        return {};
    // The folder is made on each write because removeAll deletes the whole root while the object
    // lives on.
    if (const Status made = createPrivateDirectory(folder("notes")); !made)
        return made;
    return writeJson(notePath(note.id), ScratchpadJson::fromNote(note));
}

Result<ScratchpadVersionLog> ScratchpadNoteFiles::writeNote(const ScratchpadNote &note, const ScratchpadDocument &recording,
                                                            const ScratchpadEditSource &source)
{
    if (m_readOnly.contains(note.id))
        return readVersionLog(note.id, versionLogPath(note.id), false).valueOr(emptyLog(note.id));
    // The note goes first: if anything fails after this, the current text is already stored and
    // only the history entry is lost.
    if (const Status written = writeNote(note); !written)
        return written.error();
    const auto log = readVersionLog(note.id, versionLogPath(note.id), true);
    if (!log)
        return log.error();
    const ScratchpadVersionLog next = log->recording(recording, source, scratchpadTime(m_now()));
    if (const Status made = createPrivateDirectory(folder("versions")); !made)
        return made.error();
    if (const Status written = writeJson(versionLogPath(note.id), ScratchpadJson::fromVersionLog(next)); !written)
        return written.error();
    return next;
}

ScratchpadVersionLog ScratchpadNoteFiles::versionLog(const QUuid &noteID)
{
    // An unreadable log looks empty to the caller, but the read still raises
    // m_preservesUnknownImages, which holds back later image removal.
    return readVersionLog(noteID, versionLogPath(noteID), false).valueOr(emptyLog(noteID));
}

Status ScratchpadNoteFiles::remove(const QUuid &noteID, const QList<ScratchpadNote> &remaining)
{
    const QString file = notePath(noteID);
    const QString marker = folder("notes") + QLatin1Char('/') + json::uuidText(noteID) + QStringLiteral(".deleting");
    // The rename is the commit point: from here on the note is gone, also across a crash.
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(marker).constData()) == 0) {
        (void)finishDeletion(noteID, marker, remaining);
        return {};
    }
    // The note file may be missing because it was never written or was renamed earlier. The
    // remaining files are still cleaned up, and here a failure is reported.
    if (errno == ENOENT)
        return finishDeletion(noteID, marker, remaining);
    return fileError(QStringLiteral("file_rename"), file);
}

// Images are judged last, after the ids have been collected and the files removed. A crash in
// between can leave an unused image behind, which pruneImages can collect later, but not a note
// that has lost its images.
Status ScratchpadNoteFiles::finishDeletion(const QUuid &id, const QString &marker, const QList<ScratchpadNote> &remaining)
{
    QSet<QUuid> doomed;
    for (const ScratchpadVersion &version : readVersionLog(id, versionLogPath(id), false).valueOr(emptyLog(id)).versions)
        doomed.unite(imageIDs(version.document));
    const auto bytes = readBytes(marker);
    // A missing marker is fine, but any other read error stops before anything is deleted, so the
    // marker survives for another try.
    if (!bytes && bytes.error().code != kMissing)
        return bytes.error();
    if (bytes) {
        if (const auto parsed = json::decode(*bytes)) {
            if (const auto note = ScratchpadJson::toNote(*parsed))
                doomed.unite(imageIDs(note->document));
        }
    }
    if (const Status removed = removeFiles(id, marker); !removed)
        return removed;
    // readVersionLog may have raised this flag a moment ago for the very log being deleted. The
    // note is gone by now, so keeping its images still counts as success.
    if (m_preservesUnknownImages)
        return {};
    const auto keep = referencedImageIDs(remaining);
    if (!keep)
        return {};
    // If the deleted note used images A and B and a remaining note or its log still uses B, only A
    // is removed.
    for (const QUuid &image : std::as_const(doomed)) {
        if (keep->contains(image))
            continue;
        if (const auto path = imagePath(image))
            (void)removeIfPresent(*path);
    }
    return {};
}

// Version files go first and the note file or marker last: that last file is what makes the next
// load try again, so an error halfway does not strand version files.
Status ScratchpadNoteFiles::removeFiles(const QUuid &id, const QString &noteFile)
{
    const Listing versions = list(folder("versions"));
    if (versions.failed)
        return fileError(QStringLiteral("file_unreadable"), folder("versions"));
    // The dot after the id lets the prefix match both "<ID>.json" and "<ID>.v1.json".
    const QString prefix = json::uuidText(id) + QLatin1Char('.');
    for (const QFileInfo &file : versions.files) {
        const QString name = file.fileName();
        if (name.startsWith(prefix) && name.endsWith(QLatin1String(".json"))) {
            if (const Status removed = removeIfPresent(file.filePath()); !removed)
                return removed;
        }
    }
    if (const Status removed = removeIfPresent(noteFile); !removed)
        return removed;
    m_readOnly.remove(id);
    return {};
}

Status ScratchpadNoteFiles::removeAll()
{
    QDir root(m_root);
    if (root.exists() && !root.removeRecursively())
        return fileError(QStringLiteral("file_remove"), m_root);
    // With the root gone, no file is left for these two to protect. After a failed removal they
    // keep their values, as some files may remain.
    m_readOnly.clear();
    m_preservesUnknownImages = false;
    return {};
}

// Returns nothing when the set cannot be known completely, and the callers then remove no image.
// An incomplete set would be worse than none, as each id it lacks looks unused.
std::optional<QSet<QUuid>> ScratchpadNoteFiles::referencedImageIDs(const QList<ScratchpadNote> &notes)
{
    const Listing versions = list(folder("versions"));
    if (versions.failed)
        return std::nullopt;
    for (const QFileInfo &file : versions.files) {
        if (file.fileName().contains(QLatin1String(".unreadable-")))
            return std::nullopt;
    }
    QSet<QUuid> ids;
    for (const ScratchpadNote &note : notes)
        ids.unite(imageIDs(note.document));
    for (const ScratchpadNote &note : notes) {
        const auto log = readVersionLog(note.id, versionLogPath(note.id), false);
        // The flag is tested besides the result because readVersionLog can succeed with an older
        // copy of a newer log, and the newer one may name more images.
        if (!log || m_preservesUnknownImages)
            return std::nullopt;
        for (const ScratchpadVersion &version : log->versions)
            ids.unite(imageIDs(version.document));
    }
    return ids;
}

void ScratchpadNoteFiles::pruneImages(const QList<ScratchpadNote> &keeping, double olderThanSeconds)
{
    if (m_preservesUnknownImages)
        return;
    const auto keep = referencedImageIDs(keeping);
    if (!keep)
        return;
    // saveImage writes a file before any stored note refers to it, so a young unreferenced image
    // may still be about to be used. With 3600 seconds, only images last changed over an hour ago
    // can go.
    const QDateTime cutoff = m_now().addMSecs(-qint64(olderThanSeconds * 1000));
    for (const QFileInfo &file : list(folder("images")).files) {
        const auto id = uuidStem(file.completeBaseName());
        if (!id || keep->contains(*id))
            continue;
        const QDateTime modified = file.lastModified();
        // A file whose time cannot be read counts as old.
        if (!modified.isValid() || modified < cutoff)
            (void)removeIfPresent(file.filePath());
    }
}

std::optional<QString> ScratchpadNoteFiles::imageType(const QByteArray &bytes)
{
    const auto starts = [&](const char *signature, qsizetype at = 0) {
        const QByteArray s(signature);
        return bytes.size() >= at + s.size() && bytes.mid(at, s.size()) == s;
    };
    if (starts("\x89PNG"))
        return QStringLiteral("png");
    if (starts("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (starts("GIF8"))
        return QStringLiteral("gif");
    // Two letters are weak evidence, and plain text can begin this way. saveImage therefore also
    // asks QImageReader for a size.
    if (starts("BM"))
        return QStringLiteral("bmp");
    // RIFF also opens other formats such as WAV. Bytes 4 to 7 hold a length, so the WEBP mark
    // stands at offset 8.
    if (bytes.size() >= 12 && starts("RIFF") && starts("WEBP", 8))
        return QStringLiteral("webp");
    return std::nullopt;
}

// All checks come before the first write, so a refused image leaves nothing on disk.
Result<ScratchpadImageRef> ScratchpadNoteFiles::saveImage(const QByteArray &bytes, int imageCount)
{
    auto refuse = [](const QString &code) {
        return Error{code, QStringLiteral("The image could not be added."), {}};
    };
    // imageCount is the number before this image: 9 passes and 10 is refused.
    if (imageCount > maximumImages - 1)
        return refuse(tooManyCode);
    if (bytes.size() > maximumImageBytes)
        return refuse(tooLargeCode);
    const auto type = imageType(bytes);
    if (!type)
        return refuse(unsupportedTypeCode);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size(); // read from the header, without decoding the pixels
    // QImageReader gives an invalid size of -1 by -1 when it cannot read the header, so this
    // catches damaged images too.
    if (size.width() <= 0 || size.height() <= 0)
        return refuse(unreadableCode);

    // Each save gets its own id, so the same picture added twice is two files and removing one
    // leaves the other.
    const QUuid id = QUuid::createUuid();
    if (const Status made = createPrivateDirectory(folder("images")); !made)
        return made.error();
    const QString path = folder("images") + QLatin1Char('/') + json::uuidText(id) + QLatin1Char('.') + *type;
    if (const Status written = writeFileAtomically(bytes, path); !written)
        return written.error();
    // The display width is held between 100 and 400 and the height follows the proportions: 1600
    // by 900 becomes 400 by 225, and 50 by 20 becomes 100 by 40.
    const double width = std::clamp(double(size.width()), 100.0, 400.0);
    const double height = std::round(size.height() * width / std::max(size.width(), 1));
    return ScratchpadImageRef{id, width, height};
}

// A reference holds no file extension, so the folder is searched for the stem. A missing or
// unreadable folder gives the same answer as an unknown id.
std::optional<QString> ScratchpadNoteFiles::imagePath(const QUuid &imageID) const
{
    const QString stem = json::uuidText(imageID);
    for (const QFileInfo &file : list(folder("images")).files) {
        const QString name = file.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if ((dot < 0 ? name : name.left(dot)) == stem)
            return file.filePath();
    }
    return std::nullopt;
}

// Does not check whether a note or version still uses the image; that is up to the caller. A
// missing image is ignored.
void ScratchpadNoteFiles::removeImage(const QUuid &imageID)
{
    if (const auto path = imagePath(imageID))
        (void)removeIfPresent(*path);
}

// ---- the store on its executor -----------------------------------------------------------------

ScratchpadNoteStore::ScratchpadNoteStore(QString root, ScratchpadNoteFiles::Clock now)
    : m_files(std::make_shared<ScratchpadNoteFiles>(std::move(root), std::move(now)))
    , m_executor(std::make_unique<SerialExecutor>(QStringLiteral(".scratchpad.store")))
{
}

// Members are destroyed in reverse order, the executor before m_files. Each posted lambda also
// holds its own shared_ptr, so the files object outlives the work that uses it.
ScratchpadNoteStore::~ScratchpadNoteStore() = default;

void ScratchpadNoteStore::waitForIdle()
{
    m_executor->waitForIdle();
}

QCoro::Task<Result<QList<ScratchpadNote>>> ScratchpadNoteStore::loadAll()
{
    // GCC 12 destroys temporaries of a co_await expression twice: the task is made first.
    auto task = m_executor->run([files = m_files] { return files->loadAll(); });
    co_return co_await std::move(task);
}

QCoro::Task<Status> ScratchpadNoteStore::writeNote(ScratchpadNote note)
{
    // The lambda takes a copy of the note, so edits the caller makes while the write is waiting do
    // not reach it.
    auto task = m_executor->run([files = m_files, note] { return files->writeNote(note); });
    co_return co_await std::move(task);
}

QCoro::Task<Result<ScratchpadVersionLog>> ScratchpadNoteStore::writeNote(ScratchpadNote note, ScratchpadDocument recording,
                                                                         ScratchpadEditSource source)
{
    auto task = m_executor->run([files = m_files, note, recording, source] { return files->writeNote(note, recording, source); });
    co_return co_await std::move(task);
}

QCoro::Task<ScratchpadVersionLog> ScratchpadNoteStore::versionLog(QUuid noteID)
{
    auto task = m_executor->run([files = m_files, noteID] { return files->versionLog(noteID); });
    co_return co_await std::move(task);
}

// remaining decides which shared images survive, so it has to list every note that is to stay. It
// is fixed at the time of the call.
QCoro::Task<Status> ScratchpadNoteStore::remove(QUuid noteID, QList<ScratchpadNote> remaining)
{
    auto task = m_executor->run([files = m_files, noteID, remaining] { return files->remove(noteID, remaining); });
    co_return co_await std::move(task);
}

QCoro::Task<Status> ScratchpadNoteStore::removeAll()
{
    // Runs behind the operations already queued, so those cannot bring files back afterwards; a
    // write posted later creates its folder again.
    auto task = m_executor->run([files = m_files] { return files->removeAll(); });
    co_return co_await std::move(task);
}

QCoro::Task<void> ScratchpadNoteStore::pruneImages(QList<ScratchpadNote> keeping, double olderThanSeconds)
{
    // keeping may be out of date by the time this runs. The age limit covers images saved in the
    // meantime.
    auto task = m_executor->run([files = m_files, keeping, olderThanSeconds] { files->pruneImages(keeping, olderThanSeconds); });
    co_await std::move(task);
}

QCoro::Task<Result<ScratchpadImageRef>> ScratchpadNoteStore::saveImage(QByteArray bytes, int imageCount)
{
    auto task = m_executor->run([files = m_files, bytes, imageCount] { return files->saveImage(bytes, imageCount); });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QString>> ScratchpadNoteStore::imagePath(QUuid imageID)
{
    auto task = m_executor->run([files = m_files, imageID] { return files->imagePath(imageID); });
    co_return co_await std::move(task);
}

QCoro::Task<void> ScratchpadNoteStore::removeImage(QUuid imageID)
{
    auto task = m_executor->run([files = m_files, imageID] { files->removeImage(imageID); });
    co_await std::move(task);
}

} // namespace qh
