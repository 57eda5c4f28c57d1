#pragma once

#include "core/Result.h"
#include "core/SerialExecutor.h"
#include "scratchpad/notes/ScratchpadNote.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

// The scratchpad's files below one root: "notes/<ID>.json", "versions/<ID>.json" and
// "images/<ID>.<ext>". Guards four hazards: files of a newer format are read but never written,
// unreadable files are moved aside and never deleted, a delete is two-phased (the note file is
// renamed to "<ID>.deleting" first, so a crash in between is finished at the next load), and an
// image is removed only when no note and no version can still refer to it.
//
// Every path is built from a parsed UUID, never from a file's name. Not thread-safe: one owner
// thread (ScratchpadNoteStore's executor) calls it.
class ScratchpadNoteFiles {
public:
    using Clock = std::function<QDateTime()>;

    // Image refusals carry these codes.
    static inline const QString unsupportedTypeCode = QStringLiteral("image_unsupported_type");
    static inline const QString tooLargeCode = QStringLiteral("image_too_large");
    static inline const QString tooManyCode = QStringLiteral("image_too_many");
    static inline const QString unreadableCode = QStringLiteral("image_unreadable");

    static constexpr qint64 maximumImageBytes = 5'242'880;
    static constexpr int maximumImages = 10;

    ScratchpadNoteFiles(QString root, Clock now);

    QString root() const { return m_root; }
    bool preservesUnknownImages() const { return m_preservesUnknownImages; }
    QSet<QUuid> readOnly() const { return m_readOnly; }

    Result<QList<ScratchpadNote>> loadAll();
    Status writeNote(const ScratchpadNote &note);
    Result<ScratchpadVersionLog> writeNote(const ScratchpadNote &note, const ScratchpadDocument &recording,
                                           const ScratchpadEditSource &source);
    ScratchpadVersionLog versionLog(const QUuid &noteID);
    Status remove(const QUuid &noteID, const QList<ScratchpadNote> &remaining);
    Status removeAll();
    void pruneImages(const QList<ScratchpadNote> &keeping, double olderThanSeconds);
    Result<ScratchpadImageRef> saveImage(const QByteArray &bytes, int imageCount);
    std::optional<QString> imagePath(const QUuid &imageID) const;
    void removeImage(const QUuid &imageID);

    // The extension of the image type the first bytes announce (png, jpeg, gif, bmp, webp).
    static std::optional<QString> imageType(const QByteArray &bytes);

    QString notePath(const QUuid &id) const;
    QString versionLogPath(const QUuid &id) const;

private:
    Result<ScratchpadVersionLog> readVersionLog(const QUuid &id, const QString &path, bool quarantine);
    Status finishDeletion(const QUuid &id, const QString &marker, const QList<ScratchpadNote> &remaining);
    Status removeFiles(const QUuid &id, const QString &noteFile);
    std::optional<QSet<QUuid>> referencedImageIDs(const QList<ScratchpadNote> &notes);
    QString folder(const char *name) const;

    QString m_root;
    Clock m_now;
    QSet<QUuid> m_readOnly;
    bool m_preservesUnknownImages = false;
};

// The note store as its callers see it: every operation runs on one serial executor
// (".scratchpad.store"), one after another, and is awaited from the main thread.
class ScratchpadNoteStore {
public:
    ScratchpadNoteStore(QString root, ScratchpadNoteFiles::Clock now);
    ~ScratchpadNoteStore();

    QCoro::Task<Result<QList<ScratchpadNote>>> loadAll();
    QCoro::Task<Status> writeNote(ScratchpadNote note);
    QCoro::Task<Result<ScratchpadVersionLog>> writeNote(ScratchpadNote note, ScratchpadDocument recording, ScratchpadEditSource source);
    QCoro::Task<ScratchpadVersionLog> versionLog(QUuid noteID);
    QCoro::Task<Status> remove(QUuid noteID, QList<ScratchpadNote> remaining);
    QCoro::Task<Status> removeAll();
    QCoro::Task<void> pruneImages(QList<ScratchpadNote> keeping, double olderThanSeconds);
    QCoro::Task<Result<ScratchpadImageRef>> saveImage(QByteArray bytes, int imageCount);
    QCoro::Task<std::optional<QString>> imagePath(QUuid imageID);
    QCoro::Task<void> removeImage(QUuid imageID);

    // Blocks until every operation posted so far has run (tests, quitting).
    void waitForIdle();

private:
    std::shared_ptr<ScratchpadNoteFiles> m_files;
    std::unique_ptr<SerialExecutor> m_executor;
};

} // namespace qh
