/*
 * Turns one stored meeting entry, together with what the shared services answer at that moment,
 * into the texts, status, menus and actions of a row. Titles, status and counts are worked out
 * afresh on each call, so a view has to read them again whenever changed() fires. Write notes,
 * retry, copy, export and delete run as coroutines that may still be suspended when the model is
 * destroyed. What they use after a co_await is therefore copied beforehand or checked first.
 */
#include "ui/meetings/rows/MeetingRowModel.h"

#include "ui/design/controls/QHCountText.h"

#include "insertion/paste/UserClipboard.h"
#include "meetings/notes/MeetingNotesRichCopy.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/rows/MeetingRowServices.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTimer>

namespace qh {

namespace {
// The menu action takes destructive before enabled, the reverse of this parameter list. Both are
// bools, so a mix-up would compile silently.
QHMenuItem action(const QString &id, const QString &title, const QString &icon, bool enabled, bool destructive,
                  std::function<void()> perform)
{
    return QHMenuItem{QHMenuItem::Action{id, title, icon, {}, std::nullopt, destructive, enabled, std::move(perform)}};
}
} // namespace

MeetingRowModel::MeetingRowModel(MeetingStore::IndexEntry entry, MeetingRowServices &services, OpenHandler onOpen,
                                 QObject *parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_services(services)
    , m_onOpen(std::move(onOpen))
{
    // Passed on without looking at which meeting changed: a change in the services makes every
    // connected row model emit changed().
    connect(&services, &MeetingRowServices::changed, this, &MeetingRowModel::changed);
}

// Coroutines hold their own copy of this pointer, so after a co_await they can still read false
// here and leave the destroyed members alone.
MeetingRowModel::~MeetingRowModel() { *m_alive = false; }

void MeetingRowModel::setEntry(MeetingStore::IndexEntry entry)
{
    // An equal entry emits nothing, which spares listeners a pointless refresh.
    if (entry == m_entry)
        return;
    m_entry = std::move(entry);
    Q_EMIT changed();
}

QString MeetingRowModel::title() const
{
    // A missing title and an empty one both fall back to the placeholder.
    if (m_entry.title && !m_entry.title->isEmpty())
        return *m_entry.title;
    return tr("Untitled meeting");
}

QString MeetingRowModel::subtitle() const
{
    QStringList parts{m_services.timeText(m_entry.startedAt)};
    // Meetings under a minute show no duration: 59 seconds leaves it out, 60 shows it.
    if (m_entry.durationSeconds >= 60)
        parts << m_services.durationText(m_entry.durationSeconds);
    if (const auto app = m_services.appName(m_entry); app && !app->isEmpty())
        parts << *app;
    return bulletJoined(parts, false);
}

MeetingRowStatusInputs MeetingRowModel::statusInputs() const
{
    // failureCode, aiUnavailable and waitingForSpace are optional callbacks and are tested before
    // the call; an unset one counts as no code, no reason and not waiting.
    MeetingRowStatusInputs inputs;
    inputs.phase = m_entry.phase;
    inputs.notes = m_entry.notes;
    inputs.processingStep = m_entry.processingStep;
    inputs.live = m_services.liveState(m_entry.id);
    inputs.activity = m_services.activity(m_entry.id);
    inputs.failureCode = m_services.failureCode ? m_services.failureCode(m_entry.id) : QString();
    inputs.aiUnavailable = m_services.aiUnavailable ? m_services.aiUnavailable() : QString();
    inputs.canWriteNotes = m_services.canWriteNotes(m_entry.id);
    inputs.notesWithAI = m_services.notesWithAI();
    inputs.waitingForSpace = m_services.waitingForSpace && m_services.waitingForSpace(m_entry.id);
    return inputs;
}

MeetingRowStatus MeetingRowModel::status() const
{
    // The shared rules decide first, then this model's own running tasks are laid over the result.
    // A running write hides the offer entirely, while a running retry keeps the stalled status and
    // drops only its button.
    MeetingRowStatus status = meetingRowStatus(statusInputs());
    // An action whose task is still running is not offered a second time.
    if (status.kind == MeetingRowStatus::Kind::WriteNotes && m_writingNotes)
        return {};
    if (status.kind == MeetingRowStatus::Kind::Stalled && m_retrying)
        status.offersRetry = false;
    return status;
}

std::optional<MeetingTaskCount> MeetingRowModel::taskCount() const
{
    // Archived tasks count in neither number. With one open, one done and one archived done task
    // the result is done 1, total 2. If all are archived there is no count at all, rather than 0 /
    // 0.
    MeetingTaskCount count;
    for (const auto &task : m_services.tasks(m_entry.id)) {
        if (task.isArchived)
            continue;
        ++count.total;
        if (task.isDone)
            ++count.done;
    }
    if (count.total == 0)
        return std::nullopt;
    return count;
}

QString MeetingRowModel::taskCountText(const MeetingTaskCount &count)
{
    return QString::number(count.done) + QStringLiteral(" / ") + QString::number(count.total);
}

QString MeetingRowModel::taskCountHelp(const MeetingTaskCount &count)
{
    // "1 of 1 task done": the form follows the total, which fills %1 first.
    return countText(count.total, tr("%2 of %1 task done"), tr("%2 of %1 tasks done")).arg(groupedNumber(count.done));
}

// liveState has three answers: none, false and true. Either of the two live values blocks
// deletion.
bool MeetingRowModel::isDeletable() const { return !m_services.liveState(m_entry.id).has_value(); }

// True only when a live state exists and is false. An empty optional does not equal false, so a
// meeting that isn't live gives false here; writing !liveState(...) would turn that around.
bool MeetingRowModel::showsRecording() const { return m_services.liveState(m_entry.id) == false; }

bool MeetingRowModel::offersWriteNotes() const { return !m_writingNotes && meetingRowOffersWriteNotes(statusInputs()); }

bool MeetingRowModel::offersRetry() const { return !m_retrying && meetingRowOffersRetry(statusInputs()); }

void MeetingRowModel::setShowsFolders(bool shown)
{
    // Emitting only on a real change lets a view set this back from its own handler without a
    // loop.
    if (shown == m_showsFolders)
        return;
    m_showsFolders = shown;
    Q_EMIT showsFoldersChanged(shown);
}

QList<QHMenuItem> MeetingRowModel::actionMenu()
{
    // Read once for the three copy and export items. The menu is a snapshot, so it must be built
    // again to follow a later change, and its callbacks use this model, which has to outlive them.
    const bool ready = isReady();
    return {
        action(QStringLiteral("copy"), tr("Copy Notes"), QStringLiteral("copy"), ready, false, [this] { copyNotes(); }),
        action(QStringLiteral("markdown"), tr("Copy as Markdown"), QStringLiteral("alignLeft"), ready, false,
               [this] { copyMarkdown(); }),
        action(QStringLiteral("export"), tr("Export…"), QStringLiteral("share"), ready, false, [this] { exportMarkdown(); }),
        QHMenuItem{QHMenuItem::Divider{QStringLiteral("divider.delete")}},
        action(QStringLiteral("delete"), tr("Delete"), QStringLiteral("trash"), isDeletable(), true, [this] { deleteMeeting(); }),
    };
}

QList<QHMenuItem> MeetingRowModel::contextMenu()
{
    QList<QHMenuItem> items{
        action(QStringLiteral("open"), tr("Open"), QStringLiteral("arrowUpRight"), true, false, [this] { open(); }),
        action(QStringLiteral("folder"), tr("Add to Folder"), QStringLiteral("folderPlus"), true, false,
               [this] { addToFolderDeferred(); }),
        QHMenuItem{QHMenuItem::Divider{QStringLiteral("divider.actions")}},
    };
    items << actionMenu();
    return items;
}

QList<MeetingRowAction> MeetingRowModel::accessibilityActions()
{
    // Unlike the menus, which show unavailable items disabled, this list leaves them out. The
    // folder picker opens directly, since there is no menu to wait for.
    QList<MeetingRowAction> actions;
    if (offersRetry())
        actions << MeetingRowAction{tr("Retry"), [this] { retry(); }};
    if (offersWriteNotes())
        actions << MeetingRowAction{tr("Write notes"), [this] { writeNotes(); }};
    actions << MeetingRowAction{tr("Add to Folder"), [this] { setShowsFolders(true); }};
    if (isReady())
        actions << MeetingRowAction{tr("Copy Notes"), [this] { copyNotes(); }};
    if (isDeletable())
        actions << MeetingRowAction{tr("Delete"), [this] { deleteMeeting(); }};
    return actions;
}

void MeetingRowModel::open() const
{
    // No tab is named here, in contrast to openTasks().
    if (m_onOpen)
        m_onOpen(std::nullopt);
}

void MeetingRowModel::openTasks() const
{
    if (m_onOpen)
        m_onOpen(MeetingPageTab::Tasks);
}

void MeetingRowModel::setBusy(bool &flag, bool value)
{
    // The flag is m_writingNotes or m_retrying. Emitting changed() makes views read status()
    // again, so the offer disappears at the start and can return at the end.
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

QCoro::Task<void> MeetingRowModel::runWriteNotes()
{
    // The flag is set before the first suspension, so a second click during the task ends here.
    if (m_writingNotes || !m_services.writeNotes)
        co_return;
    setBusy(m_writingNotes, true);
    const auto alive = m_alive;
    const QUuid id = m_entry.id;
    co_await m_services.writeNotes(id);
    // The model may be gone by now; the local copy must be checked before any member is touched.
    if (*alive)
        setBusy(m_writingNotes, false);
}

QCoro::Task<void> MeetingRowModel::runRetry()
{
    if (m_retrying || !m_services.retry)
        co_return;
    setBusy(m_retrying, true);
    const auto alive = m_alive;
    const QUuid id = m_entry.id;
    // Taken before waiting, as setEntry() may replace the entry while the retry runs.
    const MeetingPhase phase = m_entry.phase;
    co_await m_services.retry(id, phase);
    if (*alive)
        setBusy(m_retrying, false);
}

// A QCoro task starts at once and runs on after its Task object is dropped, so the result can be
// ignored.
void MeetingRowModel::writeNotes() { runWriteNotes(); }
void MeetingRowModel::retry() { runRetry(); }

QCoro::Task<void> MeetingRowModel::runCopy(Copy kind)
{
    // The row may go while the drafts save; everything it needs is copied first.
    const auto alive = m_alive;
    const QUuid id = m_entry.id;
    MeetingRowServices *services = &m_services;
    // From here on the work depends on the services, not on the row: a copy still finishes after
    // the row is gone. The guard is tested again after each wait.
    QPointer<MeetingRowServices> guard(services);
    const OpenHandler onOpen = m_onOpen;
    const bool saved = co_await services->flushDrafts(id);
    if (!guard)
        co_return;
    // Unsaved drafts would make the copy out of date, so nothing is copied and the meeting opens
    // at its summary instead.
    if (!saved) {
        if (onOpen)
            onOpen(MeetingPageTab::Summary);
        co_return;
    }
    // The notes are read only after pending writes are finished, so that the text includes them.
    co_await services->awaitPendingWrite();
    if (!guard)
        co_return;
    switch (kind) {
    case Copy::RichText: {
        // No co_await inside ?: here: g++ 12 destroys the awaited result too early there.
        std::optional<QString> text;
        if (services->notesText)
            text = co_await services->notesText(id);
        if (!guard)
            co_return;
        const auto data = meetingrichcopy::mimeData(text);
        // Missing data, a missing clipboard or a failed copy all end in the same failure message;
        // success shows none here.
        const bool copied = data && services->clipboard && copyMimeData(*services->clipboard, *data);
        if (!copied && services->toasts)
            showCopyNotesResult(false, std::nullopt, *services->toasts);
        break;
    }
    case Copy::Markdown: {
        const bool copied = co_await copyMeetingNotes(id, services->notesText, services->clipboard);
        if (guard && !copied && services->toasts)
            showCopyNotesResult(false, std::nullopt, *services->toasts);
        break;
    }
    case Copy::Export: {
        std::optional<MeetingMarkdownFile> file;
        if (services->markdownExport)
            file = co_await services->markdownExport(id);
        // The file is still empty when no exporter is set, and is handed on in that state.
        if (guard && services->dialogs)
            exportMeetingMarkdown(file, *services->dialogs, services->chooseSaveFile);
        break;
    }
    }
}

QCoro::Task<void> MeetingRowModel::runCopyNotes() { return runCopy(Copy::RichText); }
QCoro::Task<void> MeetingRowModel::runCopyMarkdown() { return runCopy(Copy::Markdown); }
QCoro::Task<void> MeetingRowModel::runExport() { return runCopy(Copy::Export); }

void MeetingRowModel::copyNotes() { runCopyNotes(); }
void MeetingRowModel::copyMarkdown() { runCopyMarkdown(); }
void MeetingRowModel::exportMarkdown() { runExport(); }

void MeetingRowModel::deleteMeeting()
{
    if (!m_services.deleteMeeting)
        return;
    // The callback and id are parameters because a coroutine keeps those in its own frame.
    // Captures would live in the temporary lambda and be gone after the first suspension.
    [](std::function<QCoro::Task<void>(QUuid)> remove, QUuid id) -> QCoro::Task<void> {
        co_await remove(id);
    }(m_services.deleteMeeting, m_entry.id);
}

// Passing this as the timer's context drops the call if the model is destroyed before the next
// turn.
void MeetingRowModel::addToFolderDeferred()
{
    // The menu's action is still running: the picker opens on the next turn, once it closed.
    QTimer::singleShot(0, this, [this] { setShowsFolders(true); });
}

} // namespace qh

#include "moc_MeetingRowModel.cpp"
