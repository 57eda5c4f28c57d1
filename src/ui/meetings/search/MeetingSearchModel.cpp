/*
 * Holds the query, the date and folder filters and the selected index, and works out the results
 * from the library afresh on each call. New words cancel the lookup under way and start another,
 * which pauses, asks the library and then puts the selection back to the top. A view listens to
 * changed and reads the results again. Opening, closing and asking run callbacks that may delete
 * the model, so what is needed after them is copied first.
 */
#include "ui/meetings/search/MeetingSearchModel.h"

#include "core/Clock.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace qh {

MeetingSearchModel::Services::Services(MeetingsLibrary &library, MeetingFolderLibrary &folders, MeetingsNavigator &navigator,
                                       Clock &clock, Ask ask)
    : library(library), folders(folders), navigator(navigator), clock(clock), ask(ask ? &ask->get() : nullptr)
{
}

MeetingSearchModel::MeetingSearchModel(Services services, MeetingSearchSeed seed, std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_seed(std::move(seed)), m_onClose(std::move(onClose)),
      m_library(&m_services.library)
{
    // Used when the caller gives no way to open a meeting. The function holds a guarded navigator
    // and not this model, because it runs after the close callback, when the model may be gone.
    if (!m_services.openMeeting) {
        QPointer<MeetingsNavigator> navigator(&m_services.navigator);
        // The line goes along: the meeting page opens its transcript there.
        m_services.openMeeting = [navigator](const QUuid &id, const std::vector<QUuid> &chrono, const std::optional<QString> &line) {
            if (navigator)
                navigator->open(MeetingsNavigator::Route::meeting(id), chrono, line);
        };
    }
    // The sources are passed on as the one changed signal, so a view need not know which of them
    // moved.
    connect(&m_services.library, &MeetingsLibrary::entriesChanged, this, &MeetingSearchModel::changed);
    connect(&m_services.library, &MeetingsLibrary::searchMatchesChanged, this, &MeetingSearchModel::changed);
    connect(&m_services.library, &MeetingsLibrary::hasIndexedChanged, this, &MeetingSearchModel::changed);
    connect(&m_services.folders, &MeetingFolderLibrary::changed, this, &MeetingSearchModel::changed);
}

MeetingSearchModel::~MeetingSearchModel()
{
    *m_alive = false;
    if (m_lookUp)
        m_lookUp->cancel();
}

// Sets the fields directly, not through the setters: those return early on an equal value, while
// the seed has to be announced and looked up even when its query is empty.
void MeetingSearchModel::applySeed()
{
    m_folderID = m_seed.folderID;
    m_query = m_seed.query;
    Q_EMIT queryChanged();
    startLookUp();
    Q_EMIT changed();
}

void MeetingSearchModel::clearLibrarySearch()
{
    if (m_lookUp)
        m_lookUp->cancel();
    // A dialog that outlives its library (a host tearing down in the wrong order) has nothing
    // left to clear.
    if (!m_library)
        return;
    // An empty search takes the last query's matches out of the library, which outlives this
    // dialog's use of it. Nothing waits for the task.
    [[maybe_unused]] auto clearing = m_library->search(QString());
}

QString MeetingSearchModel::trimmedQuery() const { return m_query.trimmed(); }

void MeetingSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    startLookUp();
    // Announced before the lookup is done, so entries that match without the library's search show
    // during the pause; the lookup announces again at its end.
    Q_EMIT changed();
}

void MeetingSearchModel::startLookUp()
{
    // Cancelled before emplace, which destroys the old source: after that the earlier lookup could
    // no longer be told to stop.
    if (m_lookUp)
        m_lookUp->cancel();
    m_lookUp.emplace();
    const QString trimmed = trimmedQuery();
    m_isLookingUp = !trimmed.isEmpty();
    [[maybe_unused]] auto running = lookUp(trimmed, m_lookUp->token());
}

// Takes its arguments by value, as the coroutine runs on after startLookUp has returned and its
// locals are gone.
QCoro::Task<void> MeetingSearchModel::lookUp(QString query, CancellationToken token)
{
    const auto alive = m_alive;
    // Each further key cancels the pause, so only words that rest for its length reach the
    // library. An emptied query skips it and clears the matches at once.
    if (!query.isEmpty()) {
        const bool waited = co_await m_services.clock.sleep(kDebounce, token);
        // The alive flag is tested before anything else, and again after the search: the model may
        // have been deleted during the wait, and then no member may be touched.
        if (!*alive || !waited || token.isCancelled())
            co_return;
    }
    auto searching = m_services.library.search(query);
    co_await searching;
    if (!*alive || token.isCancelled())
        co_return;
    m_isLookingUp = false;
    const bool moved = m_selected != 0;
    m_selected = 0;
    // Told before changed: the dialog scrolls the first row into view on this signal, and the
    // rebuild that follows leaves the scroll alone.
    if (moved)
        Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void MeetingSearchModel::setRange(DateRange range)
{
    if (range == m_range)
        return;
    m_range = range;
    setSelected(0);
    Q_EMIT changed();
}

void MeetingSearchModel::setFolderID(const std::optional<QUuid> &folder)
{
    if (folder == m_folderID)
        return;
    m_folderID = folder;
    setSelected(0);
    Q_EMIT changed();
}

void MeetingSearchModel::clearFilters()
{
    // Read before the reset, so that clearing when nothing was set sends no signal and causes no
    // rebuild.
    const bool had = hasFilters();
    m_range = DateRange::Any;
    m_folderID.reset();
    if (had) {
        setSelected(0);
        Q_EMIT changed();
    }
}

void MeetingSearchModel::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectionChanged();
}

bool MeetingSearchModel::includes(DateRange range, const QDateTime &startedAt) const
{
    if (range == DateRange::Any)
        return true;
    const QDate today = m_services.clock.wallNow().toTimeZone(m_services.zone).date();
    // The lower bounds go back fixed lengths from the start of today, not calendar days, so a
    // daylight-saving change in between moves them by its hour.
    const QDateTime startOfToday = today.startOfDay(m_services.zone);
    switch (range) {
    case DateRange::Any: return true;
    case DateRange::Today: return startedAt.toTimeZone(m_services.zone).date() == today;
    // Today counts as one of the seven days: on 10 March the bound is the start of 4 March. The 29
    // below gives thirty days in the same way.
    case DateRange::Week: return startedAt >= startOfToday.addSecs(-6 * 86400);
    case DateRange::Month: return startedAt >= startOfToday.addSecs(-29 * 86400);
    }
    return true;
}

// Keeps the order of the entries. Blank words give the first few entries; otherwise an entry stays
// if the library's search found it or its own data matches the words.
std::vector<MeetingSearchModel::Result> MeetingSearchModel::form(const std::vector<MeetingStore::IndexEntry> &entries,
                                                                const QString &trimmed) const
{
    std::vector<Result> out;
    if (trimmed.isEmpty()) {
        for (const auto &entry : entries) {
            if (out.size() >= size_t(kRecentLimit))
                break;
            out.push_back({entry, std::nullopt, std::nullopt});
        }
        return out;
    }
    const auto &matches = m_services.library.searchMatches();
    for (const auto &entry : entries) {
        const auto found = matches.constFind(entry.id);
        const bool hit = found != matches.cend();
        if (!hit && !MeetingsLibrary::matches(entry, trimmed))
            continue;
        Result result{entry, std::nullopt, std::nullopt};
        // The first match supplies both the snippet and the line to open at. An entry that matches
        // only by its own data has neither.
        if (hit && !found->empty()) {
            result.snippet = found->front().snippet;
            result.line = found->front().utteranceID;
        }
        out.push_back(std::move(result));
    }
    return out;
}

std::vector<MeetingSearchModel::Result> MeetingSearchModel::results() const
{
    const auto &all = m_services.library.entries();
    std::vector<MeetingStore::IndexEntry> kept;
    if (m_folderID)
        kept = m_services.folders.meetings(*m_folderID, all);
    else
        kept = all;
    // Filtering comes before form, so the limit on recent notes counts only entries that pass. A
    // folder of old meetings still fills its list.
    std::erase_if(kept, [this](const auto &entry) { return !includes(m_range, entry.startedAt); });
    return form(kept, trimmedQuery());
}

// Meant for a result list that is already empty. The order of the tests decides: no notes at all,
// then notes hidden by the filters, then words still being looked up, then no match.
MeetingSearchModel::EmptyState MeetingSearchModel::emptyState(const std::vector<Result> &) const
{
    const auto &all = m_services.library.entries();
    if (all.empty())
        return EmptyState::NoNotes;
    const QString trimmed = trimmedQuery();
    // The same words are tried on all entries without the filters; if that finds something, the
    // filters alone are what hides it.
    if (hasFilters() && !form(all, trimmed).empty())
        return EmptyState::FilteredOut;
    if (trimmed.isEmpty())
        return EmptyState::NoMatch;
    if (m_isLookingUp)
        return EmptyState::LookingUp;
    // Until the library has indexed, a miss is not final, so the skeleton stays in place of “No
    // match found”.
    return m_services.library.hasIndexed() ? EmptyState::NoMatch : EmptyState::LookingUp;
}

std::optional<MeetingSearchModel::EmptyState> MeetingSearchModel::emptyState() const
{
    const auto list = results();
    if (!list.empty())
        return std::nullopt;
    return emptyState(list);
}

QString MeetingSearchModel::heading() const
{
    if (trimmedQuery().isEmpty())
        return tr("Recent notes");
    if (const auto name = chosenFolderName())
        return tr("Notes in %1").arg(*name);
    return tr("Notes");
}

QString MeetingSearchModel::detail(const Result &result) const
{
    const QString app = result.entry.appDisplayName(MeetingCatalog::appLookup()).value_or(QString());
    // A snippet takes the place of the time, which is shown only when there is none.
    if (result.snippet)
        return bulletJoined({app, *result.snippet}, false);
    return bulletJoined({meetingTimeText(result.entry.startedAt, QLocale(), m_services.zone), app}, false);
}

QString MeetingSearchModel::dayText(const Result &result) const
{
    return meetingDayHeading(result.entry.startedAt, m_services.clock.wallNow(), QLocale(), m_services.zone);
}

bool MeetingSearchModel::offersAsk() const
{
    return !trimmedQuery().isEmpty() && m_services.ask && m_services.ask->asker();
}

bool MeetingSearchModel::submit()
{
    const auto list = results();
    // The list is worked out anew and may have shrunk since the selection was set, so the index is
    // checked here. False means nothing was opened.
    if (m_selected < 0 || m_selected >= int(list.size()))
        return false;
    open(list[size_t(m_selected)]);
    return true;
}

void MeetingSearchModel::moveSelection(int step)
{
    const int n = int(results().size());
    // Stops at the ends without wrapping: with 3 results and index 2, a step down gives min(3, 2)
    // = 2. With none, the inner max keeps the index at 0 and not -1.
    if (step > 0)
        setSelected(std::min(m_selected + 1, std::max(n - 1, 0)));
    else if (step < 0)
        setSelected(std::max(m_selected - 1, 0));
}

void MeetingSearchModel::open(const Result &result)
{
    // The ids of all results in the order shown go along with the opened one. They are gathered
    // before the close callback, while the model surely exists.
    std::vector<QUuid> chrono;
    for (const auto &r : results())
        chrono.push_back(r.entry.id);
    // The callbacks may delete this model (closing the dialog): keep what they need.
    const OpenMeeting openMeeting = m_services.openMeeting;
    const std::function<void()> showMeetings = m_services.showMeetings;
    // The result may belong to a row of the dialog that is about to close, so its id and line are
    // copied as well.
    const QUuid id = result.entry.id;
    const std::optional<QString> line = result.line;
    if (m_onClose)
        m_onClose();
    if (showMeetings)
        showMeetings();
    openMeeting(id, chrono, line);
}

void MeetingSearchModel::close()
{
    if (m_onClose)
        m_onClose();
}

void MeetingSearchModel::askAboutQuery()
{
    MeetingAskSession *session = m_services.ask;
    if (!session)
        return;
    const QString question = trimmedQuery();
    session->startNewChat();
    session->ask(question);
    // The callbacks below may delete the model, so the navigator is held apart from it, and
    // guarded in case it goes too.
    QPointer<MeetingsNavigator> navigator(&m_services.navigator);
    const std::function<void()> showMeetings = m_services.showMeetings;
    if (m_onClose)
        m_onClose();
    if (showMeetings)
        showMeetings();
    if (navigator)
        navigator->open(MeetingsNavigator::Route::ask());
}

QString MeetingSearchModel::rangeTitle(DateRange range)
{
    switch (range) {
    case DateRange::Any: return tr("Any time");
    case DateRange::Today: return tr("Today");
    case DateRange::Week: return tr("Last 7 days");
    case DateRange::Month: return tr("Last 30 days");
    }
    return {};
}

// With no range set the pill names the filter itself, while the menu calls the same choice “Any
// time”.
QString MeetingSearchModel::datePillTitle() const { return m_range == DateRange::Any ? tr("Date") : rangeTitle(m_range); }

std::optional<QString> MeetingSearchModel::chosenFolderName() const
{
    if (!m_folderID)
        return std::nullopt;
    if (const auto folder = m_services.folders.folder(*m_folderID))
        return folder->name;
    return std::nullopt;
}

std::optional<FolderAppearance> MeetingSearchModel::chosenFolderAppearance() const
{
    if (!m_folderID)
        return std::nullopt;
    if (const auto folder = m_services.folders.folder(*m_folderID))
        return folder->appearance();
    return std::nullopt;
}

std::vector<MeetingSearchModel::FolderChoice> MeetingSearchModel::folderChoices() const
{
    std::vector<FolderChoice> out;
    for (const auto &folder : m_services.folders.folders())
        out.push_back({folder.id, folder.name, folder.appearance()});
    return out;
}

QString MeetingSearchModel::folderPillTitle() const
{
    if (const auto name = chosenFolderName())
        return tr("Folder: %1").arg(*name);
    return tr("Folder");
}

QString MeetingSearchModel::filteredOutMessage() const
{
    // Expects at least one filter to be set: without a folder, the date range must be what emptied
    // the list.
    if (!m_folderID)
        return tr("None are from these dates.");
    if (m_range == DateRange::Any)
        return tr("None are in this folder.");
    return tr("None from these dates are in this folder.");
}

} // namespace qh

#include "moc_MeetingSearchModel.cpp"
