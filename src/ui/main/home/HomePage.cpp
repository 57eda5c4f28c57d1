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
    m_emptyDescription = emptyDescription(std::nullopt);
    m_empty = new PageMessageView(QHIconName::fileText, tr("No transcripts yet"), m_emptyDescription, std::nullopt, nullptr,
                                  m_listArea);
    m_noResults = new PageMessageView(QHIconName::search, tr("No matching transcripts"), tr("Try a different search."),
                                      std::nullopt, nullptr, m_listArea);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_noResults);
    m_stack->addWidget(m_list);
    // The page's own child, not the list area's: it stands 4 points above the area, where the
    // area would cut its top off.
    m_search = new QHExpandingSearchField(tr("Search transcripts"), tr("Search transcripts (Ctrl+F)"), 200, this);
    m_search->setOnMoveDown([this] { m_list->setFocus(Qt::OtherFocusReason); });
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
        connect(context.history, &TranscriptHistoryStore::transcriptsChanged, this, [this] {
            refreshSearchIndex();
            refresh();
        });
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
            if (isVisible())
                applyPendingSearch();
        });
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

void HomePage::refreshSearchIndex()
{
    m_folded.clear();
    if (!m_context.history)
        return;
    const auto &all = m_context.history->transcripts();
    m_folded.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        m_folded.push_back({qsizetype(i), searchFolded(all[i].rawText),
                            all[i].enhancedText ? searchFolded(*all[i].enhancedText) : QString()});
}

std::vector<DateGroup> HomePage::searchGroups(const QString &query) const
{
    const QString needle = searchFolded(unicode::trimmedWhitespace(query));
    const auto &all = m_context.history->transcripts();
    std::vector<HistoryTranscript> matches;
    for (const Folded &f : m_folded) {
        const HistoryTranscript &t = all[size_t(f.index)];
        if (!t.dismissed && (f.raw.contains(needle) || (t.enhancedText && f.enhanced.contains(needle))))
            matches.push_back(t);
    }
    sortNewestFirst(matches);
    return groupByDay(matches, m_context.history->calendar());
}

void HomePage::refresh()
{
    TranscriptHistoryStore *store = m_context.history;
    if (!store)
        return;
    const QDateTime now = m_context.clock->wallNow();
    const QList<KeptRecording> kept = m_context.keptRecordings ? m_context.keptRecordings->pending() : QList<KeptRecording>();
    const bool noHistory = store->transcripts().empty();
    m_notice->setVisible(store->retention() == HistoryRetention::None);
    // The field goes with the last transcript; a query the user can no longer see or clear
    // would go on hiding the kept recordings behind "No matching transcripts".
    if (noHistory && !m_search->text().isEmpty()) {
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
            delete m_empty;
            m_empty = new PageMessageView(QHIconName::fileText, tr("No transcripts yet"), description, std::nullopt, nullptr,
                                          m_listArea);
            m_stack->insertWidget(0, m_empty);
        }
        m_stack->setCurrentWidget(m_empty);
        m_content = Content::empty;
        m_list->setSections({}, false);
        return;
    }
    const auto rowOf = [](const HistoryTranscript &t) {
        HistoryList::Row row;
        row.type = t.dismissed ? HistoryList::Row::Type::hidden : HistoryList::Row::Type::transcript;
        row.transcript = t;
        return row;
    };
    QList<HistoryList::Section> sections;
    const bool searching = !unicode::trimmedWhitespace(searchText()).isEmpty();
    if (searching) {
        for (const DateGroup &group : searchGroups(searchText())) {
            HistoryList::Section s{HomePresentation::historyDayTitle(group.date, now, views.calendar), std::nullopt, {}};
            for (const HistoryTranscript &t : group.transcripts)
                s.rows << rowOf(t);
            sections << s;
        }
    } else {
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
        if (!views.pinned.empty()) {
            HistoryList::Section s{tr("Pinned"), QHIconName::pin, {}};
            for (const HistoryTranscript &t : views.pinned)
                s.rows << rowOf(t);
            sections << s;
        }
        for (const DateGroup &group : views.groupsExcludingPinned) {
            HistoryList::Section s{HomePresentation::historyDayTitle(group.date, now, views.calendar), std::nullopt, {}};
            for (const HistoryTranscript &t : group.transcripts)
                s.rows << rowOf(t);
            sections << s;
        }
    }
    m_list->setSections(sections, searching);
    m_content = searching && sections.isEmpty() ? Content::noResults : Content::list;
    m_stack->setCurrentWidget(m_content == Content::noResults ? static_cast<QWidget *>(m_noResults) : m_list);
    placeSearchField();
}

void HomePage::scheduleDayTurn(const QDateTime &now, const HistoryCalendar &calendar)
{
    // "Today" becomes "Yesterday" at midnight whether or not the history changes then; on the
    // window's clock, which counts the time asleep, a night spent suspended ends in a refresh.
    const QDateTime next = calendar.startOfDay(calendar.day(now).addDays(1));
    if (m_dayTurn && next == m_dayTurnAt)
        return;
    m_dayTurnAt = next;
    m_dayTurn = m_context.clock->callAfter(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(next))), this,
                                           [this] {
                                               m_dayTurn.reset();
                                               refresh();
                                           });
}

void HomePage::copy(const HistoryTranscript &t, const QString &text)
{
    if (t.dismissed || unicode::trimmedWhitespace(text).isEmpty())
        return;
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
    return QWidget::eventFilter(watched, event);
}

void HomePage::placeSearchField()
{
    // Over the list's top-trailing corner, lifted 4 points.
    const QSize size = m_search->sizeHint();
    const QRect area = m_listArea->geometry();
    m_search->setGeometry(area.right() + 1 - size.width(), area.top() - 4, size.width(), size.height());
    m_search->raise();
}

void HomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_HomePage.cpp"
