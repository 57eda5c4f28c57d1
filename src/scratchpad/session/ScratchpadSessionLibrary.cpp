/*
 * Adapts the note library to the narrow interface that sessions use. Note content, titles and
 * metadata go to the library itself, while image calls go straight to its store. Change signals
 * are passed on unchanged, so a session can connect to the interface without knowing the library.
 * The adapter keeps no copy of any note.
 */
#include "scratchpad/session/ScratchpadSessionLibrary.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

namespace qh {

// Holds the library by reference and does not own it, so the library must outlive this object.
ScratchpadLibrarySessions::ScratchpadLibrarySessions(ScratchpadLibrary &library, QObject *parent)
    : ScratchpadSessionLibrary(parent), m_library(library)
{
    connect(&library, &ScratchpadLibrary::deletedChanged, this, &ScratchpadSessionLibrary::deletedChanged);
    connect(&library, &ScratchpadLibrary::failedMetadataChanged, this, &ScratchpadSessionLibrary::failedMetadataChanged);
    connect(&library, &ScratchpadLibrary::notesChanged, this, &ScratchpadSessionLibrary::notesChanged);
}

std::optional<ScratchpadNote> ScratchpadLibrarySessions::note(const QUuid &id) const { return m_library.note(id); }
QSet<QUuid> ScratchpadLibrarySessions::deleted() const { return m_library.deleted(); }
QSet<QUuid> ScratchpadLibrarySessions::failedMetadata() const { return m_library.failedMetadata(); }

void ScratchpadLibrarySessions::saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                                            std::function<void(bool)> completion)
{
    // The library works on whole documents, so the bare block list is wrapped first. The
    // completion is moved along and reports straight back to the session.
    m_library.saveDocument(ScratchpadDocument{blocks}, noteID, source, std::move(completion));
}

void ScratchpadLibrarySessions::retryFailedMetadata(const QUuid &noteID) { m_library.retryFailedMetadata(noteID); }
// Sessions use this to hold back closing or switching until the title and the like are stored.
bool ScratchpadLibrarySessions::metadataPending(const QUuid &noteID) const { return m_library.hasPendingMetadata(noteID); }
// The library takes the title first and the ID second, the reverse of this interface.
void ScratchpadLibrarySessions::rename(const QUuid &noteID, const QString &title) { m_library.setTitle(title, noteID); }
bool ScratchpadLibrarySessions::hasWrites() const { return m_library.hasQueuedWrites(); }
QCoro::Task<void> ScratchpadLibrarySessions::waitForWrites() { return m_library.waitForWrites(); }

QCoro::Task<Result<ScratchpadImageRef>> ScratchpadLibrarySessions::saveImage(QByteArray bytes, int existingCount)
{
    // The bytes are moved through to spare a copy of the image.
    return m_library.store().saveImage(std::move(bytes), existingCount);
}

void ScratchpadLibrarySessions::removeImage(const QUuid &imageID)
{
    // Fire and forget: the store runs it on its own queue.
    QCoro::Task<void> task = m_library.store().removeImage(imageID);
    // Dropping the task does not stop a QCoro coroutine that has started, but nobody learns
    // whether the removal worked.
    Q_UNUSED(task);
}

QCoro::Task<std::optional<QString>> ScratchpadLibrarySessions::imagePath(QUuid imageID)
{
    return m_library.store().imagePath(imageID);
}

} // namespace qh

#include "moc_ScratchpadSessionLibrary.cpp"
