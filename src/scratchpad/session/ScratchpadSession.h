#pragma once

#include "core/Clock.h"
#include "core/Result.h"
#include "scratchpad/notes/ScratchpadPorts.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class ScratchpadSessionLibrary;

// One open note of a scratchpad window (a tab) and the only way its editor's content reaches the
// library: it saves two seconds after the last edit (every edit restarts the wait), at once after
// a transform or a restored version, and whenever the window layer flushes it; each save carries
// the origin of its edits. Results of older revisions are dropped, and deferred actions (closing
// the tab, showing another note) run only once the note is stored. Holds the library weakly; the
// window layer holds the session. Main thread.
class ScratchpadSession final : public ScratchpadSessionPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadSession)
public:
    enum class BottomBar { None, Transforms, Formatting };
    using EditorFactory = std::function<std::unique_ptr<ScratchpadEditorPort>(const ScratchpadBlocks &)>;

    static constexpr Duration defaultAutosaveDelay = std::chrono::seconds(2);

    ScratchpadSession(std::optional<QUuid> noteID, ScratchpadSessionLibrary *library, const EditorFactory &makeEditor,
                      Clock &clock, std::optional<Duration> autosaveDelay = std::nullopt, QObject *parent = nullptr);
    ~ScratchpadSession() override;

    // ScratchpadSessionPort
    QUuid id() const override { return m_id; }
    QUuid noteID() const override { return m_noteID; }
    ScratchpadEditorPort *editor() const override { return m_editor.get(); }
    bool isReadOnly() const override { return m_isReadOnly; }
    bool isDirty() const override { return m_isDirty; }
    bool contentSaveFailed() const override { return m_contentSaveFailed; }
    bool isDiscarded() const override { return m_isDiscarded; }
    ScratchpadTransformsModel *transforms() const override { return m_transforms; }
    void flush() override;
    void discard() override;
    bool applyRewrite(const QString &markdown, const ScratchpadTransformTarget &target, bool custom, const QString &prompt) override;

    BottomBar bottomBar() const { return m_bottomBar; }
    void setBottomBar(BottomBar bar);
    bool deletionLocked() const { return m_deletionLocked; }
    qint64 revision() const { return m_revision; }
    std::optional<ScratchpadEditSource> pendingSource() const { return m_pendingSource; }
    bool saveFailed() const;
    bool hasNote() const;
    QString title() const;

    void handleEdit(const ScratchpadEditSource &source);
    void scheduleAutosave();
    void whenSaved(std::function<void()> action);
    void open(const QUuid &noteID);
    bool applyTransform(const QString &markdown, const ScratchpadTransformTarget &target, const ScratchpadEditSource &source);
    void replaceDocument(const ScratchpadBlocks &blocks, const ScratchpadEditSource &source);
    void rename(const QString &title);
    void refreshEditability();
    void setDeletionLocked(bool locked);
    bool handleEscape();
    QCoro::Task<std::optional<QString>> imagePath(QUuid imageID);
    // Stores an image for this note. Fails "cancelled" when the note is deleted, the tab shows
    // another note or is closed meanwhile (the stored file is removed again).
    QCoro::Task<Result<ScratchpadImageRef>> importImage(QByteArray data, int existingCount);

    // The merged origin of unsaved edits when `next` follows `pending`.
    static ScratchpadEditSource mergedSource(const std::optional<ScratchpadEditSource> &pending, const ScratchpadEditSource &next);

    // Set by the window layer.
    std::function<void()> onEdit;
    std::function<void()> onDocumentOpened;
    std::function<bool(const QUuid &)> canOpenDocument;

Q_SIGNALS:
    // Any of the observable state changed (flags, note, title, failures).
    void changed();

private:
    void saveFinished(bool success, qint64 revision, const ScratchpadEditSource &source);
    QCoro::Task<void> runAfterMetadata(qint64 revision, QUuid noteID);
    void cancelAutosave();
    void setDirty(bool dirty);
    void edited();

    const QUuid m_id = QUuid::createUuid();
    QUuid m_noteID;
    std::unique_ptr<ScratchpadEditorPort> m_editor;
    ScratchpadTransformsModel *m_transforms = nullptr;
    QPointer<ScratchpadSessionLibrary> m_library;
    Clock &m_clock;
    Duration m_autosaveDelay;
    BottomBar m_bottomBar = BottomBar::None;
    bool m_isReadOnly = false;
    bool m_isDirty = false;
    bool m_contentSaveFailed = false;
    bool m_deletionLocked = false;
    qint64 m_revision = 0;
    std::optional<qint64> m_submittedRevision;
    std::function<void()> m_afterSave;
    bool m_isDiscarded = false;
    std::optional<ScratchpadEditSource> m_pendingSource;
    std::shared_ptr<void> m_autosave;
};

} // namespace qh
