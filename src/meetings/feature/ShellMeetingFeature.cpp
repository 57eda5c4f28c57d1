/*
 * Adapts MeetingFeature to the service interface the shell and the settings panes use: it converts
 * states, forwards commands and relays change signals. Most calls first check that the feature is
 * still there; without it, reads give an empty or neutral value and commands do nothing. Calendar
 * sources, addresses and the notes setting bypass the feature and go through the stored defaults.
 * Longer work either returns a task or takes a callback, which is called even when there was
 * nothing to do.
 */
#include "meetings/feature/ShellMeetingFeature.h"

#include "core/AppDefaults.h"
#include "meetings/calendar/CalendarStore.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/feature/ShellMeetingCoordinator.h"
#include "meetings/feature/ShellNextMeeting.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "meetings/store/MeetingStore.h"
#include "speech/models/ModelDownloadAdvice.h"

namespace qh {

namespace {

constexpr qsizetype kRecentMeetings = 5;

// What a deletion of the feature left behind, in the settings panes' terms.
QCoro::Task<DeletionResult> reportedDeletion(QPointer<MeetingFeature> feature,
                                                                    QCoro::Task<Status> (MeetingFeature::*deletion)())
{
    DeletionResult result;
    // The member pointer lets both deletions share this reporting. An empty failure list means
    // that the deletion succeeded or that the feature was already gone.
    if (feature) {
        auto deleting = (feature.data()->*deletion)();
        const Status status = co_await std::move(deleting);
        if (!status)
            result.failures.append(status.error().message);
    }
    co_return result;
}

} // namespace

ShellMeetingFeature::ShellMeetingFeature(MeetingFeature &feature, AppDefaults &defaults, std::function<void()> showNotepad,
                                         QObject *parent)
    : MeetingFeatureService(parent)
    , m_feature(&feature)
    , m_coordinator(new ShellMeetingCoordinator(feature.coordinator(), this))
    , m_next(new ShellNextMeeting(feature.nextMeeting(), this))
    , m_settings(new MeetingSettingValues(defaults, this))
    , m_defaults(defaults)
    , m_showNotepad(std::move(showNotepad))
{
    // Calendar state has two sources, the setup's own state and the chosen calendar files, and
    // both raise the same signal. The setup, library and coordinator are used unchecked in this
    // constructor, so they must exist by now; only the calendar may be absent.
    connect(feature.setup(), &MeetingsSetup::calendarChanged, this, &MeetingFeatureService::calendarStateChanged);
    connect(&feature, &MeetingFeature::calendarSourcesChanged, this, &MeetingFeatureService::calendarStateChanged);
    connect(feature.library(), &MeetingsLibrary::entriesChanged, this, &MeetingFeatureService::libraryChanged);
    // One change of the entries raises two signals, as the recent meetings are cut from the same
    // list that hasMeetings reads.
    connect(feature.library(), &MeetingsLibrary::entriesChanged, this, &MeetingFeatureService::recentMeetingsChanged);
    // Whether a meeting is unfinished also follows the coordinator.
    connect(feature.coordinator(), &MeetingCoordinator::stateChanged, this, &MeetingFeatureService::libraryChanged);
    connect(feature.setup(), &MeetingsSetup::systemAudioChanged, this, &MeetingFeatureService::systemAudioChanged);
    connect(feature.setup(), &MeetingsSetup::modelsChanged, this, &MeetingFeatureService::setupModelsChanged);
    // A chosen file changed, went or came back: whether it can be read, and the coming week.
    if (MeetingCalendar *calendar = feature.calendar()) {
        // Captures guarded pointers and not this: nothing here removes the listener, so it may
        // still be called after this object, the setup or the upcoming meetings are gone.
        calendar->addChangeListener([setup = QPointer<MeetingsSetup>(feature.setup()),
                                     upcoming = QPointer<UpcomingMeetings>(feature.upcoming())] {
            if (setup)
                setup->refreshCalendar();
            if (upcoming)
                (void)upcoming->refresh();
        });
    }
}

MeetingFeatureService::CalendarState ShellMeetingFeature::calendarState() const
{
    // A missing feature reads as a calendar not connected, not as one denied or skipped.
    if (!m_feature)
        return CalendarState::notConnected;
    switch (m_feature->setup()->calendar()) {
    case MeetingsSetup::Calendar::Connected: return CalendarState::connected;
    case MeetingsSetup::Calendar::NotConnected: return CalendarState::notConnected;
    case MeetingsSetup::Calendar::Requesting: return CalendarState::requesting;
    case MeetingsSetup::Calendar::Denied: return CalendarState::denied;
    case MeetingsSetup::Calendar::Skipped: return CalendarState::skipped;
    }
    return CalendarState::notConnected;
}

void ShellMeetingFeature::connectCalendar()
{
    if (m_feature)
        m_feature->setup()->connectCalendar();
}

bool ShellMeetingFeature::calendarReadable() const
{
    // Asks for the access itself and not for the state that calendarState reports; anything short
    // of full access counts as not readable.
    return m_feature && m_feature->setup()->calendarAccess() == CalendarAccess::FullAccess;
}

QStringList ShellMeetingFeature::calendarSources() const
{
    return m_defaults.stringListValue(CalendarSettings::sourcesKey);
}

void ShellMeetingFeature::setCalendarSources(const QStringList &sources)
{
    // The calendar follows the stored key (the meetings wiring watches it), as for a hand edit.
    m_defaults.setValue(CalendarSettings::sourcesKey, sources);
}

QStringList ShellMeetingFeature::calendarAddresses() const
{
    return m_defaults.stringListValue(CalendarSettings::addressesKey);
}

void ShellMeetingFeature::setCalendarAddresses(const QStringList &addresses)
{
    // Replaces the whole stored list, so a caller adding one address must pass the earlier ones
    // too.
    m_defaults.setValue(CalendarSettings::addressesKey, addresses);
}

// The settings panes write the same keys the feature's preferences read; the coordinator
// follows every change of them through the defaults.
bool ShellMeetingFeature::notesWithAI() const
{
    return m_settings->boolValue(MeetingSettingValues::Key::notesWithAI);
}

QCoro::Task<DeletionResult> ShellMeetingFeature::deleteAllMeetings()
{
    // The folder being written is never deleted under the recorder or the processor.
    if (hasUnfinishedMeeting())
        co_return DeletionResult{QStringList{tr("A meeting is still being recorded or processed.")}};
    // Reached only with no unfinished meeting. Any error comes back as text in the result, in the
    // same form as the refusal above.
    auto deleting = reportedDeletion(m_feature, &MeetingFeature::deleteAllMeetings);
    co_return co_await std::move(deleting);
}

QCoro::Task<DeletionResult> ShellMeetingFeature::deleteVoiceProfile()
{
    auto deleting = reportedDeletion(m_feature, &MeetingFeature::deleteVoiceProfile);
    co_return co_await std::move(deleting);
}

bool ShellMeetingFeature::hasAskService() const
{
    return m_feature && m_feature->asker();
}

bool ShellMeetingFeature::hasMeetings() const
{
    return m_feature && !m_feature->library()->entries().empty();
}

// A meeting recording, paused or being processed is still being written; the coordinator says
// so before the library has read the new meeting's entry.
bool ShellMeetingFeature::hasUnfinishedMeeting() const
{
    // Either sign is enough. Comparing with Idle makes Paused and Finishing count as well as
    // Recording, and the library covers an active meeting while the coordinator is Idle.
    return m_feature
           && (m_feature->library()->hasActiveMeeting() || m_feature->coordinator()->state() != MeetingCoordinator::State::Idle);
}

// The tray's recent meetings: the library's first five, newest first.
QList<MeetingFeatureService::RecentMeeting> ShellMeetingFeature::recentMeetings() const
{
    QList<RecentMeeting> recent;
    if (!m_feature)
        return recent;
    for (const MeetingStore::IndexEntry &entry : m_feature->library()->entries()) {
        // Checked before adding: with seven entries the loop stops at the sixth, with three it
        // takes all three. Nothing is sorted here, so the order is the library's.
        if (recent.size() == kRecentMeetings)
            break;
        // A meeting without a title is passed on with an empty one.
        recent << RecentMeeting{entry.id, entry.title.value_or(QString())};
    }
    return recent;
}

void ShellMeetingFeature::refreshLibrary()
{
    if (m_feature)
        (void)m_feature->library()->refresh();
}

void ShellMeetingFeature::openMeeting(const std::optional<QUuid> &id)
{
    if (m_feature)
        m_feature->openMeeting(id);
}

NextMeetingSource *ShellMeetingFeature::nextMeeting() const
{
    // Created in the constructor as a child of this object, so it is there even without a feature,
    // and callers must not delete it.
    return m_next;
}

void ShellMeetingFeature::start()
{
    if (m_feature)
        m_feature->start();
}

std::optional<MeetingFeatureService::SystemAudioState> ShellMeetingFeature::systemAudio() const
{
    // No value means there is no feature to ask, which differs from unavailable, a state the setup
    // itself reports.
    if (!m_feature)
        return std::nullopt;
    switch (m_feature->setup()->systemAudio()) {
    case MeetingsSetup::SystemAudio::Confirmed: return SystemAudioState::confirmed;
    case MeetingsSetup::SystemAudio::Needed: return SystemAudioState::needed;
    case MeetingsSetup::SystemAudio::Checking: return SystemAudioState::checking;
    case MeetingsSetup::SystemAudio::NotConfirmed: return SystemAudioState::notConfirmed;
    case MeetingsSetup::SystemAudio::Unavailable: return SystemAudioState::unavailable;
    }
    return std::nullopt;
}

void ShellMeetingFeature::checkSystemAudio()
{
    if (m_feature)
        m_feature->setup()->checkSystemAudio();
}

std::optional<MeetingFeatureService::SetupModels> ShellMeetingFeature::setupModels() const
{
    if (!m_feature)
        return std::nullopt;
    using K = MeetingsSetup::Models::Kind;
    // A reference into the setup, used only until this method returns. The caller gets a copy that
    // does not follow later changes, so it has to ask again after setupModelsChanged.
    const MeetingsSetup::Models &m = m_feature->setup()->models();
    SetupModels out;
    switch (m.kind) {
    case K::Unknown: out.kind = SetupModels::Kind::unknown; break;
    case K::Missing: out.kind = SetupModels::Kind::missing; break;
    case K::Downloading: out.kind = SetupModels::Kind::downloading; break;
    case K::Failed: out.kind = SetupModels::Kind::failed; break;
    case K::Ready: out.kind = SetupModels::Kind::ready; break;
    }
    // The numbers are copied whatever the kind is, so a reader has to look at kind first.
    out.missingBytes = m.missingBytes;
    out.done = m.progress.done;
    out.total = m.progress.total;
    // Anything but Space becomes download, even when nothing has failed, so this field says
    // something only when kind is failed.
    out.failure = m.failure == MeetingsSetup::Models::Failure::Space ? SetupModels::Failure::space : SetupModels::Failure::download;
    out.spaceNeeded = m.spaceNeeded;
    // Advice is for failed downloads alone. A failure for lack of space leaves failureAdvice as it
    // was built, and spaceNeeded carries the amount instead.
    if (m.kind == K::Failed && m.failure == MeetingsSetup::Models::Failure::Download)
        out.failureAdvice = modelDownloadAdvice(m.cause);
    out.withoutDownload = MeetingsSetup::withoutDownloadText(m);
    return out;
}

bool ShellMeetingFeature::setupNeedsAttention() const
{
    return m_feature && m_feature->setup()->needsAttention();
}

QCoro::Task<void> ShellMeetingFeature::refreshSetupModels()
{
    // With no feature or no setup the task ends at once, so awaiting it is fine in either case.
    // After the wait nothing of this object is used.
    QPointer<MeetingsSetup> setup = m_feature ? m_feature->setup() : nullptr;
    if (!setup)
        co_return;
    auto refreshing = setup->refreshModels();
    co_await std::move(refreshing);
}

void ShellMeetingFeature::downloadSetupModels()
{
    if (m_feature)
        m_feature->setup()->startModelDownload();
}

bool ShellMeetingFeature::hasPendingSummaryDrafts() const
{
    // Without a feature nothing is pending, which agrees with flushSummaryDrafts reporting true in
    // that case.
    return m_feature && !m_feature->summaryDrafts()->pending().empty();
}

void ShellMeetingFeature::flushSummaryDrafts(std::function<void(bool)> done)
{
    if (!m_feature) {
        // Here the callback runs before this method returns, so a caller must have its own state
        // ready before calling.
        if (done)
            done(true);
        return;
    }
    (void)[](QPointer<MeetingSummaryDrafts> drafts, std::function<void(bool)> done) -> QCoro::Task<void> {
        // Starts as true so that drafts already gone count as nothing left to save. Drafts and
        // callback are parameters of the coroutine and live in its frame, so they outlast this
        // call.
        bool saved = true;
        if (drafts) {
            auto flushing = drafts->flush();
            saved = co_await std::move(flushing);
        }
        // Called once the flush has ended, with its outcome: false tells the caller that a
        // correction is still unsaved.
        if (done)
            done(saved);
    }(m_feature->summaryDrafts(), std::move(done));
}

void ShellMeetingFeature::ask(const QString &question)
{
    // Without a session the question is dropped before any page is opened.
    MeetingAskSession *session = m_feature ? m_feature->libraryAsk() : nullptr;
    if (!session)
        return;
    // Comes before ask so that the question starts a chat of its own and does not join the one
    // before. The asking is not waited for, so the page opens without waiting for the answer.
    session->startNewChat();
    (void)session->ask(question);
    // The answer's page: the meetings in front, on the questions route of the new chat.
    m_feature->openMeeting(std::nullopt);
    // The route is set after openMeeting, so that it is the last word on what shows. Without a
    // navigator the question has still been asked.
    if (MeetingsNavigator *navigator = m_feature->navigator())
        navigator->open(MeetingsNavigator::Route::ask());
}

// A quit held back by an unsaved summary correction: that meeting's Summary tab, where the
// correction and its save problem show.
void ShellMeetingFeature::showFirstPendingDraft()
{
    // The check for an empty list also guards front() below, which must not be called on one.
    if (!m_feature || m_feature->summaryDrafts()->pending().empty())
        return;
    // The id is copied out first, so both calls below use the same meeting even if opening it
    // changes the pending list.
    const QUuid meeting = m_feature->summaryDrafts()->pending().front()->meeting();
    m_feature->openMeeting(meeting);
    if (MeetingsNavigator *navigator = m_feature->navigator())
        navigator->open(MeetingsNavigator::Route::meeting(meeting, MeetingPageTab::Summary));
}

void ShellMeetingFeature::showNotepad()
{
    // Calling an empty std::function throws, so a feature set up without this callback does
    // nothing here.
    if (m_showNotepad)
        m_showNotepad();
}

// On the way out a meeting model transfer stops with its resume data kept, so that the next
// launch goes on where it stopped.
void ShellMeetingFeature::pauseModelDownloads(Done done)
{
    (void)[](QPointer<MeetingFeature> feature, Done done) -> QCoro::Task<void> {
        // Either the feature or its models may be missing; then there is no transfer to pause and
        // the callback follows directly.
        if (feature && feature->models()) {
            auto pausing = feature->models()->pause();
            // Waiting here keeps done from running before the pause has finished, so a quit that
            // continues from done does not overtake it.
            co_await std::move(pausing);
        }
        if (done)
            done();
    }(m_feature, std::move(done));
}

} // namespace qh
