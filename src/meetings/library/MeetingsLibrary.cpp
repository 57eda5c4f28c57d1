/*
 * Holds the published lists of meetings, tasks, digests and search matches, and carries task
 * edits, deletions and their undo through to the store. refresh() loads the store's entries and
 * calls reindex(); runIndexing() then brings the index up to date, and refreshTasks() publishes
 * its tasks and digests and repeats the current search. Task edits lie as pending values over the
 * indexed tasks until they are saved and read back, and their saves run one after another by
 * ticket. Store and index work runs through their run() calls. Coroutines that touch the object
 * again after a wait hold a copy of m_alive and test it first.
 */
#include "meetings/library/MeetingsLibrary.h"

#include "core/Clock.h"
#include "core/StoredJson.h"
#include "core/TextFolding.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsNavigator.h"

#include <QCollator>
#include <QTimeZone>


#include <algorithm>
#include <coroutine>
#include <memory>

namespace qh {

using library::Digest;
using library::TaskItem;

// Loads nothing by itself; the lists fill once refresh() or beginRefreshing() is called.
MeetingsLibrary::MeetingsLibrary(MeetingStore &store, MeetingPeopleStore &people, Clock &clock,
                                 std::optional<QString> userFirstName, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock),
      m_index(std::make_unique<MeetingLibraryIndex>(store, people, std::move(userFirstName)))
{
}

// Suspended coroutines share the flag behind m_alive, so they can still read it after the object
// is gone and return without touching a member. The loop and the undo window are cancelled as
// well, as both may be in the middle of a sleep.
MeetingsLibrary::~MeetingsLibrary()
{
    *m_alive = false;
    if (m_refreshLoop)
        m_refreshLoop->cancel();
    if (m_deletionExpiry)
        m_deletionExpiry->cancel();
}

void MeetingsLibrary::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    // The index gets its own copy of this hook. The others are read from m_hooks when they are
    // needed, so replacing them affects later calls.
    m_index->sync([correct = m_hooks.correctNotes](MeetingLibraryIndex &index) { index.setCorrectNotes(correct); });
}

// Stores the value before the signal, so that a handler reading the property sees the new one. An
// equal value emits nothing, which lets the refresh loop run again and again without redrawing
// views.
template<typename T>
void MeetingsLibrary::publish(T &field, T value, void (MeetingsLibrary::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*signal)();
}

QCoro::Task<void> MeetingsLibrary::refresh()
{
    const auto alive = m_alive;
    // Numbers the load so that answers arriving out of order can be told apart: if load 2 is
    // published before load 1 returns, load 1 finds 1 < 2 below and is dropped. A failed load also
    // leaves the present list as it is.
    const quint64 asked = ++m_refreshesAsked;
    auto load = m_store.run([](MeetingStore &s) { return s.loadIndex(); });
    auto index = co_await load;
    if (!*alive || !index || asked < m_refreshPublished)
        co_return;
    m_refreshPublished = asked;
    std::vector<MeetingStore::IndexEntry> list;
    list.reserve(size_t(index->size()));
    for (const auto &entry : *index)
        list.push_back(entry);
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.startedAt > b.startedAt; });
    publish(m_entries, std::move(list), &MeetingsLibrary::entriesChanged);
    publish(m_hasLoaded, true, &MeetingsLibrary::hasLoadedChanged);
    if (m_navigator) {
        // The navigator is handed the ids that are still listed.
        QSet<QUuid> ids;
        for (const auto &entry : m_entries)
            ids.insert(entry.id);
        m_navigator->forget(ids);
    }
    // Called even when the list came back unchanged; the index's own sync decides whether there is
    // anything to do.
    reindex();
}

// Puts a record just saved into the list without waiting for a load. A meeting not listed yet is
// left to the next refresh().
void MeetingsLibrary::showSaved(const MeetingRecord &record)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.id == record.id; });
    if (found == m_entries.end())
        return;
    // The store's index took the same entry when it saved.
    const MeetingStore::IndexEntry saved = MeetingStore::IndexEntry::fromRecord(record);
    if (*found == saved)
        return;
    // Takes a number of its own and marks it as published, so a load still under way, which may
    // have read the older entry, is dropped: load 5 returns to find 6 published.
    m_refreshPublished = ++m_refreshesAsked;
    std::vector<MeetingStore::IndexEntry> list = m_entries;
    list[size_t(found - m_entries.begin())] = saved;
    publish(m_entries, std::move(list), &MeetingsLibrary::entriesChanged);
    reindex();
}

// Counts the clients so that several can share one loop; each call needs its endRefreshing().
void MeetingsLibrary::beginRefreshing()
{
    ++m_refreshClients;
    if (m_refreshLoop)
        return;
    m_refreshLoop.emplace();
    // The task is not awaited: it runs on its own until its token is cancelled or the library
    // goes.
    refreshLoop(m_refreshLoop->token());
}

void MeetingsLibrary::endRefreshing()
{
    // Held at zero, so that a surplus call cannot cancel out a later beginRefreshing().
    m_refreshClients = std::max(0, m_refreshClients - 1);
    if (m_refreshClients == 0 && m_refreshLoop) {
        m_refreshLoop->cancel();
        // Emptied as well as cancelled, because beginRefreshing() takes a present m_refreshLoop to
        // mean that a loop is running.
        m_refreshLoop.reset();
    }
}

// The token is held by value, as endRefreshing() may destroy its source while the loop sleeps.
QCoro::Task<void> MeetingsLibrary::refreshLoop(CancellationToken token)
{
    const auto alive = m_alive;
    while (!token.isCancelled() && *alive) {
        auto refreshing = refresh();
        co_await refreshing;
        if (token.isCancelled() || !*alive)
            co_return;
        // Chosen anew after each load, so the pace follows the work that the entries now show.
        const Duration pause = hasPendingWork() ? Duration(kBusyRefresh) : Duration(kIdleRefresh);
        auto sleeping = m_clock.sleep(pause, token);
        co_await sleeping;
    }
}

// One run at a time. Requests during a run are merged: three of them lead to a single further run,
// which takes the entries as they are when it starts.
void MeetingsLibrary::reindex()
{
    if (m_indexing) {
        m_indexesAgain = true;
        return;
    }
    m_indexing = true;
    runIndexing();
}

QCoro::Task<void> MeetingsLibrary::runIndexing()
{
    const auto alive = m_alive;
    // A copy, since m_entries may be replaced while the index works through the list.
    const std::vector<MeetingStore::IndexEntry> entries = m_entries;
    auto syncing = m_index->run([entries](MeetingLibraryIndex &i) { return i.sync(entries); });
    const bool changed = co_await syncing;
    if (!*alive)
        co_return;
    // The first run publishes even when the sync reports no change. Tasks and digests are in place
    // before hasIndexed turns true, so whoever waits for that signal can read them.
    if (changed || !m_hasIndexed) {
        auto publishing = refreshTasks();
        co_await publishing;
        if (!*alive)
            co_return;
    }
    publish(m_hasIndexed, true, &MeetingsLibrary::hasIndexedChanged);
    // Cleared before the signal, so that a handler calling reindex() starts a run at once.
    m_indexing = false;
    Q_EMIT indexingFinished();
    if (m_indexesAgain) {
        m_indexesAgain = false;
        reindex();
    }
}

QCoro::Task<void> MeetingsLibrary::refreshTasks()
{
    const auto alive = m_alive;
    // Both are read in one call, so the tasks and digests published together come from the same
    // state of the index.
    auto reading = m_index->run([](MeetingLibraryIndex &i) { return std::make_pair(i.tasks(), i.digests()); });
    auto [tasks, digests] = co_await reading;
    if (!*alive)
        co_return;
    publish(m_indexedTasks, std::move(tasks), &MeetingsLibrary::indexedTasksChanged);
    publish(m_digests, std::move(digests), &MeetingsLibrary::digestsChanged);
    // The hits may have changed with the index, so the current query is run again.
    if (!m_searchQuery.isEmpty()) {
        auto searching = search(m_searchQuery);
        co_await searching;
    }
}

QCoro::Task<void> MeetingsLibrary::refreshMeeting(QUuid id)
{
    // For a meeting shown before the first synchronisation reached it; one already held is
    // read again only after an edit (refreshEdited()).
    if (m_digests.contains(id) || !isListedReady(id))
        co_return;
    const auto alive = m_alive;
    auto reading = m_index->run([id](MeetingLibraryIndex &i) {
        i.refreshDigest(id, true);
        const auto it = i.digests().constFind(id);
        return it == i.digests().cend() ? std::optional<Digest>() : std::optional<Digest>(*it);
    });
    const auto digest = co_await reading;
    // Another refresh may have published the same digest during the wait; then there is nothing to
    // announce.
    if (!*alive || !digest || m_digests.value(id) == *digest)
        co_return;
    // Adds this one digest and leaves the rest of the map and the list of all tasks alone;
    // refreshTasks() replaces both.
    m_digests.insert(id, *digest);
    Q_EMIT digestsChanged();
}

QCoro::Task<void> MeetingsLibrary::refreshEdited(QUuid id)
{
    // Read by force, also when the meeting has a digest: the edit just stored in it (a ticked
    // action item, a named voice) is what the caller wants to see.
    const auto alive = m_alive;
    // A meeting that is not listed as ready skips the forced read, but the tasks and digests are
    // still published again below.
    if (isListedReady(id)) {
        auto reading = m_index->run([id](MeetingLibraryIndex &i) { i.refreshDigest(id, true); });
        co_await reading;
        if (!*alive)
            co_return;
    }
    auto publishing = refreshTasks();
    co_await publishing;
}

bool MeetingsLibrary::isListedReady(const QUuid &id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.id == id && e.phase == MeetingPhase::Ready; });
}

namespace {

// Takes the guarded pointer by value, so that a callback kept longer than the library finds null
// and does nothing.
QCoro::Task<void> refreshIfAlive(QPointer<MeetingsLibrary> library, QUuid id)
{
    if (library)
        co_await library->refreshEdited(id);
}

} // namespace

// The callback holds no claim on the library: it may be stored anywhere and called at any time on
// the library's thread.
MeetingsLibrary::EditRefresh MeetingsLibrary::editRefresh(MeetingsLibrary &library)
{
    return [library = QPointer<MeetingsLibrary>(&library)](QUuid id) { return refreshIfAlive(library, id); };
}

// Wider than hasActiveMeeting(): a finished meeting whose notes are still waiting or being written
// counts too. It sets the pace of refreshLoop().
bool MeetingsLibrary::hasPendingWork() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) {
        return e.phase == MeetingPhase::Recording || e.phase == MeetingPhase::Paused || e.phase == MeetingPhase::Processing
               || e.notes == MeetingNotesState::Pending || e.notes == MeetingNotesState::WaitingForConnection
               || e.notes == MeetingNotesState::Generating;
    });
}

bool MeetingsLibrary::hasActiveMeeting() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &e) {
        return e.phase == MeetingPhase::Recording || e.phase == MeetingPhase::Paused || e.phase == MeetingPhase::Processing;
    });
}

QCoro::Task<void> MeetingsLibrary::search(QString query)
{
    const QString trimmed = query.trimmed();
    // Stored before the wait, as it is what a returning search compares itself with. An emptied or
    // changed query thereby discards the results of searches still running.
    m_searchQuery = trimmed;
    if (trimmed.isEmpty()) {
        publish(m_searchMatches, {}, &MeetingsLibrary::searchMatchesChanged);
        co_return;
    }
    const auto alive = m_alive;
    // The 200 hits are the best over all meetings together, not for each one.
    auto searching = m_index->run([trimmed](MeetingLibraryIndex &i) { return i.text().prefixSearch(trimmed, 200); });
    const auto hits = co_await searching;
    if (!*alive || m_searchQuery != trimmed)
        co_return;
    QHash<QUuid, std::vector<SearchMatch>> matches;
    for (const auto &hit : hits) {
        // Creates the meeting's entry before titles are skipped, so a meeting found by its title
        // alone is still among the matches, with an empty list.
        auto &list = matches[hit.meetingID];
        if (hit.document.kind == MeetingTextIndex::Kind::Title)
            continue;
        SearchMatch match{hit.document.kind, hit.document.utteranceID, MeetingTextIndex::snippet(hit.document.text, trimmed, 110)};
        // At most two passages per meeting, and the second only if it reads differently from the
        // first. Hits come best first, so the strongest ones are kept.
        if (list.empty() || (list.size() == 1 && list.front().snippet != match.snippet))
            list.push_back(std::move(match));
    }
    publish(m_searchMatches, std::move(matches), &MeetingsLibrary::searchMatchesChanged);
}

bool MeetingsLibrary::matches(const MeetingStore::IndexEntry &entry, const QString &filter)
{
    QStringView text(filter);
    while (!text.isEmpty() && (text.front() == QLatin1Char(' ') || text.front() == QLatin1Char('\t')))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    if (text.isEmpty())
        return true;
    // Both sides are folded in the same way, and the needle may stand anywhere in the title or the
    // app's name. A filter of nothing but spaces and tabs was accepted above and matches each
    // entry.
    const QString needle = foldedForSearch(text);
    for (const auto &candidate : {entry.title, entry.appDisplayName(MeetingCatalog::appLookup())}) {
        if (candidate && foldedForSearch(*candidate).contains(needle))
            return true;
    }
    return false;
}

std::vector<std::pair<QDate, std::vector<MeetingStore::IndexEntry>>> MeetingsLibrary::days(std::vector<MeetingStore::IndexEntry> entries)
{
    // The grouping below compares with the last group only, so entries of one day must stand next
    // to each other; without the sort a day could appear twice.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.startedAt > b.startedAt; });
    std::vector<std::pair<QDate, std::vector<MeetingStore::IndexEntry>>> out;
    for (auto &entry : entries) {
        // The day is the user's local one: a meeting started at 23:30 UTC belongs to the next day
        // at UTC+1.
        const QDate day = entry.startedAt.toLocalTime().date();
        if (out.empty() || out.back().first != day)
            out.emplace_back(day, std::vector<MeetingStore::IndexEntry>{});
        out.back().second.push_back(std::move(entry));
    }
    return out;
}

QCoro::Task<std::optional<MeetingsLibrary::LastTime>> MeetingsLibrary::lastTime(MeetingSeriesKey key, QDateTime moment)
{
    // A key without any part names no series, so the index is not asked.
    if (!key.externalID && !key.itemID && !key.title)
        co_return std::nullopt;
    auto finding = m_index->run([key, moment](MeetingLibraryIndex &i) { return i.previousMeeting(key, moment); });
    const auto digest = co_await finding;
    if (!digest)
        co_return std::nullopt;
    LastTime last{digest->id, digest->startedAt, {}, digest->openQuestions};
    for (const auto &task : digest->tasks) {
        // Open tasks that are the user's or have no owner; those of other people are left out,
        // while the open questions are taken over whole.
        if (!task.isDone && !task.isArchived && (task.isMine || !task.ownerToken))
            last.tasks << task.text;
    }
    // A previous meeting with nothing left open gives the same answer as no previous meeting.
    if (last.tasks.isEmpty() && last.questions.isEmpty())
        co_return std::nullopt;
    co_return last;
}

// ---- task edits

QString MeetingsLibrary::pendingKey(const TaskItem &item)
{
    return item.identity();
}

// Lays the pending edits of one task over its indexed value; none when a deletion is pending.
// Fields without a pending edit keep what the index read.
std::optional<TaskItem> MeetingsLibrary::withPending(const TaskItem &item) const
{
    const auto it = m_pendingTasks.constFind(pendingKey(item));
    if (it == m_pendingTasks.cend())
        return item;
    const PendingTask &pending = *it;
    if (pending.isDeleted == true)
        return std::nullopt;
    TaskItem out = item;
    if (pending.isDone)
        out.isDone = *pending.isDone;
    if (pending.isArchived)
        out.isArchived = *pending.isArchived;
    if (pending.text) {
        // Must run before the text is replaced, because the mentions are adjusted from the old
        // text to the new one.
        out.mentions = MeetingMentions::adjusted(out.mentions, out.text, *pending.text);
        out.storedMentions = out.mentions;
        out.text = *pending.text;
    }
    // Two levels of optional: the outer one says that an edit is pending, the inner one is empty
    // when the owner was cleared.
    if (pending.owner) {
        if (const auto &token = *pending.owner) {
            // Cleared first, so that a token matching no voice of the digest does not leave the
            // former owner's label beside the new token.
            out.owner.reset();
            out.isMine = false;
            const auto digest = m_digests.constFind(item.meetingID);
            if (digest != m_digests.cend()) {
                for (const auto &voice : digest->voices) {
                    if (voice.token == *token) {
                        out.owner = voice.label;
                        out.isMine = voice.isUser;
                        break;
                    }
                }
            }
            out.ownerToken = *token;
        } else {
            out.owner.reset();
            out.ownerToken.reset();
            out.isMine = false;
        }
        out.ownerSetByUser = true;
    }
    if (pending.day) {
        out.dueDay = *pending.day;
        // The earlier due value belongs to the replaced day and would contradict it.
        out.due.reset();
        out.dueSetByUser = true;
    }
    return out;
}

// The tasks of all meetings as they should be shown now, with edits not yet saved already in them.
std::vector<TaskItem> MeetingsLibrary::tasks() const
{
    if (m_pendingTasks.isEmpty())
        return m_indexedTasks;
    std::vector<TaskItem> out;
    for (const auto &item : m_indexedTasks) {
        if (auto shown = withPending(item))
            out.push_back(std::move(*shown));
    }
    return out;
}

// The same for one meeting, read from its digest. An unknown meeting gives an empty list.
std::vector<TaskItem> MeetingsLibrary::tasks(const QUuid &meeting) const
{
    std::vector<TaskItem> out;
    const auto digest = m_digests.constFind(meeting);
    if (digest == m_digests.cend())
        return out;
    // Nothing pending: the meeting's tasks as read, without a key made for each to look up.
    if (m_pendingTasks.isEmpty())
        return digest->tasks;
    out.reserve(digest->tasks.size());
    for (const auto &item : digest->tasks) {
        if (auto shown = withPending(item))
            out.push_back(std::move(*shown));
    }
    return out;
}

namespace {

// Resumes at the library's next turn of the saves, a turn of the event loop after it. Not
// QCoro's signal wait: its queued call has the sender as its context, so a second emission in
// the same turn reaches the awaiter after the first resumed it and the coroutine went on (or
// ended): a freed frame. Here the calls go to a context of the wait's own, and a call after the
// first finds nothing left to resume.
class NextSaveTurn {
public:
    explicit NextSaveTurn(MeetingsLibrary *library) : m_library(library) {}
    NextSaveTurn(const NextSaveTurn &) = delete;
    NextSaveTurn &operator=(const NextSaveTurn &) = delete;
    ~NextSaveTurn()
    {
        // Deleted later and not here: the coroutine is resumed from a call delivered to this very
        // object, and the awaiter may be destroyed before that call has returned.
        if (m_context)
            m_context.release()->deleteLater();
    }
    // Waits for a coming signal without looking at any condition, so callers test theirs in a loop
    // around it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_context = std::make_unique<QObject>();
        m_state->waiting = waiting;
        QObject::connect(
            m_library, &MeetingsLibrary::saveTurnChanged, m_context.get(),
            [state = m_state] {
                // The handle is taken out before resuming, so that a second call finds null.
                if (const std::coroutine_handle<> waiting = std::exchange(state->waiting, nullptr))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    struct State {
        std::coroutine_handle<> waiting;
    };
    MeetingsLibrary *m_library;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::unique_ptr<QObject> m_context;
};

} // namespace

// Shows the edit at once as pending, waits for its turn, saves, reads the meetings again and then
// drops the pending values. An empty list returns before a ticket is taken.
QCoro::Task<void> MeetingsLibrary::apply(MeetingTaskChange change, std::vector<TaskItem> items)
{
    if (items.empty())
        co_return;
    const qint64 token = ++m_pendingCounter;
    using Kind = MeetingTaskChange::Kind;
    QSet<QUuid> meetings;
    for (const TaskItem &item : items) {
        // Edits of different kinds gather in one entry per task: ticking a task and then changing
        // its day keeps both until they are read back.
        PendingTask &pending = m_pendingTasks[pendingKey(item)];
        switch (change.kind) {
        case Kind::Done: pending.isDone = change.flag; break;
        case Kind::Archived: pending.isArchived = change.flag; break;
        case Kind::Text: pending.text = change.value.value_or(QString()).trimmed(); break;
        // An absent value still sets the outer optional, which withPending() shows as a cleared
        // owner; the day works the same way.
        case Kind::Owner: pending.owner = change.value; break;
        case Kind::Day: pending.day = change.value; break;
        case Kind::Deleted: pending.isDeleted = true; break;
        case Kind::Restored: pending.isDeleted = false; break;
        // The inferred value is not known here, so the overlay is dropped and the indexed owner
        // shows until the meeting is read again.
        case Kind::InferredOwner: pending.owner.reset(); break;
        case Kind::InferredDay: pending.day.reset(); break;
        }
        // Marks the entry as belonging to the latest edit, which is checked before it is erased
        // below.
        pending.token = token;
        meetings.insert(item.meetingID);
    }
    Q_EMIT pendingTasksChanged();

    // Wait for the saves queued before this one.
    const auto alive = m_alive;
    // Taken without a wait since the call began, so saves run in the order of the calls. With turn
    // 4 in progress, tickets 5 and 6 wait until the turn reaches their number.
    const qint64 ticket = m_saveTickets++;
    while (*alive && m_saveTurn != ticket)
        co_await NextSaveTurn(this);
    if (!*alive)
        co_return;

    // The time of the save and not of the call, which may have waited for its turn. The hooks go
    // along as copies, as the work does not run on the library itself.
    const QDateTime now = m_clock.wallNow();
    auto saving = m_store.run([change, items, now, reanchor = m_hooks.reanchor, correction = m_hooks.correctAction](MeetingStore &s) {
        return applyTaskChange(s, change, items, now, reanchor, correction);
    });
    const bool saved = co_await saving;
    if (*alive) {
        // Read again even after a failed save, since some of the meetings may have been written;
        // the list then shows what is stored.
        auto rereading = m_index->run([meetings](MeetingLibraryIndex &i) {
            for (const QUuid &id : meetings)
                i.refreshDigest(id, true);
        });
        co_await rereading;
    }
    if (*alive) {
        // Must come before the pending values are removed, or the list would show the old state
        // for a moment.
        auto publishing = refreshTasks();
        co_await publishing;
    }
    if (!*alive)
        co_return;
    bool removed = false;
    for (const TaskItem &item : items) {
        const auto it = m_pendingTasks.find(pendingKey(item));
        // A newer edit of the same task has put its own token here; the entry then stays until
        // that edit is read back.
        if (it != m_pendingTasks.end() && it->token == token) {
            m_pendingTasks.erase(it);
            removed = true;
        }
    }
    if (removed)
        Q_EMIT pendingTasksChanged();
    if (!saved) {
        ++m_taskSaveFailures;
        Q_EMIT taskSaveFailuresChanged();
    }
    // Moved on after a failure too, as the later tickets would otherwise wait forever. It comes
    // last, so the next save starts after this one was read back and published.
    ++m_saveTurn;
    Q_EMIT saveTurnChanged();
}

// Waits for the edits and new tasks under way at the time of the call; those that follow do not
// prolong it.
QCoro::Task<void> MeetingsLibrary::pendingWrites()
{
    const auto alive = m_alive;
    // The next free ticket: with 0, 1 and 2 handed out it is 3, and all three are done once the
    // turn reaches 3.
    const qint64 queued = m_saveTickets;
    const QSet<qint64> adding = m_addsRunning;
    while (*alive && (m_saveTurn < queued || m_addsRunning.intersects(adding)))
        co_await NextSaveTurn(this);
}

QCoro::Task<void> MeetingsLibrary::addTask(QString text, QUuid meeting)
{
    // Not queued behind the task edits' saves: the store's own executor already keeps writes of
    // one meeting's edits file apart and in call order, so a new task waits for no edit's re-read.
    const auto alive = m_alive;
    const qint64 number = ++m_addCounter;
    // Entered before the first wait, so that a pendingWrites() called right afterwards includes
    // this task.
    m_addsRunning.insert(number);
    const QDateTime now = m_clock.wallNow();
    auto adding = m_store.run([text, meeting, now](MeetingStore &s) { return addUserTask(s, text, meeting, now); });
    const auto added = co_await adding;
    if (!*alive)
        co_return;
    // A blank text also gives no task, but it is not a failed save and is not counted as one.
    if (!added && !text.trimmed().isEmpty()) {
        ++m_taskSaveFailures;
        Q_EMIT taskSaveFailuresChanged();
    }
    auto rereading = m_index->run([meeting](MeetingLibraryIndex &i) { i.refreshDigest(meeting, true); });
    co_await rereading;
    if (!*alive)
        co_return;
    auto publishing = refreshTasks();
    co_await publishing;
    if (!*alive)
        co_return;
    // Whoever waits for the pending writes (notes about to be replaced, a page about to load)
    // waits for this one too.
    m_addsRunning.remove(number);
    // The turn itself has not moved; the signal wakes the waiting loops, and edits whose ticket is
    // not due go back to waiting.
    Q_EMIT saveTurnChanged();
}

void MeetingsLibrary::setNavigator(MeetingsNavigator *navigator)
{
    // May be null: the code here tests it before each use.
    m_navigator = navigator;
}

// ---- deletion and undo

bool MeetingsLibrary::canDelete(const QUuid &id) const
{
    // Without the hook any meeting may be deleted; with it, all but the one it names as being
    // recorded.
    return !(m_hooks.recordingMeeting && m_hooks.recordingMeeting() == id);
}

Duration MeetingsLibrary::undoTimeLeft() const
{
    if (!m_lastDeleted)
        return Duration::zero();
    // Held at zero, because the deadline may pass shortly before undoWindow() withdraws the offer.
    return std::max(Duration::zero(), m_undoDeadline - m_clock.now());
}

QCoro::Task<void> MeetingsLibrary::deleteMeeting(QUuid id)
{
    if (!canDelete(id) || m_movingToTrash.contains(id))
        co_return;
    // Entered before the first wait, so a second call for the same meeting returns at once. Each
    // failure below takes the id out again, so that the deletion can be retried.
    m_movingToTrash.insert(id);
    const auto alive = m_alive;
    if (m_hooks.beginDeleting) {
        auto beginning = m_hooks.beginDeleting(id);
        const bool ready = co_await beginning;
        if (!*alive)
            co_return;
        // A refusal stops before anything was let go or moved, and endDeleting is not called for
        // it.
        if (!ready) {
            m_movingToTrash.remove(id);
            Q_EMIT deletionFailed(id, DeletionFailure::UnsavedSummary);
            co_return;
        }
    }
    if (m_hooks.willDelete) {
        auto letGo = m_hooks.willDelete(id);
        co_await letGo;
        if (!*alive)
            co_return;
    }
    auto moving = m_store.run([id](MeetingStore &s) { return s.moveToTrash(id); });
    const Status moved = co_await moving;
    if (!*alive)
        co_return;
    if (!moved) {
        // Tells the other side that the meeting stays, closing what beginDeleting opened.
        if (m_hooks.endDeleting)
            m_hooks.endDeleting(id, false);
        m_movingToTrash.remove(id);
        Q_EMIT deletionFailed(id, DeletionFailure::Trash);
        co_return;
    }
    if (m_hooks.endDeleting)
        m_hooks.endDeleting(id, true);
    // Set before the meeting is published as deleted: the undo offer reads it at once.
    m_undoDeadline = m_clock.now() + Duration(kUndoWindow);
    publish(m_lastDeleted, std::optional<QUuid>(id), &MeetingsLibrary::lastDeletedChanged);
    // There is one undo offer at a time. If A and then B are deleted within the window, only B can
    // be brought back, and A's undoWindow() ends at its token check without purging.
    if (m_deletionExpiry)
        m_deletionExpiry->cancel();
    m_deletionExpiry.emplace();
    undoWindow(id, m_deletionExpiry->token());
    auto refreshing = refresh();
    co_await refreshing;
    // Held until the refresh is over, as the list may still show the meeting until then.
    if (*alive)
        m_movingToTrash.remove(id);
}

QCoro::Task<void> MeetingsLibrary::undoWindow(QUuid id, CancellationToken token)
{
    const auto alive = m_alive;
    auto sleeping = m_clock.sleep(kUndoWindow, token);
    co_await sleeping;
    // undoDelete() does not cancel this sleep but empties m_lastDeleted, so the comparison is what
    // stops the purge after an undo.
    if (!*alive || token.isCancelled() || m_lastDeleted != id)
        co_return;
    // The offer is withdrawn before the purge starts, so that nobody can ask for a meeting while
    // it is being removed.
    publish(m_lastDeleted, std::optional<QUuid>(), &MeetingsLibrary::lastDeletedChanged);
    auto purging = m_store.run([](MeetingStore &s) { s.purgeTrash(double(kUndoWindow.count())); });
    co_await purging;
    if (!*alive)
        co_return;
    if (m_hooks.didPurge) {
        auto after = m_hooks.didPurge();
        co_await after;
        if (!*alive)
            co_return;
    }
    Q_EMIT purged();
}

QCoro::Task<void> MeetingsLibrary::undoDelete()
{
    if (!m_lastDeleted)
        co_return;
    const QUuid id = *m_lastDeleted;
    // Emptied before the restore begins: a second call finds nothing to undo, and undoWindow()
    // does not purge when its time runs out.
    publish(m_lastDeleted, std::optional<QUuid>(), &MeetingsLibrary::lastDeletedChanged);
    const auto alive = m_alive;
    auto restoring = m_store.run([id](MeetingStore &s) { return s.restoreFromTrash(id); });
    const Status restored = co_await restoring;
    if (!*alive)
        co_return;
    // The list is loaded before the selection below, so that the restored meeting can be found in
    // it.
    auto refreshing = refresh();
    co_await refreshing;
    if (!*alive)
        co_return;
    // A meeting that could not be brought back is reported, not selected.
    if (!restored) {
        Q_EMIT deletionFailed(id, DeletionFailure::Restore);
        co_return;
    }
    if (m_navigator)
        m_navigator->select(MeetingsNavigator::Selection::meeting(id));
}

} // namespace qh

#include "moc_MeetingsLibrary.cpp"
