/*
 * Holds the state behind one meeting's page and works out what the page shows from the document,
 * the coordinator and the other services it is given. Signals from those objects reach the
 * handlers set up during construction, which first bring cached state (phase, audio path, cues,
 * live chat session) in line and then emit changed(), so a listener that reads the getters finds
 * them up to date. Slow lookups run as coroutines that number themselves and drop an answer that a
 * newer run has overtaken. Tab changes, citations and pending lines meet in setTab() and
 * revealLine(), which also keep the way back to where a citation was followed from. pageClosing()
 * has to run before the model goes, since the destructor saves nothing.
 */
#include "ui/meetings/page/MeetingPageModel.h"

#include "ai/AiAvailability.h"

#include "ui/design/controls/QHCountText.h"

#include "meetings/questions/MeetingAskSession.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/records/MeetingFolders.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "ui/meetings/page/SummarySparkle.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace qh {

namespace {

// A paused meeting counts as being recorded, so a pause does not change the default tab, the
// transcript's waveform or the lookup of the last time.
bool isRecordingPhase(MeetingPhase phase)
{
    return phase == MeetingPhase::Recording || phase == MeetingPhase::Paused;
}

} // namespace

// The requested tab becomes the current one at once. Without a request m_tab stays empty, and
// currentTab() picks a default until becameCurrent() or a tab change settles it.
MeetingPageModel::MeetingPageModel(MeetingDocument &document, std::optional<MeetingPageTab> requestedTab,
                                   MeetingPageServices services, Pasteboard &clipboard, QObject *parent)
    : QObject(parent), m_document(&document), m_services(std::move(services)), m_clipboard(clipboard), m_requestedTab(requestedTab),
      m_tab(requestedTab)
{
    // The test is on step alone: a navigation given with a step is kept as it is, and otherwise
    // one is built from the navigator for this document's id.
    if (m_services.navigator && !m_services.navigation.step)
        m_services.navigation = MeetingPageNavigation::over(*m_services.navigator, document.id());
    if (m_services.makePlaybackEngine)
        m_engine = m_services.makePlaybackEngine();
    // Without an engine there is no player, and syncAudio(), syncCues() and playFrom() then do
    // nothing.
    if (m_engine)
        m_player = std::make_unique<MeetingAudioPlayer>(*m_engine, clock());
    // Taken before the signals are connected, so the first recordChanged compares with what the
    // document held already and repeats a lookup only for a real difference.
    if (const auto &record = document.record()) {
        m_phase = record->phase;
        m_storedTitle = record->title;
        m_eventID = record->calendarEventID;
    }
    watchServices();
    syncAudio();
    syncCues();
    // A QCoro task starts at once and runs on after its handle is dropped. The unused variables
    // only take the returned value; nothing waits for them.
    [[maybe_unused]] auto task = loadLastTime();
    [[maybe_unused]] auto names = loadNameSuggestions();
    syncLiveAsk();
    // A document still loading is dealt with later: its hasLoadedChanged signal calls loadAsk()
    // again.
    if (document.hasLoaded())
        [[maybe_unused]] auto ask = loadAsk();
}

// The player was built on a reference to the engine. Resetting it by hand keeps the order right
// however the members are declared.
MeetingPageModel::~MeetingPageModel()
{
    *m_alive = false;
    // The player goes before its engine.
    m_player.reset();
}

// The player, the highlight timers and the animated tab icons share this one clock, so a clock
// passed in with the services drives them all.
Clock &MeetingPageModel::clock() const
{
    return m_services.clock ? *m_services.clock : SystemClock::monotonic();
}

// The model is the context object of these connections, so Qt drops them when it is destroyed. The
// document is connected without a test because the constructor takes it by reference; a service
// that is null simply gets no connection.
void MeetingPageModel::watchServices()
{
    MeetingDocument *document = m_document;
    connect(document, &MeetingDocument::recordChanged, this, [this] {
        const auto &record = m_document->record();
        const std::optional<MeetingPhase> phase = record ? std::optional(record->phase) : std::nullopt;
        // loadLastTime() depends on whether the meeting is being recorded, so a record change that
        // leaves the phase alone does not ask the library again.
        if (phase != m_phase) {
            m_phase = phase;
            [[maybe_unused]] auto task = loadLastTime();
        }
        const std::optional<QString> eventID = record ? record->calendarEventID : std::nullopt;
        // The same holds for the attendees: they are asked for again only when the record points
        // to another calendar event.
        if (eventID != m_eventID) {
            m_eventID = eventID;
            [[maybe_unused]] auto names = loadNameSuggestions();
        }
        syncAudio();
        Q_EMIT changed();
    });
    // One handler serves all five signals, which works because their member pointers have the same
    // type. For a signal that leaves the transcript alone, syncCues() finds equal cues and does
    // not touch the player.
    for (auto signal : {&MeetingDocument::transcriptChanged, &MeetingDocument::notesChanged, &MeetingDocument::editsChanged,
                        &MeetingDocument::saveFailedChanged, &MeetingDocument::isReadOnlyChanged})
        connect(document, signal, this, [this] {
            syncCues();
            Q_EMIT changed();
        });
    // A page opened before its document had loaded could not take its requested tab or pending
    // line, so becameCurrent() is tried again here. loadAsk() runs even when the document is no
    // longer loaded: it then only raises its generation, which drops a session load still under
    // way.
    connect(document, &MeetingDocument::hasLoadedChanged, this, [this] {
        syncAudio();
        syncCues();
        if (m_document->hasLoaded())
            becameCurrent();
        [[maybe_unused]] auto ask = loadAsk();
        Q_EMIT changed();
    });
    if (m_services.coordinator) {
        // The live session is made or dropped before changed() goes out, so a listener calling
        // composerSession() gets the answer that fits the new snapshot.
        connect(m_services.coordinator, &MeetingCoordinator::snapshotChanged, this, [this] {
            syncLiveAsk();
            Q_EMIT changed();
        });
        connect(m_services.coordinator, &MeetingCoordinator::stateChanged, this, &MeetingPageModel::changed);
    }
    if (m_services.preferences)
        connect(m_services.preferences, &MeetingPreferences::changed, this, &MeetingPageModel::changed);
    if (m_services.processor) {
        // The processor reports on whichever meeting it works on; only news of this page's meeting
        // is passed on.
        const auto changedFor = [this](const QUuid &id) {
            if (m_document && id == m_document->id())
                Q_EMIT changed();
        };
        connect(m_services.processor, &MeetingProcessor::spaceWaitChanged, this, changedFor);
        // Whether processing works on the meeting (its audio's notice waits for that).
        connect(m_services.processor, &MeetingProcessor::stageStarted, this, changedFor);
        connect(m_services.processor, &MeetingProcessor::meetingFinished, this, changedFor);
    }
    if (m_services.aiAvailability)
        connect(m_services.aiAvailability, &AiAvailability::changed, this, &MeetingPageModel::changed);
    if (m_services.library) {
        connect(m_services.library, &MeetingsLibrary::indexedTasksChanged, this, &MeetingPageModel::changed);
        connect(m_services.library, &MeetingsLibrary::pendingTasksChanged, this, &MeetingPageModel::changed);
    }
    if (m_services.notes) {
        connect(m_services.notes, &MeetingNotesService::activityChanged, this, [this](const QUuid &id) {
            if (m_document && id == m_document->id())
                Q_EMIT changed();
        });
        // Queued, so the toast is shown from the event loop and not in the middle of the service's
        // own work. The document may be gone by then, hence the test at the top of the handler.
        connect(
            m_services.notes, &MeetingNotesService::tasksCarriedOver, this,
            [this](const QUuid &id, qint64 carried, qint64 keptAsOwn) {
                if (!m_document || id != m_document->id() || !m_services.toasts)
                    return;
                const QString message = taskCarryOverMessage(carried, keptAsOwn);
                if (message.isEmpty())
                    return;
                m_services.toasts->show({QUuid::createUuid(), message, ToastCenter::Toast::Kind::success, std::nullopt},
                                        std::chrono::seconds(3));
            },
            Qt::QueuedConnection);
    }
    if (m_services.notepad)
        // By the meeting saved, not the one the notepad is on now: an earlier meeting's lines that
        // the disk refused may land long after the notepad moved on.
        connect(m_services.notepad, &MeetingNotepad::saved, this, [this](const QUuid &meeting) {
            if (m_document && meeting == m_document->id())
                [[maybe_unused]] auto task = m_document->reloadUserNotes();
        });
    if (m_services.drafts)
        connect(m_services.drafts, &MeetingSummaryDrafts::didSave, this, [this](const QUuid &meeting, MeetingDocument *by) {
            // Another view of this meeting saved a correction: read it back.
            if (m_document && meeting == m_document->id() && by != m_document.data())
                [[maybe_unused]] auto task = m_document->load();
        });
}

// Goes by the coordinator's snapshot, whereas isLiveRecord() goes by the phase stored in the
// record. The two can differ: a record may say Recording while the coordinator holds no snapshot
// of that meeting. Choose by what is needed, the running session or the stored state.
bool MeetingPageModel::isLive() const
{
    if (!m_document || !m_services.coordinator)
        return false;
    const auto &snapshot = m_services.coordinator->snapshot();
    return snapshot && snapshot->id == m_document->id();
}

bool MeetingPageModel::isLiveRecord() const
{
    return m_document && m_document->record() && isRecordingPhase(m_document->record()->phase);
}

// The user's own choice is looked at first, so notes turned off report offByUser even when the AI
// is unavailable too. Without preferences they count as turned on.
AIFeatureAvailability MeetingPageModel::notesAvailability() const
{
    if (m_services.preferences && !m_services.preferences->notesWithAI())
        return AIFeatureAvailability::offByUser;
    return aiUnavailable().isEmpty() ? AIFeatureAvailability::on : AIFeatureAvailability::unavailable;
}

// An empty text means that nothing stands in the way, which is also the answer when no callback
// was given. notesAvailability() relies on this.
QString MeetingPageModel::aiUnavailable() const
{
    return m_services.aiUnavailable ? m_services.aiUnavailable() : QString();
}

bool MeetingPageModel::aiMendedInSettings() const
{
    return m_services.aiMendedInSettings && m_services.aiMendedInSettings();
}

MeetingProcessingStatus MeetingPageModel::processingStatus(bool canWriteNotes, std::optional<MeetingsLibrary::LastTime> lastTime,
                                                           bool withActivity) const
{
    // The first five members are set by position, so this list has to follow their order in
    // MeetingProcessingStatus; the rest are set by name below. With withActivity false the
    // activity is left out even if there is one.
    MeetingProcessingStatus status{m_document ? m_document->record() : std::nullopt, withActivity ? activity() : std::nullopt,
                                   notesAvailability(), canWriteNotes, std::move(lastTime)};
    status.aiUnavailable = aiUnavailable();
    status.aiMendedInSettings = aiMendedInSettings();
    status.waitingForSpace = m_services.processor && m_document && m_services.processor->isWaitingForSpace(m_document->id());
    return status;
}

// Returns a copy and not a reference into the service's map, so the caller's value stays as it was
// when the map changes.
std::optional<MeetingNotesService::Activity> MeetingPageModel::activity() const
{
    if (!m_services.notes || !m_document)
        return std::nullopt;
    const auto &all = m_services.notes->activity();
    const auto found = all.constFind(m_document->id());
    if (found == all.cend())
        return std::nullopt;
    return *found;
}

// A rewrite counts as progress whatever notes state the record holds; otherwise notes that are
// pending or being generated do.
bool MeetingPageModel::isNotesInProgress() const
{
    if (isRewriting())
        return true;
    const auto &record = m_document ? m_document->record() : std::nullopt;
    return record && (record->notes == MeetingNotesState::Pending || record->notes == MeetingNotesState::Generating);
}

// Here open counts every task that is not archived, done ones included, so it is the total shown.
// With five tasks, one archived and three of the others done, the result is "(3/4)". If all are
// archived, or there are none, no count is given instead of "(0/0)".
std::optional<QString> MeetingPageModel::tasksCountText(const std::vector<library::TaskItem> &tasks)
{
    qsizetype open = 0;
    qsizetype done = 0;
    for (const auto &task : tasks) {
        if (task.isArchived)
            continue;
        ++open;
        if (task.isDone)
            ++done;
    }
    if (open == 0)
        return std::nullopt;
    return QStringLiteral("(%1/%2)").arg(done).arg(open);
}

std::optional<QString> MeetingPageModel::tasksCountText() const
{
    if (!m_services.library || !m_document)
        return std::nullopt;
    return tasksCountText(m_services.library->tasks(m_document->id()));
}

QList<MeetingPageTab> MeetingPageModel::pageTabs()
{
    return {MeetingPageTab::Thoughts, MeetingPageTab::Transcript, MeetingPageTab::Summary, MeetingPageTab::Tasks};
}

QString MeetingPageModel::tabTitle(MeetingPageTab tab)
{
    switch (tab) {
    case MeetingPageTab::Thoughts:
        return pageTr("My Notes");
    case MeetingPageTab::Transcript:
        return pageTr("Transcript");
    case MeetingPageTab::Summary:
        return pageTr("Summary");
    case MeetingPageTab::Tasks:
        return pageTr("Tasks");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a tab added later without a title.
    return {};
}

QHTab MeetingPageModel::tabItem(MeetingPageTab tab) const
{
    QHTab item{QVariant::fromValue(int(tab)), tabTitle(tab), std::nullopt, std::nullopt, std::nullopt};
    switch (tab) {
    case MeetingPageTab::Transcript:
        // The icon names the kind of leading view, so the row knows when to rebuild.
        if (isLiveRecord()) {
            item.leading = QHIconName::audioLines;
            // Captures the clock's address and not the model, so the builder can run without
            // touching the model. The clock has to outlive the views built with it.
            item.leadingView = [clock = &clock()](QWidget *parent) {
                return new LiveWaveform(3, 13, {}, parent, *clock);
            };
        }
        break;
    case MeetingPageTab::Summary:
        item.leading = QHIconName::sparkles;
        // Whether the sparkle spins is fixed when the item is made. A change in the notes'
        // progress shows only through an item made afresh by tabItem().
        item.leadingView = [clock = &clock(), spinning = isNotesInProgress()](QWidget *parent) {
            return new SummarySparkle(spinning, parent, *clock);
        };
        break;
    case MeetingPageTab::Tasks:
        item.count = tasksCountText();
        break;
    case MeetingPageTab::Thoughts:
        break;
    }
    return item;
}

QList<QHTab> MeetingPageModel::tabItems() const
{
    QList<QHTab> items;
    for (MeetingPageTab tab : pageTabs())
        items.append(tabItem(tab));
    return items;
}

// Until a tab is settled the answer follows the record: Thoughts while recording or paused,
// Summary otherwise. Code that reads m_tab directly sees it empty during that time.
MeetingPageTab MeetingPageModel::currentTab() const
{
    if (m_tab)
        return *m_tab;
    return isLiveRecord() ? MeetingPageTab::Thoughts : MeetingPageTab::Summary;
}

// Both the user's tab changes and the page's own moves come through here. Setting the tab already
// shown emits nothing and leaves the way back alone.
void MeetingPageModel::setTab(std::optional<MeetingPageTab> tab)
{
    if (tab == m_tab)
        return;
    // Off the transcript the way back ends, whoever moved there: the user, or the page itself
    // (to the Summary after a save that failed), so no stale way back shows later.
    if (tab != MeetingPageTab::Transcript) {
        m_citationOrigin.reset();
        m_citedFromChat = false;
    }
    // The member is set first because the navigator is handed m_tab, and listeners of the two
    // signals read it as well.
    m_tab = tab;
    setCurrentTabInNavigator();
    Q_EMIT tabChanged();
    Q_EMIT changed();
}

void MeetingPageModel::setCurrentTabInNavigator()
{
    const auto &nav = m_services.navigation;
    // A missing isCurrent means that nothing is reported here, while routeChanged(),
    // becameCurrent() and takePendingLine() treat it as being current.
    if (nav.setCurrentTab && nav.isCurrent && nav.isCurrent())
        nav.setCurrentTab(m_tab);
}

// The request is remembered and applied again whenever the page becomes current. Passing no tab
// clears the request but leaves the tab on show.
void MeetingPageModel::setRequestedTab(std::optional<MeetingPageTab> tab)
{
    m_requestedTab = tab;
    if (tab)
        setTab(tab);
}

// Acts only on the step from not current to current. While the document is loading m_wasCurrent
// stays false even for the page on show, so the arrival is still handled once loading ends.
void MeetingPageModel::routeChanged()
{
    const auto &nav = m_services.navigation;
    const bool current = !nav.isCurrent || nav.isCurrent();
    if (current && !m_wasCurrent)
        becameCurrent();
    m_wasCurrent = current && m_document && m_document->hasLoaded();
}

void MeetingPageModel::becameCurrent()
{
    const auto &nav = m_services.navigation;
    if (!m_document || !m_document->hasLoaded() || (nav.isCurrent && !nav.isCurrent()))
        return;
    m_wasCurrent = true;
    // A requested tab wins over the one shown so far; the default is written into m_tab only if
    // nothing has been chosen.
    if (m_requestedTab)
        setTab(m_requestedTab);
    else if (!m_tab)
        setTab(isLiveRecord() ? MeetingPageTab::Thoughts : MeetingPageTab::Summary);
    // Comes after the tab is chosen, because revealing a line switches to the transcript and has
    // to have the last word.
    takePendingLine();
    // setTab() returns early when the tab is unchanged, so the navigator is told here too;
    // otherwise coming back to a page on the same tab would leave it with another page's tab.
    setCurrentTabInNavigator();
}

// True means the key was used. Plain "k" steps by +1 and "j" by -1; other keys, or a key typed
// while a text field has focus, give false, as does a missing step or one that could not move. The
// keypad flag is ignored.
bool MeetingPageModel::handleKey(const QString &text, Qt::KeyboardModifiers modifiers, bool textHasFocus)
{
    // Shift alone makes capitals, which are other keys.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || textHasFocus)
        return false;
    int by = 0;
    if (text == QLatin1String("k"))
        by = 1;
    else if (text == QLatin1String("j"))
        by = -1;
    else
        return false;
    const auto &step = m_services.navigation.step;
    return step && step(by);
}

QString MeetingPageModel::titleText() const
{
    // An edit in progress wins even when it is empty, so clearing the field does not bring the
    // stored title back while the user types.
    if (m_editedTitle)
        return *m_editedTitle;
    if (m_document && m_document->record() && m_document->record()->title)
        return *m_document->record()->title;
    return {};
}

void MeetingPageModel::setEditedTitle(const QString &text)
{
    // An edit not yet begun differs from any text, so even an empty one starts an edit.
    if (m_editedTitle == text)
        return;
    m_editedTitle = text;
    Q_EMIT changed();
}

void MeetingPageModel::cancelTitle()
{
    if (!m_editedTitle)
        return;
    m_editedTitle.reset();
    Q_EMIT changed();
}

QCoro::Task<void> MeetingPageModel::commitTitle()
{
    // The model and the document can both be destroyed while the save is awaited. Guarded pointers
    // are therefore taken first, and no member is touched after a co_await until self has been
    // tested.
    QPointer<MeetingPageModel> self(this);
    QPointer<MeetingDocument> document = m_document;
    if (!m_editedTitle || !document || !document->record())
        co_return;
    // Copied because the user can go on typing during the save. It is compared with the edit again
    // at the end.
    const QString text = *m_editedTitle;
    if (text == document->record()->title.value_or(QString()))
        co_return;
    // The save outlives the page (a title typed just before the next meeting or Back): the
    // lists are told from what is left when it ends.
    const QPointer<MeetingsLibrary> library = m_services.library;
    co_await document->setTitle(text);
    // The lists show the new title at once, not at their next refresh.
    if (library && document && !document->saveFailed() && document->record())
        library->showSaved(*document->record());
    else if (library && !document)
        // The document went with its page: the store has what was saved.
        co_await library->refresh();
    if (!self || !document)
        co_return;
    // The edit is dropped only if it was saved and is still the same text. If "Plan A" was sent
    // and the field now holds "Plan B", or the save failed, what was typed stays.
    if (!document->saveFailed() && m_editedTitle == text) {
        m_editedTitle.reset();
        Q_EMIT changed();
    }
}

void MeetingPageModel::startCommitTitle()
{
    [[maybe_unused]] auto task = commitTitle();
}

// Tells a change of the stored title from other record changes by comparing it with the last one
// seen. A new stored title replaces an unfinished edit only while the field has no focus; the
// title is noted in both cases, so one change is not handled twice.
void MeetingPageModel::recordTitleChanged(bool fieldHasFocus)
{
    const std::optional<QString> title = m_document && m_document->record() ? m_document->record()->title : std::nullopt;
    if (title == m_storedTitle)
        return;
    m_storedTitle = title;
    if (!fieldHasFocus && m_editedTitle) {
        m_editedTitle.reset();
        Q_EMIT changed();
    }
}

void MeetingPageModel::setHighlighted(const std::optional<QString> &id)
{
    if (id == m_highlighted)
        return;
    m_highlighted = id;
    Q_EMIT highlightedChanged();
}

void MeetingPageModel::revealLine(const QString &lineID, bool play)
{
    // The filter goes first, since the line may belong to a speaker it hides.
    setSpeakerFilter(std::nullopt);
    setTab(MeetingPageTab::Transcript);
    setHighlighted(std::nullopt);
    // Set on the next turn, so revealing the line already shown flashes it again.
    QTimer::singleShot(0, this, [this, lineID] { setHighlighted(lineID); });
    // Playback needs the line's start time, so an id that the transcript does not hold is
    // highlighted but not played.
    if (play && m_document && m_document->transcript()) {
        for (const auto &utterance : m_document->transcript()->utterances)
            if (utterance.id == lineID) {
                playFrom(utterance.start);
                break;
            }
    }
    // Handles that are null go first. The rest stay in order of reveal, so when a seventeenth is
    // added the one erased is the oldest.
    std::erase_if(m_highlightTimers, [](const std::shared_ptr<void> &timer) { return !timer; });
    m_highlightTimers.push_back(clock().callAfter(kHighlightTime, this, [this, lineID] {
        // A later reveal of another line is left alone.
        if (m_highlighted == lineID)
            setHighlighted(std::nullopt);
    }));
    // Only the timers of the last few reveals can still matter.
    if (m_highlightTimers.size() > 16)
        m_highlightTimers.erase(m_highlightTimers.begin());
}

void MeetingPageModel::playFrom(double seconds)
{
    // Playback begins a little before the line. A line that starts within that lead-in would give
    // a negative time, so it plays from 0.
    if (m_player)
        m_player->play(std::max(0.0, seconds - kRevealLeadIn));
}

// The page must be current before the line is asked for, so that a page in the background does not
// take a line meant for the one on show. The line is revealed without sound and offers no way back
// to an origin.
void MeetingPageModel::takePendingLine()
{
    const auto &nav = m_services.navigation;
    if (!nav.takePendingLine || (nav.isCurrent && !nav.isCurrent()))
        return;
    if (const auto line = nav.takePendingLine()) {
        m_citationOrigin.reset();
        revealLine(*line, false);
    }
}

// The chat is closed and the flag set, because navigationButton() offers the way back to the chat
// only with both. The flag outlasts revealLine(), as moving to the transcript does not clear it.
void MeetingPageModel::citeFromChat(const QString &lineID)
{
    m_showsChat = false;
    m_citationOrigin.reset();
    m_citedFromChat = true;
    revealLine(lineID, true);
    Q_EMIT changed();
}

void MeetingPageModel::citeFrom(MeetingPageTab origin, const QString &elementID, const QString &lineID)
{
    // A citation plays the line, as one followed from the chat does.
    revealLine(lineID, true);
    m_citationOrigin = CitationOrigin{origin, elementID};
    // navigationButton() looks at the chat flag before the origin, so a flag left from an earlier
    // citation would hide the way back to this tab.
    m_citedFromChat = false;
    Q_EMIT changed();
}

void MeetingPageModel::goBackToOrigin()
{
    if (!m_citationOrigin)
        return;
    // Copied before anything moves: setTab() resets m_citationOrigin when it leaves the
    // transcript, so a reference would lose its target before the scroll. The scroll follows the
    // tab change because the element lives in that tab.
    const CitationOrigin origin = *m_citationOrigin;
    m_citationOrigin.reset();
    setTab(origin.tab);
    setScrollTarget(origin.id);
    Q_EMIT changed();
}

void MeetingPageModel::goBackToChat()
{
    m_citedFromChat = false;
    setShowsChat(true);
}

void MeetingPageModel::tabChangedByUser(MeetingPageTab tab)
{
    // Leaving the transcript by hand ends the way back.
    if (tab != MeetingPageTab::Transcript) {
        m_citationOrigin.reset();
        m_citedFromChat = false;
    }
    setTab(tab);
    // Emitted even if setTab() found the tab unchanged, since the way back may have been cleared
    // above.
    Q_EMIT changed();
    // The live transcript opens at its newest line: asked for on the next turn, once the tab's
    // content is in place and laid out, not of the tab being left.
    if (tab == MeetingPageTab::Transcript && isLive() && !m_citedFromChat)
        QTimer::singleShot(0, this, [this] {
            // Asked again because the user may have left the transcript, or the meeting may have
            // ended, before this turn came.
            if (m_tab == MeetingPageTab::Transcript && isLive())
                requestLiveScroll();
        });
}

void MeetingPageModel::setSpeakerFilter(const std::optional<QString> &speaker)
{
    if (speaker == m_speakerFilter)
        return;
    m_speakerFilter = speaker;
    Q_EMIT changed();
}

void MeetingPageModel::setShowsChat(bool shows)
{
    if (shows == m_showsChat)
        return;
    m_showsChat = shows;
    Q_EMIT changed();
}

// There is no test for an equal target, so asking for the same element twice scrolls to it twice.
// Clearing the target emits nothing, so a view can reset it without being called back.
void MeetingPageModel::setScrollTarget(const std::optional<QString> &target)
{
    m_scrollTarget = target;
    if (target)
        Q_EMIT scrollTargetChanged();
}

void MeetingPageModel::setNearBottom(bool near)
{
    if (near == m_isNearBottom)
        return;
    m_isNearBottom = near;
    Q_EMIT changed();
}

// Counts as near within 150 of the end. With a content height of 2000 and 600 visible, an offset
// of 1250 is near (1850 >= 1850) and 1249 is not. Content shorter than the view is near at offset
// 0.
bool MeetingPageModel::nearEnd(double offset, double visibleHeight, double contentHeight)
{
    return offset + visibleHeight >= contentHeight - 150;
}

void MeetingPageModel::requestLiveScroll()
{
    ++m_liveScrollRequest;
    Q_EMIT liveScrollRequested();
}

// At most one button shows, and the order of the tests is its priority: a live transcript scrolled
// up, then the chat, then the tab a citation came from. It reads m_tab and not currentTab(), so
// there is no button before a tab is settled.
MeetingPageModel::NavigationButton MeetingPageModel::navigationButton() const
{
    if (m_tab != MeetingPageTab::Transcript)
        return NavigationButton::none;
    if (isLive() && !m_isNearBottom)
        return NavigationButton::jumpToBottom;
    if (m_citedFromChat && !m_showsChat)
        return NavigationButton::backToChat;
    if (m_citationOrigin)
        return m_citationOrigin->tab == MeetingPageTab::Thoughts ? NavigationButton::backToMyNotes
                                                                 : NavigationButton::backToSummary;
    return NavigationButton::none;
}

QString MeetingPageModel::navigationTitle(NavigationButton button)
{
    switch (button) {
    case NavigationButton::jumpToBottom:
        return pageTr("Jump to Bottom");
    case NavigationButton::backToChat:
        return pageTr("Back to Chat");
    case NavigationButton::backToMyNotes:
        return pageTr("Back to My Notes");
    case NavigationButton::backToSummary:
        return pageTr("Back to Summary");
    case NavigationButton::none:
        break;
    }
    return {};
}

// Runs on each record change, so the player is loaded only when the path differs from the last
// one. Audio that goes away is a difference too: load() is then called with no path.
void MeetingPageModel::syncAudio()
{
    if (!m_player || !m_document)
        return;
    const std::optional<QString> path = m_document->audioPath();
    if (path == m_loadedAudio)
        return;
    m_loadedAudio = path;
    m_player->load(path);
    Q_EMIT changed();
}

// The notice waits until the meeting is no longer live and the processor has it neither queued nor
// running. Without a processor there is nothing to wait for.
bool MeetingPageModel::showsKeptAudio() const
{
    if (!m_document || isLive() || !m_document->keepsUncompressedAudio())
        return false;
    return !(m_services.processor && m_services.processor->isQueuedOrRunning(m_document->id()));
}

void MeetingPageModel::syncCues()
{
    if (!m_player || !m_document)
        return;
    // Compared whole, not by count: a transcript processed again can have as many lines as
    // before, with other ids and times.
    const auto &transcript = m_document->transcript();
    // Stays empty without a transcript, which takes the old cues away from the player.
    std::vector<MeetingAudioPlayer::Cue> cues;
    if (transcript)
        for (const auto &utterance : transcript->utterances)
            cues.push_back({utterance.id, utterance.start, utterance.end});
    // The stable sort keeps lines that start at the same moment in transcript order. An unchanged
    // transcript thus gives an equal list, and the player's cues are not set again.
    std::stable_sort(cues.begin(), cues.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    if (cues != m_player->cues())
        m_player->setCues(std::move(cues));
}

bool MeetingPageModel::canDelete() const
{
    return m_services.library && m_document && m_services.library->canDelete(m_document->id());
}

MeetingPageModel::HeaderState MeetingPageModel::headerState() const
{
    HeaderState state;
    state.hasTranscript = m_document && m_document->transcript().has_value();
    state.hasAudio = m_document && m_document->audioPath().has_value();
    state.notesEnabled = notesAvailability() == AIFeatureAvailability::on;
    state.isRewriting = isRewriting();
    state.canDelete = canDelete();
    return state;
}

// Depends only on its arguments. Rows that cannot be used are disabled and not left out, so the
// menu keeps its shape. Writing the notes again needs a transcript, notes turned on and available,
// and no rewrite under way; deleting the audio needs only the audio.
QList<QHMenuItem> MeetingPageModel::headerMenu(const HeaderState &state, const HeaderActions &actions)
{
    const bool hasTranscript = state.hasTranscript;
    const auto action = [](QString id, QString title, QString icon, bool enabled, std::function<void()> perform,
                           bool destructive = false) {
        QHMenuItem::Action row;
        row.id = std::move(id);
        row.title = std::move(title);
        row.icon = std::move(icon);
        row.isEnabled = enabled;
        row.isDestructive = destructive;
        row.perform = std::move(perform);
        return QHMenuItem{row};
    };
    return {
        action(QStringLiteral("copy"), pageTr("Copy Notes"), QStringLiteral("copy"), hasTranscript, actions.copyNotes),
        action(QStringLiteral("markdown"), pageTr("Copy as Markdown"), QStringLiteral("alignLeft"), hasTranscript,
               actions.copyMarkdown),
        action(QStringLiteral("export"), pageTr("Export…"), QStringLiteral("share"), hasTranscript, actions.exportNotes),
        QHMenuItem{QHMenuItem::Divider{QStringLiteral("notes")}},
        action(QStringLiteral("rewrite"), pageTr("Write the Notes Again"), QStringLiteral("rotateCw"),
               hasTranscript && state.notesEnabled && !state.isRewriting, actions.writeAgain),
        action(QStringLiteral("deleteAudio"), pageTr("Delete the Audio…"), QStringLiteral("micOff"), state.hasAudio,
               actions.deleteAudio),
        QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}},
        action(QStringLiteral("delete"), pageTr("Delete Meeting"), QStringLiteral("trash"), state.canDelete, actions.deleteMeeting,
               true),
    };
}

// Each count below 1 leaves its sentence out. With carried 2 and keptAsOwn 0 only the first is
// made; with both 0 the result is empty, which the caller takes as no toast.
QString MeetingPageModel::taskCarryOverMessage(qint64 carried, qint64 keptAsOwn)
{
    QStringList sentences;
    if (carried >= 1)
        sentences << countText(carried, pageTr("Kept your changes to %1 task."), pageTr("Kept your changes to %1 tasks."));
    if (keptAsOwn >= 1)
        sentences << countText(keptAsOwn, pageTr("%1 task no longer in the notes is now yours."),
                               pageTr("%1 tasks no longer in the notes are now yours."));
    return sentences.join(QLatin1Char(' '));
}

QCoro::Task<void> MeetingPageModel::loadLastTime()
{
    // Raised before the early return, so leaving the recording phase also cancels a lookup under
    // way. Run 1 asks the library, the meeting ends and run 2 clears m_lastTime; when the answer
    // to run 1 arrives, 1 no longer equals 2 and it is dropped.
    const quint64 generation = ++m_lastTimeGeneration;
    QPointer<MeetingPageModel> self(this);
    // The conditional makes a copy, which the reference keeps alive within the coroutine. It does
    // not follow later changes to the document's record.
    const auto &record = m_document ? m_document->record() : std::nullopt;
    if (!record || !isRecordingPhase(record->phase) || !m_services.library) {
        if (m_lastTime) {
            m_lastTime.reset();
            Q_EMIT changed();
        }
        co_return;
    }
    MeetingSeriesKey key{record->calendarSeriesID, record->calendarEventID, record->calendarID, record->calendarTitle};
    auto found = co_await m_services.library->lastTime(std::move(key), record->startedAt);
    if (!self || generation != m_lastTimeGeneration)
        co_return;
    m_lastTime = std::move(found);
    Q_EMIT changed();
}

QCoro::Task<void> MeetingPageModel::loadNameSuggestions()
{
    const quint64 generation = ++m_attendeesGeneration;
    QPointer<MeetingPageModel> self(this);
    if (!m_eventID || !m_services.attendees)
        co_return;
    // A calendar turned off is not asked: the names it gave before stay on offer.
    if (m_services.preferences && !m_services.preferences->calendarEnabled())
        co_return;
    QStringList names = co_await m_services.attendees(*m_eventID);
    // self is tested first because the generation is a member. If the event changed while the
    // names were fetched, the answer for the earlier event is dropped here.
    if (!self || generation != m_attendeesGeneration)
        co_return;
    m_nameSuggestions = std::move(names);
    Q_EMIT changed();
}

bool MeetingPageModel::canAskAfterMeeting() const
{
    const auto &record = m_document ? m_document->record() : std::nullopt;
    return notesAvailability() == AIFeatureAvailability::on && m_ask && m_document->transcript() && record &&
           record->phase == MeetingPhase::Ready;
}

// The session over the finished meeting comes first, then the live one; null means there is
// nothing to ask. The shared pointer keeps a session alive for its holder even after syncLiveAsk()
// has let go of it.
std::shared_ptr<MeetingAskSession> MeetingPageModel::composerSession() const
{
    if (canAskAfterMeeting())
        return m_ask;
    if (isLive())
        return notesAvailability() == AIFeatureAvailability::on ? m_liveAsk : nullptr;
    return nullptr;
}

void MeetingPageModel::syncLiveAsk()
{
    if (!isLive()) {
        m_liveAsk.reset();
        return;
    }
    // Made once and kept over later snapshots, so the questions asked during the meeting stay in
    // one session. isLive() has already established that there is a document.
    if (!m_liveAsk && m_services.liveAskSession)
        m_liveAsk = m_services.liveAskSession(m_document->id());
}

QCoro::Task<void> MeetingPageModel::loadAsk()
{
    // A load that outlives the page, or a later change of the document's loaded state, is dropped.
    const quint64 generation = ++m_askGeneration;
    if (!m_document || !m_document->hasLoaded() || !m_services.askSession)
        co_return;
    // Held in a local until its load has finished, so canAskAfterMeeting() does not offer a
    // session that is still empty.
    std::shared_ptr<MeetingAskSession> session = m_services.askSession(*m_document);
    if (!session)
        co_return;
    QPointer<MeetingPageModel> self(this);
    co_await session->load();
    if (!self || generation != m_askGeneration)
        co_return;
    m_ask = std::move(session);
    const auto &nav = m_services.navigation;
    // takePendingChat() is called last, after the page is known to be current, so a page in the
    // background does not use up the request. The chat opens only if the session has turns to
    // show.
    if (nav.takePendingChat && (!nav.isCurrent || nav.isCurrent()) && nav.takePendingChat())
        m_showsChat = !m_ask->turns().empty();
    Q_EMIT changed();
}

// Both saves are started here and not waited for. commitTitle() is written to finish after the
// page has gone and still tell the library of the new title.
void MeetingPageModel::pageClosing()
{
    if (m_player)
        m_player->reset();
    startCommitTitle();
    if (m_services.drafts && m_document)
        [[maybe_unused]] auto task = m_services.drafts->flush(m_document->id());
}

} // namespace qh

#include "moc_MeetingPageModel.cpp"
