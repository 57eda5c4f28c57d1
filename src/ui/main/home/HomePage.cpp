/*
 * Lays out the dictation history with its search, metrics and next-meeting card, and keeps the
 * shown rows in step with a history store it does not own. A changed transcript first updates the
 * search index; then the page tries to patch the list as it stands, and rebuilds it whole when the
 * patch does not fit. The rebuild picks one of three stacked views (empty, no results, list) and
 * records where the history's sections landed, which the next patch relies on. Search changes,
 * kept recordings, retention, calendar changes and the turn of the day go straight to the rebuild.
 * The search field floats over the list area outside the layouts, so it is placed again whenever
 * either of them changes shape.
 */
#include "ui/main/home/HomePage.h"

#include "shell/MenuBarManager.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/lists/PageMessageView.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/SearchHighlight.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/home/HistoryList.h"
#include "ui/main/home/HomePresentation.h"
#include "ui/main/home/HomeWidgets.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/main/pagekit/PageUndo.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "core/UnicodeText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qh {

using namespace std::chrono_literals;

QString HomePage::emptyDescription(const std::optional<QString> &keyLabel)
{
    if (keyLabel)
        return tr("Hold %1 and speak in any app. Your transcripts appear here.").arg(*keyLabel);
    return tr("Dictate in any app and your transcripts appear here.");
}

// The clock and the boot clock are dereferenced unconditionally, so the context must carry both.
// The history, kept recordings, status and menu bar may each be null, and their signals are then
// left unconnected.
HomePage::HomePage(const HomePageContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_copyFeedback(new CopyFeedback(this, *context.bootClock))
{
    setObjectName(QStringLiteral("HomePage"));
    m_header = new HomeHeader(context, this);
    m_notice = new QHLabel(tr("Not kept: this history is cleared when you quit Quillhaven."), QHIconName::eyeOff,
                           QHTextStyle::caption, QHColor::foregroundTertiary, this);

    m_listArea = new QWidget(this);
    m_stack = new QStackedLayout(m_listArea);
    m_list = new HistoryList(context.history, m_copyFeedback, *context.clock, m_listArea);
    // Starts with the wording that names no key; the refresh at the end of the constructor swaps
    // in the key's label if the status has one.
    m_emptyDescription = emptyDescription(std::nullopt);
    m_empty = new PageMessageView(QHIconName::fileText, tr("No transcripts yet"), m_emptyDescription, std::nullopt, nullptr,
                                  m_listArea);
    m_noResults = new PageMessageView(QHIconName::search, tr("No matching transcripts"), tr("Try a different search."),
                                      std::nullopt, nullptr, m_listArea);
    // The first widget added becomes the stack's current one, so without a history store, where
    // refresh() returns at once, the page stays on the empty view, matching the initial m_content.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_noResults);
    m_stack->addWidget(m_list);
    // The page's own child, not the list area's: it stands 4 points above the area, where the
    // area would cut its top off.
    m_search = new QHExpandingSearchField(tr("Search transcripts"), tr("Search transcripts (Ctrl+F)"), 200, this);
    m_search->setOnMoveDown([this] { m_list->setFocus(Qt::OtherFocusReason); });
    // Installed after m_search exists, because the filter compares against it and places it.
    m_listArea->installEventFilter(this);
    // It opens by growing from its leading edge: placed again, it grows leftwards over the list.
    m_search->installEventFilter(this);
    m_announcer = new QHAnnouncer(this);
    m_announcer->setObjectName(QStringLiteral("homeAnnouncer"));

    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(m_notice, 0, Qt::AlignLeft);
    left->addWidget(m_listArea, 1);
    m_meeting = new HomeNextMeetingCard(context.meetings, context.clock, this);
    m_metrics = new HomeMetricsCard(this, *context.clock);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(m_meeting);
    right->addWidget(m_metrics);
    right->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    columns->addLayout(left, 1);
    columns->addLayout(right, 0);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(40, 40, 40, 0);
    page->setSpacing(24);
    page->addWidget(m_header);
    page->addLayout(columns, 1);

    // These callbacks leave the rows alone: they act on the store or the kept recordings, and the
    // list follows through the change signals connected below.
    m_list->onCopy = [this](const HistoryTranscript &t, const QString &text) { copy(t, text); };
    m_list->onDelete = [this](const HistoryTranscript &t) { remove(t); };
    m_list->onShowAgain = [this](const QUuid &id) {
        if (m_context.history)
            m_context.history->undismiss(id);
    };
    m_list->onRetry = [this](const QUuid &id) {
        if (m_context.keptRecordings)
            m_context.keptRecordings->retry(id);
    };
    m_list->onDiscard = [this](const QUuid &id) {
        if (m_context.keptRecordings)
            m_context.keptRecordings->discard(id);
    };
    connect(m_search, &QHExpandingSearchField::textChanged, this, &HomePage::refresh);
    if (context.history) {
        // New or edited transcripts need the search index brought up to date before the list.
        // Retention and calendar changes leave the texts as they are, so they go to refresh()
        // directly.
        connect(context.history, &TranscriptHistoryStore::transcriptsChanged, this, &HomePage::historyChanged);
        connect(context.history, &TranscriptHistoryStore::retentionChanged, this, &HomePage::refresh);
        connect(context.history, &TranscriptHistoryStore::calendarChanged, this, &HomePage::refresh);
    }
    if (context.keptRecordings)
        connect(context.keptRecordings, &HomeKeptRecordings::changed, this, &HomePage::refresh);
    // The status (each download report, each dictation phase) names only the dictation key in
    // the empty history's description: the rows are not laid again for it.
    if (context.status)
        connect(context.status, &HomeStatusSource::changed, this, [this] {
            if (m_content == Content::empty)
                refresh();
        });
    if (context.menuBar)
        connect(context.menuBar, &MenuBarManager::pendingHistorySearchChanged, this, [this] {
            // While the page is hidden the request stays pending in the menu bar manager, and
            // showEvent() picks it up.
            if (isVisible())
                applyPendingSearch();
        });
    // The index comes first, as a refresh with a query reads its matches from it.
    refreshSearchIndex();
    refresh();
}

HomePage::~HomePage() = default;

QString HomePage::searchText() const
{
    return m_search->text();
}

void HomePage::setSearchText(const QString &text)
{
    m_search->setText(text);
    refresh();
}

namespace {

// The folded form, or the text itself (shared, not a copy) when folding leaves it as it is.
QString folded(const QString &text)
{
    QString form = searchFolded(text);
    return form == text ? text : form;
}

// A dismissed transcript keeps a row of the hidden type, so it still counts as a row when
// patchList() compares the list with the store.
HistoryList::Row rowOf(const HistoryTranscript &t)
{
    HistoryList::Row row;
    row.type = t.dismissed ? HistoryList::Row::Type::hidden : HistoryList::Row::Type::transcript;
    row.transcript = t;
    return row;
}

// What a row shows and does of its transcript, besides its place.
bool sameContent(const HistoryTranscript &a, const HistoryTranscript &b)
{
    // The last comparison is of addresses: two transcripts match there when they refer to the same
    // stored object, not merely to equal ones. Id, capture time and pin are left out because
    // patchList() checks those itself, as a difference there means a rebuild.
    return a.rawText == b.rawText && a.enhancedText == b.enhancedText && a.localCleanText == b.localCleanText
        && a.audioDuration == b.audioDuration && a.dismissed == b.dismissed && &*a.stored == &*b.stored;
}

} // namespace

// Marks and sweeps: each transcript found is stamped with this pass's number, and entries with an
// older stamp are dropped at the end. With three entries stamped 6 and one transcript since
// deleted, pass 7 restamps two and removes the third. Texts are folded again only where they
// differ from the ones kept beside their forms.
void HomePage::refreshSearchIndex()
{
    m_searchFormsMade = 0;
    if (!m_context.history) {
        m_folded.clear();
        return;
    }
    const quint32 pass = ++m_foldPass;
    for (const HistoryTranscript &t : m_context.history->transcripts()) {
        Folded &f = m_folded[t.id];
        // Passes count from 1, so a stamp of 0 means the lookup has just inserted this entry and
        // both forms are still to be made.
        const bool fresh = f.pass == 0;
        if (fresh || f.raw != t.rawText) {
            f.raw = t.rawText;
            f.rawFolded = folded(t.rawText);
            ++m_searchFormsMade;
        }
        if (fresh || f.enhanced != t.enhancedText) {
            f.enhanced = t.enhancedText;
            // When the enhanced text has gone, its form is emptied too and not counted as made.
            f.enhancedFolded = t.enhancedText ? folded(*t.enhancedText) : QString();
            if (t.enhancedText)
                ++m_searchFormsMade;
        }
        f.pass = pass;
    }
    m_folded.removeIf([pass](const QHash<QUuid, Folded>::iterator it) { return it->pass != pass; });
}

// Needs a history store and a query that is not blank; refresh() checks both. The query is trimmed
// and folded like the indexed texts, so " budget " looks for "budget". A match in either the raw
// or the enhanced text is enough, and hidden transcripts are never found.
std::vector<DateGroup> HomePage::searchGroups(const QString &query) const
{
    const QString needle = searchFolded(unicode::trimmedWhitespace(query));
    std::vector<HistoryTranscript> matches;
    for (const HistoryTranscript &t : m_context.history->transcripts()) {
        const auto f = m_folded.constFind(t.id);
        if (!t.dismissed && f != m_folded.constEnd()
            && (f->rawFolded.contains(needle) || (t.enhancedText && f->enhancedFolded.contains(needle))))
            matches.push_back(t);
    }
    sortNewestFirst(matches);
    return groupByDay(matches, m_context.history->calendar());
}

void HomePage::historyChanged()
{
    // Runs before the patch, and whether or not the patch succeeds, so a later search finds the
    // new texts.
    refreshSearchIndex();
    if (!patchList())
        refresh();
}

// Works in two stages: it compares the whole store with the listed rows, then touches the list.
// Every return of false comes before the first modification, so the caller can rebuild from an
// untouched list.
bool HomePage::patchList()
{
    TranscriptHistoryStore *store = m_context.history;
    if (!store || !m_listed.valid || m_content != Content::list || m_list->isSearchMode()
        || !unicode::trimmedWhitespace(searchText()).isEmpty())
        return false;
    const QDateTime now = m_context.clock->wallNow();
    const HistoryCalendar calendar = store->calendar();
    // A new day retitles the groups.
    if (!(calendar == m_listed.calendar) || calendar.startOfDay(now) != m_listed.today)
        return false;
    const QList<HistoryList::Section> &sections = m_list->sections();
    // Kept recordings stand above the history, so counting starts at the pinned section, or at the
    // first day when nothing is pinned. Neither exists when the list was laid with kept recordings
    // alone, and that asks for a rebuild.
    const int firstListed = m_listed.pinnedSection >= 0 ? m_listed.pinnedSection : m_listed.firstDaySection;
    if (firstListed < 0 || firstListed >= sections.size())
        return false;
    qsizetype listed = 0;
    for (qsizetype s = firstListed; s < sections.size(); ++s)
        listed += sections[s].rows.size();
    const std::vector<HistoryTranscript> &all = store->transcripts();
    // A new dictation: the newest transcript of the day already listed at the top.
    bool added = false;
    // With 2 pinned and 5 day rows listed, 8 transcripts may be one new dictation, 7 may be
    // changed rows, and any other number is a rebuild.
    if (all.size() == size_t(listed) + 1) {
        const HistoryTranscript &t = all.front();
        // The new row goes to the top of the first listed day, so that day must exist, be the
        // newcomer's own day, and hold nothing newer at its top. A first dictation of the day
        // fails here, as it needs a new section.
        if (t.pinned || m_listed.firstDaySection < 0 || sections[m_listed.firstDaySection].rows.isEmpty())
            return false;
        const HistoryTranscript &top = sections[m_listed.firstDaySection].rows.front().transcript;
        if (calendar.startOfDay(t.capturedAt) != calendar.startOfDay(top.capturedAt) || t.capturedAt < top.capturedAt)
            return false;
        added = true;
    } else if (all.size() != size_t(listed)) {
        return false;
    }
    // Every other transcript where the list has it: the pinned ones in the pinned section, the
    // others through the days, in the store's order (newest first, as the list was laid).
    struct Change {
        int section;
        int row;
        size_t index;
    };
    std::vector<Change> changes;
    int pinnedRow = 0;
    int day = m_listed.firstDaySection;
    int dayRow = 0;
    // A new transcript at the front has no row yet, so the comparison starts with the one after
    // it.
    for (size_t i = added ? 1 : 0; i < all.size(); ++i) {
        const HistoryTranscript &t = all[i];
        int section = -1;
        int row = -1;
        // The pinned section takes pinned transcripts that are not hidden. Hiding a pinned one
        // sends it to the walk through the days, where its id does not match, and the list is
        // rebuilt.
        if (t.pinned && !t.dismissed) {
            if (m_listed.pinnedSection < 0 || pinnedRow >= sections[m_listed.pinnedSection].rows.size())
                return false;
            section = m_listed.pinnedSection;
            row = pinnedRow++;
        } else {
            if (day < 0)
                return false;
            // Steps over used-up days: with days of 2 and 3 rows, the third transcript of this
            // walk lands on row 0 of the second day.
            while (day < sections.size() && dayRow >= sections[day].rows.size()) {
                ++day;
                dayRow = 0;
            }
            if (day >= sections.size())
                return false;
            section = day;
            row = dayRow++;
        }
        const HistoryList::Row &shown = sections[section].rows[row];
        // Equal counts do not prove equal lists, as one deletion and one addition cancel out. Id,
        // capture time and pin must agree row by row, because they decide where a row stands.
        if (shown.type == HistoryList::Row::Type::kept || shown.transcript.id != t.id
            || shown.transcript.capturedAt != t.capturedAt || shown.transcript.pinned != t.pinned)
            return false;
        if (!sameContent(shown.transcript, t))
            changes.push_back({section, row, i});
    }
    // Replacing comes before inserting because the row numbers were taken from the old list; a new
    // row at the top would shift every number in the first day by one.
    for (const Change &c : changes)
        m_list->replaceRow(c.section, c.row, rowOf(all[c.index]));
    if (added)
        m_list->insertRow(m_listed.firstDaySection, 0, rowOf(all.front()));
    // What refresh() would also have updated around the rows. The search field needs nothing here,
    // since a patch happens only while the list is already showing.
    m_notice->setVisible(store->retention() == HistoryRetention::None);
    scheduleDayTurn(now, calendar);
    m_metrics->setValues(store->overallMetrics().totalWordCount, store->overallMetrics().averageWPM, store->streakDays(now));
    m_list->setPinnedCount(store->pinnedCount());
    return true;
}

// Rebuilds everything shown from the store's current state, so it can be called at any time;
// without a store it does nothing.
void HomePage::refresh()
{
    TranscriptHistoryStore *store = m_context.history;
    if (!store)
        return;
    const QDateTime now = m_context.clock->wallNow();
    const QList<KeptRecording> kept = m_context.keptRecordings ? m_context.keptRecordings->pending() : QList<KeptRecording>();
    // Hidden transcripts are still in the store's list, so a history made up only of hidden ones
    // does not count as empty.
    const bool noHistory = store->transcripts().empty();
    m_notice->setVisible(store->retention() == HistoryRetention::None);
    // The field goes with the last transcript; a query the user can no longer see or clear
    // would go on hiding the kept recordings behind "No matching transcripts".
    if (noHistory && !m_search->text().isEmpty()) {
        // The field's textChanged signal is connected to this very method; blocking it keeps the
        // clearing from starting a second refresh inside this one.
        const QSignalBlocker quiet(m_search);
        m_search->setSearching(false);
        m_search->setText(QString());
    }
    m_search->setVisible(!noHistory);
    const TranscriptHistoryStore::DerivedViews &views = store->derivedViews(now);
    scheduleDayTurn(now, views.calendar);
    m_metrics->setValues(store->overallMetrics().totalWordCount, store->overallMetrics().averageWPM, views.streakDays);
    m_list->setPinnedCount(views.pinnedCount);

    if (noHistory && kept.isEmpty()) {
        const QString description =
            emptyDescription(m_context.status ? m_context.status->dictationKeyLabel() : std::nullopt);
        // Made again only when the dictation key it names changes.
        if (description != m_emptyDescription) {
            m_emptyDescription = description;
            // The view is replaced, not edited, so a pointer taken earlier from emptyView() does
            // not outlive a change of key. The new one goes back to index 0, its original place in
            // the stack.
            delete m_empty;
            m_empty = new PageMessageView(QHIconName::fileText, tr("No transcripts yet"), description, std::nullopt, nullptr,
                                          m_listArea);
            m_stack->insertWidget(0, m_empty);
        }
        m_stack->setCurrentWidget(m_empty);
        m_content = Content::empty;
        // Marks the layout as not valid, so the first dictation after this goes through a rebuild
        // and not a patch.
        m_listed = {};
        m_list->setSections({}, false);
        return;
    }
    QList<HistoryList::Section> sections;
    m_listed = {};
    // A query of nothing but spaces is no search; patchList() applies the same test.
    const bool searching = !unicode::trimmedWhitespace(searchText()).isEmpty();
    if (searching) {
        for (const DateGroup &group : searchGroups(searchText())) {
            HistoryList::Section s{HomePresentation::historyDayTitle(group.date, now, views.calendar), std::nullopt, {}};
            for (const HistoryTranscript &t : group.transcripts)
                s.rows << rowOf(t);
            sections << s;
        }
    } else {
        // Kept recordings are left out of search results.
        if (!kept.isEmpty()) {
            HistoryList::Section s{tr("Not Transcribed"), QHIconName::audioLines, {}};
            for (const KeptRecording &r : kept) {
                HistoryList::Row row;
                row.type = HistoryList::Row::Type::kept;
                row.recording = r;
                s.rows << row;
            }
            sections << s;
        }
        // The section numbers depend on what stands above: with kept recordings, pinned
        // transcripts and days, pinned is 1 and the first day 2; without kept recordings they are
        // 0 and 1. An absent part stays at -1.
        m_listed = {true, -1, -1, views.today, views.calendar};
        if (!views.pinned.empty()) {
            m_listed.pinnedSection = int(sections.size());
            HistoryList::Section s{tr("Pinned"), QHIconName::pin, {}};
            for (const HistoryTranscript &t : views.pinned)
                s.rows << rowOf(t);
            sections << s;
        }
        if (!views.groupsExcludingPinned.empty())
            m_listed.firstDaySection = int(sections.size());
        for (const DateGroup &group : views.groupsExcludingPinned) {
            HistoryList::Section s{HomePresentation::historyDayTitle(group.date, now, views.calendar), std::nullopt, {}};
            for (const HistoryTranscript &t : group.transcripts)
                s.rows << rowOf(t);
            sections << s;
        }
    }
    m_list->setSections(sections, searching);
    // No results can be shown only for a search; an unfiltered list without sections remains the
    // list.
    m_content = searching && sections.isEmpty() ? Content::noResults : Content::list;
    m_stack->setCurrentWidget(m_content == Content::noResults ? static_cast<QWidget *>(m_noResults) : m_list);
    placeSearchField();
}

void HomePage::scheduleDayTurn(const QDateTime &now, const HistoryCalendar &calendar)
{
    // "Today" becomes "Yesterday" at midnight whether or not the history changes then; on the
    // window's clock, which counts the time asleep, a night spent suspended ends in a refresh.
    const QDateTime next = calendar.startOfDay(calendar.day(now).addDays(1));
    // Every refresh and patch comes through here, so a turn already set for the same moment is
    // left running.
    if (m_dayTurn && next == m_dayTurnAt)
        return;
    m_dayTurnAt = next;
    // The delay is held at zero or more, in case the next day's start is not ahead of now. At
    // 23:59:30, with days starting at midnight, it is 30,000 ms.
    m_dayTurn = m_context.clock->callAfter(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(next))), this,
                                           [this] {
                                               // Cleared before the refresh so that the refresh can
                                               // set the next turn. If the callback came slightly
                                               // early, the target would still be equal, and a
                                               // handle left in place would make the check above
                                               // skip it.
                                               m_dayTurn.reset();
                                               refresh();
                                           });
}

void HomePage::copy(const HistoryTranscript &t, const QString &text)
{
    if (t.dismissed || unicode::trimmedWhitespace(text).isEmpty())
        return;
    // The confirmation and the announcement follow only a copy that reported success.
    if (!m_context.copyText || !m_context.copyText(text))
        return;
    m_copyFeedback->confirm(t.id);
    const QString announcement = tr("Copied to the clipboard");
    m_announcer->announce(announcement);
    Q_EMIT announced(announcement);
}

void HomePage::remove(const HistoryTranscript &row)
{
    TranscriptHistoryStore *store = m_context.history;
    if (!store)
        return;
    // The list hands over its own row, which the refresh after the deletion replaces.
    const HistoryTranscript t = row;
    store->deleteTranscript(t.id);
    // The undo step can outlive the store, so it holds a guarded pointer and its own copy of the
    // transcript. The toast gets the same step, not a second one.
    QPointer<TranscriptHistoryStore> held = store;
    auto step = PageUndoStep::push(m_context.undoStack, tr("Delete Transcript"), [held, t] {
        if (held)
            held->restore(t);
    });
    showUndoToast(m_context.toasts, tr("Transcript deleted."), step);
}

void HomePage::applyPendingSearch()
{
    if (!m_context.menuBar)
        return;
    const std::optional<QString> pending = m_context.menuBar->pendingHistorySearch();
    if (!pending)
        return;
    // Taken out before it is applied, so one request is used once: a repeated call finds nothing
    // pending. An empty request still counts, and clears the text and closes the field.
    m_context.menuBar->setPendingHistorySearch(std::nullopt);
    m_search->setText(*pending);
    m_search->setSearching(!pending->isEmpty());
    refresh();
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyPendingSearch();
    placeSearchField();
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSearchField();
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    // The area moves too, as the alert above it opens and closes and the notice comes and goes.
    if ((watched == m_listArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        || (watched == m_search && event->type() == QEvent::Resize))
        placeSearchField();
    // The events are only observed; passing them on lets the area and the field handle them as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// The field and the list area are both children of the page, so their geometries share
// coordinates. Setting the geometry can raise a resize that comes back here through the event
// filter; with an unchanged size hint the rectangle is the same and it ends there.
void HomePage::placeSearchField()
{
    // Over the list's top-trailing corner, lifted 4 points.
    const QSize size = m_search->sizeHint();
    const QRect area = m_listArea->geometry();
    // QRect::right() is the last column inside, hence the 1. An area at x 40 and 600 wide has
    // right() 639, so a field 200 wide starts at 440 and ends flush with the area.
    m_search->setGeometry(area.right() + 1 - size.width(), area.top() - 4, size.width(), size.height());
    m_search->raise();
}

void HomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The colour is resolved at each paint, so it follows the appearance in force at that moment.
    p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_HomePage.cpp"
