#pragma once

#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"
#include "scratchpad/session/ScratchpadWindowModel.h"

#include <QTemporaryDir>

namespace qh {

// The library's session side, with saves that fail on request.
class ScratchpadFailingSessions final : public ScratchpadSessionLibrary {
public:
    explicit ScratchpadFailingSessions(ScratchpadLibrary &library);
    bool failSaves = false;

    std::optional<ScratchpadNote> note(const QUuid &id) const override;
    QSet<QUuid> deleted() const override;
    QSet<QUuid> failedMetadata() const override;
    void saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                     std::function<void(bool)> completion) override;
    void retryFailedMetadata(const QUuid &noteID) override;
    bool metadataPending(const QUuid &noteID) const override;
    void rename(const QUuid &noteID, const QString &title) override;
    bool hasWrites() const override;
    QCoro::Task<void> waitForWrites() override;
    QCoro::Task<Result<ScratchpadImageRef>> saveImage(QByteArray bytes, int existingCount) override;
    void removeImage(const QUuid &imageID) override;
    QCoro::Task<std::optional<QString>> imagePath(QUuid imageID) override;

private:
    ScratchpadLibrarySessions m_inner;
};

// A scratchpad window's world for screens and tests: a loaded note library in a temporary folder,
// notes added at chosen ages, and a window model over it whose tabs edit with the real editor.
class ScratchpadViewsWorld : public QObject {
public:
    ScratchpadViewsWorld(ManualClock &clock, std::function<QDateTime()> now, QObject *parent = nullptr);
    ~ScratchpadViewsWorld() override;

    ScratchpadLibrary &library() { return m_library; }
    ScratchpadFailingSessions &sessions() { return m_sessions; }
    // Adds a note changed `minutesAgo` minutes before `now`.
    QUuid addNote(const QString &title, const ScratchpadBlocks &blocks, int minutesAgo = 5, bool pinned = false);
    ScratchpadSession *open(const std::optional<QUuid> &id) { return model.openSession(id); }
    // The folder the notes are stored in.
    QString root() const { return m_dir.path(); }

private:
    std::unique_ptr<ScratchpadSession> makeSession(std::optional<QUuid> id);

    QTemporaryDir m_dir;
    ManualClock &m_clock;
    std::function<QDateTime()> m_now;
    qint64 m_offset = 0;
    ScratchpadNoteStore m_store;
    ScratchpadLibrary m_library;
    ScratchpadFailingSessions m_sessions;

public:
    ScratchpadWindowModel model;
    ScratchpadViewServices services;
};

} // namespace qh
