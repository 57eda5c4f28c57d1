#pragma once

#include "core/Result.h"
#include "scratchpad/notes/ScratchpadNote.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class ScratchpadLibrary;

// What an editing session asks of the note library, so that tests can stand in for it and hold a
// save's completion as long as they like. Main thread.
class ScratchpadSessionLibrary : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<ScratchpadNote> note(const QUuid &id) const = 0;
    virtual QSet<QUuid> deleted() const = 0;
    virtual QSet<QUuid> failedMetadata() const = 0;
    // The completion may run before this returns.
    virtual void saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                             std::function<void(bool stored)> completion) = 0;
    virtual void retryFailedMetadata(const QUuid &noteID) = 0;
    // A metadata write of the note is in flight, or its last one failed.
    virtual bool metadataPending(const QUuid &noteID) const = 0;
    virtual void rename(const QUuid &noteID, const QString &title) = 0;
    virtual bool hasWrites() const = 0;
    virtual QCoro::Task<void> waitForWrites() = 0;
    virtual QCoro::Task<Result<ScratchpadImageRef>> saveImage(QByteArray bytes, int existingCount) = 0;
    virtual void removeImage(const QUuid &imageID) = 0;
    virtual QCoro::Task<std::optional<QString>> imagePath(QUuid imageID) = 0;

Q_SIGNALS:
    void deletedChanged();
    void failedMetadataChanged();
    void notesChanged();
};

// The real library and its note store behind that interface.
class ScratchpadLibrarySessions final : public ScratchpadSessionLibrary {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadLibrarySessions)
public:
    explicit ScratchpadLibrarySessions(ScratchpadLibrary &library, QObject *parent = nullptr);

    std::optional<ScratchpadNote> note(const QUuid &id) const override;
    QSet<QUuid> deleted() const override;
    QSet<QUuid> failedMetadata() const override;
    void saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                     std::function<void(bool stored)> completion) override;
    void retryFailedMetadata(const QUuid &noteID) override;
    bool metadataPending(const QUuid &noteID) const override;
    void rename(const QUuid &noteID, const QString &title) override;
    bool hasWrites() const override;
    QCoro::Task<void> waitForWrites() override;
    QCoro::Task<Result<ScratchpadImageRef>> saveImage(QByteArray bytes, int existingCount) override;
    void removeImage(const QUuid &imageID) override;
    QCoro::Task<std::optional<QString>> imagePath(QUuid imageID) override;

private:
    ScratchpadLibrary &m_library;
};

} // namespace qh
