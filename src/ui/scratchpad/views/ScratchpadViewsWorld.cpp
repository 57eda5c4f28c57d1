/*
 * Sets up a working note library in a temporary folder, with a window model on top, and puts a
 * switchable failure in the path of content saves. Sessions made here write to the wrapper, which
 * passes the write to the real library sessions or refuses it; change signals come back the same
 * way. Seeded notes skip the wrapper and go straight to the library, so the failure switch does
 * not touch them. The constructor runs the event loop until the library is loaded, so notes can be
 * added once it returns.
 */
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"

#include "core/EventWait.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"

#include <QCoreApplication>

namespace qh {

ScratchpadFailingSessions::ScratchpadFailingSessions(ScratchpadLibrary &library)
    : m_inner(library)
{
    // The window model listens to this wrapper, not to the inner object, so a change signal that
    // is not passed on here would not reach it.
    connect(&m_inner, &ScratchpadSessionLibrary::deletedChanged, this, &ScratchpadSessionLibrary::deletedChanged);
    connect(&m_inner, &ScratchpadSessionLibrary::failedMetadataChanged, this, &ScratchpadSessionLibrary::failedMetadataChanged);
    connect(&m_inner, &ScratchpadSessionLibrary::notesChanged, this, &ScratchpadSessionLibrary::notesChanged);
}

std::optional<ScratchpadNote> ScratchpadFailingSessions::note(const QUuid &id) const { return m_inner.note(id); }
QSet<QUuid> ScratchpadFailingSessions::deleted() const { return m_inner.deleted(); }
QSet<QUuid> ScratchpadFailingSessions::failedMetadata() const { return m_inner.failedMetadata(); }

void ScratchpadFailingSessions::saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                                            std::function<void(bool)> completion)
{
    // The refusal is reported before this call returns, and the inner library gets nothing, so the
    // stored note keeps its earlier content.
    if (failSaves) {
        completion(false);
        return;
    }
    m_inner.saveContent(noteID, blocks, source, std::move(completion));
}

void ScratchpadFailingSessions::retryFailedMetadata(const QUuid &noteID) { m_inner.retryFailedMetadata(noteID); }
bool ScratchpadFailingSessions::metadataPending(const QUuid &noteID) const { return m_inner.metadataPending(noteID); }
void ScratchpadFailingSessions::rename(const QUuid &noteID, const QString &title) { m_inner.rename(noteID, title); }
bool ScratchpadFailingSessions::hasWrites() const { return m_inner.hasWrites(); }
QCoro::Task<void> ScratchpadFailingSessions::waitForWrites() { return m_inner.waitForWrites(); }

QCoro::Task<Result<ScratchpadImageRef>> ScratchpadFailingSessions::saveImage(QByteArray bytes, int existingCount)
{
    return m_inner.saveImage(std::move(bytes), existingCount);
}

void ScratchpadFailingSessions::removeImage(const QUuid &imageID) { m_inner.removeImage(imageID); }
QCoro::Task<std::optional<QString>> ScratchpadFailingSessions::imagePath(QUuid imageID) { return m_inner.imagePath(imageID); }

ScratchpadViewsWorld::ScratchpadViewsWorld(ManualClock &clock, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_now(std::move(now))
    , m_store(m_dir.path(), m_now)
    , m_library(m_store, [this] { return scratchpadTime(m_now().addSecs(m_offset)); })
    , m_sessions(m_library)
    , model(&m_sessions, [this](std::optional<QUuid> id) { return makeSession(id); }, [](const QString &, const QString &) { return qint64(1); },
            m_clock)
{
    auto load = m_library.loadIfNeeded();
    processEventsUntil([this] { return m_library.isLoaded(); }, 10000);
    services.library = &m_library;
    services.dictationKey = [] { return std::optional<QString>(QStringLiteral("Alt")); };
    services.now = m_now;
}

ScratchpadViewsWorld::~ScratchpadViewsWorld() = default;

QUuid ScratchpadViewsWorld::addNote(const QString &title, const ScratchpadBlocks &blocks, int minutesAgo, bool pinned)
{
    const QUuid id = QUuid::createUuid();
    // Shifts the library's time while this note is written: 5 minutes ago gives -300 seconds. The
    // title and pin calls stay inside the shift too, and the reset below puts later edits back at
    // the present.
    m_offset = -60 * qint64(minutesAgo);
    m_library.saveDocument(ScratchpadDocument{blocks}, id, ScratchpadEditSource::typed());
    if (!title.isEmpty())
        m_library.setTitle(title, id);
    if (pinned)
        m_library.setPinned(true, id);
    m_offset = 0;
    return id;
}

std::unique_ptr<ScratchpadSession> ScratchpadViewsWorld::makeSession(std::optional<QUuid> id)
{
    // Passing the wrapper here is what lets failSaves reach a tab's saves.
    return std::make_unique<ScratchpadSession>(
        id, &m_sessions, [](const ScratchpadBlocks &blocks) { return std::make_unique<ScratchpadEditorController>(blocks); }, m_clock);
}

} // namespace qh
