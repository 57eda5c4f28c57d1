#pragma once

#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/rows/MeetingRowStatus.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingRowServices;

// The done and total counts of a meeting's tasks that are not archived.
struct MeetingTaskCount {
    int done = 0;
    int total = 0;
    bool allDone() const { return done == total; }
    bool operator==(const MeetingTaskCount &) const = default;
};

// One accessibility action of a row.
struct MeetingRowAction {
    QString title;
    std::function<void()> perform;
};

// What a past meeting's row shows and does, from its index entry and the row services: title,
// subtitle, status tail, task count, the two menus and the accessibility actions. "Write notes"
// and "Retry" run one at a time per row: while one runs its action is not offered again, so a
// second click cannot queue a second job. Main thread.
class MeetingRowModel : public QObject {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(std::optional<MeetingPageTab>)>;

    MeetingRowModel(MeetingStore::IndexEntry entry, MeetingRowServices &services, OpenHandler onOpen,
                    QObject *parent = nullptr);
    ~MeetingRowModel() override;

    const MeetingStore::IndexEntry &entry() const { return m_entry; }
    void setEntry(MeetingStore::IndexEntry entry);
    MeetingRowServices &services() const { return m_services; }
    MeetingsNavigator::Selection selection() const { return MeetingsNavigator::Selection::meeting(m_entry.id); }

    QString title() const;
    QString subtitle() const;
    MeetingRowStatusInputs statusInputs() const;
    MeetingRowStatus status() const;
    std::optional<MeetingTaskCount> taskCount() const;
    static QString taskCountText(const MeetingTaskCount &count);
    static QString taskCountHelp(const MeetingTaskCount &count);
    bool isReady() const { return m_entry.phase == MeetingPhase::Ready; }
    bool isDeletable() const;
    // The coordinator is recording this meeting and not paused.
    bool showsRecording() const;

    bool isWritingNotes() const { return m_writingNotes; }
    bool isRetrying() const { return m_retrying; }
    bool offersWriteNotes() const;
    bool offersRetry() const;

    bool showsFolders() const { return m_showsFolders; }

    QList<QHMenuItem> actionMenu();
    QList<QHMenuItem> contextMenu();
    QList<MeetingRowAction> accessibilityActions();

    void open() const;
    void openTasks() const;
    // Each starts a task on the main thread working on the entry as it is now.
    void writeNotes();
    void retry();
    void copyNotes();
    void copyMarkdown();
    void exportMarkdown();
    void deleteMeeting();
    void addToFolderDeferred();

    // The same actions, for callers that wait for them.
    QCoro::Task<void> runWriteNotes();
    QCoro::Task<void> runRetry();
    QCoro::Task<void> runCopyNotes();
    QCoro::Task<void> runCopyMarkdown();
    QCoro::Task<void> runExport();

public Q_SLOTS:
    void setShowsFolders(bool shown);

Q_SIGNALS:
    void changed();
    void showsFoldersChanged(bool shown);

private:
    enum class Copy { RichText, Markdown, Export };
    QCoro::Task<void> runCopy(Copy kind);
    void setBusy(bool &flag, bool value);

    MeetingStore::IndexEntry m_entry;
    MeetingRowServices &m_services;
    OpenHandler m_onOpen;
    bool m_writingNotes = false;
    bool m_retrying = false;
    bool m_showsFolders = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
