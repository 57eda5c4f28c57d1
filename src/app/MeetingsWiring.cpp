#include "app/MeetingsWiring.h"

#include "input/ExternalKeyTriggers.h"
#include "meetings/calendar/NextMeetingFeed.h"

#include "ai/EnhancementClient.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/EnhancementService.h"
#include "shell/DictationActivity.h"
#include "shell/FrontmostApplicationSource.h"
#include "audio/AudioInputManager.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "meetings/capture/MicrophoneStreamSource.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/detection/CallWindowOwners.h"
#include "meetings/detection/MicrophoneHoldersMonitor.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/capture/SystemAudioProbe.h"
#include "input/HotkeyInterfaces.h"
#include "input/HotkeyManager.h"
#include "meetings/calendar/IcalCalendarStore.h"
#include "platform/x11/X11WindowMover.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "meetings/store/MeetingStore.h"
#include "platform/dbus/LogindClient.h"
#include "platform/pulse/PulseAudioClients.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseSystemAudioSource.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/ProcessExitWatcher.h"
#include "speech/WhisperContext.h"
#include "speech/models/MeetingModelStore.h"
#include "speech/models/ModelDownloadTransport.h"
#include "ui/widget/control/WidgetMeetingPorts.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/wayland/DisplaySession.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "platform/atspi/AtspiActiveSpeakerReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

namespace qh {

Q_LOGGING_CATEGORY(lcMeetingsWiring, "quillhaven.app.meetings", QtInfoMsg)

namespace {

using meetings::MeetingNotice;
using meetings::MeetingNoticeAction;

MeetingRecordingState shellState(MeetingCoordinator::State state)
{
    switch (state) {
    case MeetingCoordinator::State::Idle: return MeetingRecordingState::Idle;
    case MeetingCoordinator::State::Recording: return MeetingRecordingState::Recording;
    case MeetingCoordinator::State::Paused: return MeetingRecordingState::Paused;
    case MeetingCoordinator::State::Finishing: return MeetingRecordingState::Finishing;
    }
    return MeetingRecordingState::Idle;
}

// The coordinator as the shell's quit sequence, tray menu and system actions see it.
class ShellMeetingCoordinator final : public MeetingCoordinatorService {
    Q_OBJECT
public:
    ShellMeetingCoordinator(MeetingCoordinator *coordinator, QObject *parent)
        : MeetingCoordinatorService(parent), m_coordinator(coordinator)
    {
        connect(coordinator, &MeetingCoordinator::stateChanged, this, &MeetingCoordinatorService::stateChanged);
        connect(coordinator, &MeetingCoordinator::recordedSecondsChanged, this, &MeetingCoordinatorService::recordedSecondsChanged);
    }
    MeetingRecordingState state() const override
    {
        return m_coordinator ? shellState(m_coordinator->state()) : MeetingRecordingState::Idle;
    }
    void prepareForTermination(Done done) override
    {
        (void)[](QPointer<MeetingCoordinator> c, Done done) -> QCoro::Task<void> {
            if (c) {
                auto quitting = c->prepareForQuit();
                co_await quitting;
            }
            if (done)
                done();
        }(m_coordinator, std::move(done));
    }
    QCoro::Task<void> startManually() override
    {
        QPointer<MeetingCoordinator> c = m_coordinator;
        if (!c)
            co_return;
        auto starting = c->start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
        co_await starting;
    }
    QCoro::Task<void> stopByUser() override
    {
        QPointer<MeetingCoordinator> c = m_coordinator;
        if (!c)
            co_return;
        auto stopping = c->stop(MeetingCaptureJournal::StopReason::User);
        co_await stopping;
    }
    void pause() override
    {
        if (m_coordinator)
            (void)m_coordinator->pause();
    }
    void resume() override
    {
        if (m_coordinator)
            (void)m_coordinator->resume();
    }
    double recordedSeconds() const override { return m_coordinator ? m_coordinator->recordedSeconds() : 0; }
    void join(const QUrl &link) override
    {
        if (m_coordinator)
            (void)m_coordinator->handle(MeetingNoticeAction::join(link, false));
    }

private:
    QPointer<MeetingCoordinator> m_coordinator;
};

// The coordinator as the floating widget sees it: its notices in the widget's own form.
class WidgetCoordinatorPort final : public widget::WidgetMeetingCoordinator {
    Q_OBJECT
public:
    WidgetCoordinatorPort(MeetingCoordinator *coordinator, QObject *parent)
        : WidgetMeetingCoordinator(parent), m_coordinator(coordinator)
    {
        connect(coordinator, &MeetingCoordinator::noticeChanged, this, &WidgetMeetingCoordinator::noticeChanged);
        for (auto signal : {&MeetingCoordinator::stateChanged, &MeetingCoordinator::snapshotChanged,
                            &MeetingCoordinator::wordsSoFarChanged})
            connect(coordinator, signal, this, &WidgetMeetingCoordinator::recordingChanged);
    }

    State state() const override
    {
        switch (m_coordinator ? m_coordinator->state() : MeetingCoordinator::State::Idle) {
        case MeetingCoordinator::State::Idle: return State::idle;
        case MeetingCoordinator::State::Recording: return State::recording;
        case MeetingCoordinator::State::Paused: return State::paused;
        case MeetingCoordinator::State::Finishing: return State::finishing;
        }
        return State::idle;
    }
    std::optional<Snapshot> snapshot() const override
    {
        if (!m_coordinator || !m_coordinator->snapshot())
            return std::nullopt;
        const auto &s = *m_coordinator->snapshot();
        return Snapshot{s.title, s.appName.value_or(QString()), s.capturesSystemAudio};
    }
    int wordsSoFar() const override { return m_coordinator ? m_coordinator->wordsSoFar() : 0; }
    std::optional<qh::MeetingNotice> notice() const override
    {
        if (!m_coordinator || !m_coordinator->notice())
            return std::nullopt;
        return toWidget(*m_coordinator->notice());
    }
    std::optional<NoticeTimeline> noticeTimeline() const override
    {
        return m_coordinator ? m_coordinator->noticeTimeline() : std::nullopt;
    }
    std::optional<Levels> sessionLevels() const override
    {
        if (!m_coordinator || !m_coordinator->session())
            return std::nullopt;
        const auto levels = m_coordinator->session()->levels();
        if (!levels)
            return std::nullopt;
        return Levels{levels->microphone, levels->system};
    }
    void start() override
    {
        if (m_coordinator)
            (void)m_coordinator->start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
    }
    void stop() override
    {
        if (m_coordinator)
            (void)m_coordinator->stop(MeetingCaptureJournal::StopReason::User);
    }
    void pause() override
    {
        if (m_coordinator)
            (void)m_coordinator->pause();
    }
    void resume() override
    {
        if (m_coordinator)
            (void)m_coordinator->resume();
    }
    void handle(const qh::MeetingNoticeAction &action) override
    {
        if (m_coordinator)
            (void)m_coordinator->handle(fromWidget(action));
    }
    void setNoticeHeld(bool held, NoticeHold by) override
    {
        if (m_coordinator)
            m_coordinator->setNoticeHold(by == NoticeHold::pointer ? MeetingCoordinator::NoticeHold::Pointer
                                                                   : MeetingCoordinator::NoticeHold::Dictation,
                                         held);
    }

    static qh::MeetingNotice toWidget(const MeetingNotice &n)
    {
        qh::MeetingNotice w;
        w.kind = static_cast<qh::MeetingNotice::Kind>(static_cast<int>(n.kind));
        w.title = n.title;
        w.service = MeetingCatalog::displayName(n.service);
        w.weak = n.weak;
        w.seconds = n.seconds;
        w.reason = n.reason == MeetingEndUncertainty::Silence ? qh::MeetingNotice::EndUncertainty::silence
                                                              : qh::MeetingNotice::EndUncertainty::missingSignals;
        if (n.candidate) {
            const auto service = n.candidate->effectiveService();
            w.candidate.appName = service ? MeetingCatalog::displayName(*service) : n.candidate->bundleID;
            w.candidate.title = n.candidate->title.value_or(QString());
        }
        w.meetingId = n.meetingID;
        w.link = n.link;
        w.startsAt = n.startsAt;
        w.openTasks = n.openTasks;
        w.takesNotes = n.takesNotes;
        w.bytes = n.bytes;
        w.downloadFailed = n.downloadFailed;
        return w;
    }

    MeetingNoticeAction fromWidget(const qh::MeetingNoticeAction &a) const
    {
        MeetingNoticeAction action = MeetingNoticeAction::of(static_cast<MeetingNoticeAction::Kind>(static_cast<int>(a.kind)));
        action.meetingID = a.meetingId;
        action.link = a.link;
        action.takeNotes = a.takeNotes;
        // The widget carries only the call's names; the card on show holds the call itself.
        if (a.kind == qh::MeetingNoticeAction::Kind::finishAndStartNew && m_coordinator && m_coordinator->notice())
            action.candidate = m_coordinator->notice()->candidate;
        return action;
    }

private:
    QPointer<MeetingCoordinator> m_coordinator;
};

// The widget's view of the floating meeting notepad: shown from the meeting pill and "Show
// Notepad", its frame outlined while the pill is hovered.
class PanelNotepad final : public widget::WidgetMeetingNotepad {
    Q_OBJECT
public:
    PanelNotepad(MeetingNotepadPanel *panel, QObject *parent) : WidgetMeetingNotepad(parent), m_panel(panel)
    {
        connect(panel, &MeetingNotepadPanel::isKeyChanged, this, &WidgetMeetingNotepad::isKeyChanged);
    }
    bool isKey() const override { return m_panel && m_panel->isKey(); }
    void show(bool focus) override
    {
        if (m_panel)
            m_panel->show(focus);
    }
    QRect presentationFrame() override { return m_panel ? m_panel->expectedFrame() : QRect(); }

private:
    QPointer<MeetingNotepadPanel> m_panel;
};

class ShellMeetingFeature;

} // namespace

struct MeetingsWiring::Private {
    Dependencies deps;
    MeetingFeature *feature = nullptr;
    MeetingPreferences *preferences = nullptr;
    NextMeetingFeed *nextMeeting = nullptr;
    MeetingCoordinator *coordinator = nullptr;
    MeetingFeatureService *service = nullptr;
    widget::WidgetMeetingCoordinator *widgetPort = nullptr;
    widget::WidgetMeetingNotepad *notepad = nullptr;
    MeetingNotepadFeature *notepadFeature = nullptr;
    std::unique_ptr<X11ScratchpadFocus> notepadFocus;
    ProcessExitWatcher *exits = nullptr;
    std::shared_ptr<IcalCalendarStore> calendarStore;
    std::function<void()> openCalendarSettings;
    std::shared_ptr<ActiveWindow> windows;
    std::unique_ptr<X11WindowMover> mover;
    std::shared_ptr<AXProviding> ax;
    std::unique_ptr<MeetingCallObserver> observer;
    std::unique_ptr<AtspiActiveSpeakerReader> speakers;
    std::shared_ptr<PulseAudioClients> audioClients;
    // The meeting model packs' transfers; goes after the feature whose model store uses it.
    std::unique_ptr<NetworkModelDownloader> modelDownloader;
    QThread monitorThread;
    MicrophoneHoldersMonitor *monitor = nullptr;
    platform::InhibitorLock idleLock;
    platform::InhibitorLock sleepLock;
    int64_t audibleSequence = 0;
    std::set<SystemAudioMuteService::AudibleReason> audibleReasons;

    // The process's window to arrange: its active one, else its first; never a full-screen one.
    std::optional<std::pair<quint64, QRect>> movableWindow(qint32 pid) const
    {
        if (!windows || !mover)
            return std::nullopt;
        std::optional<quint64> chosen;
        if (const auto active = windows->query(); active && active->pid == pid)
            chosen = active->windowId;
        if (!chosen) {
            for (const auto &w : windows->clientWindows()) {
                if (w.pid == pid) {
                    chosen = w.windowId;
                    break;
                }
            }
        }
        if (!chosen || mover->isFullScreen(*chosen))
            return std::nullopt;
        const auto frame = mover->frame(*chosen);
        if (!frame)
            return std::nullopt;
        return std::make_pair(*chosen, *frame);
    }

    QList<RunningApplication> windowOwners() const
    {
        QList<RunningApplication> owners;
        if (windows) {
            for (const auto &w : windows->clientWindows()) {
                if (w.pid && !w.applicationId.isEmpty())
                    owners << RunningApplication{w.webAppId.isEmpty() ? w.applicationId : w.webAppId, *w.pid};
            }
        }
        if (!waylandSession)
            return owners;
        // A Wayland client's windows are on no X11 list: the accessibility bus names their processes.
        QList<AccessibleWindowOwner> accessible;
        for (const AtspiAXClient::ActiveApplication &app : AtspiAXClient::applicationsWithWindows(0.25)) {
            const QString executable =
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid)).symLinkTarget().section(QLatin1Char('/'), -1);
            accessible << AccessibleWindowOwner{app.pid, app.name, executable};
        }
        return callWindowOwners(owners, accessible);
    }
    bool waylandSession = false;
};

namespace {

// The next meeting in the shell's terms, for the tray label, the tray menu and the Home page.
class ShellNextMeeting final : public NextMeetingSource {
    Q_OBJECT
public:
    ShellNextMeeting(NextMeetingFeed *feed, QObject *parent) : NextMeetingSource(parent), m_feed(feed)
    {
        connect(feed, &NextMeetingFeed::changed, this, &NextMeetingSource::eventChanged);
    }
    std::optional<ShellMeetingEvent> event() const override { return m_feed ? m_feed->meeting() : std::nullopt; }
    QString countdownText(const QDateTime &start, const QDateTime &now) const override
    {
        return NextMeetingFeed::countdownText(start, now);
    }

private:
    QPointer<NextMeetingFeed> m_feed;
};

// The meetings feature as the shell sees it.
class ShellMeetingFeature final : public MeetingFeatureService {
    Q_OBJECT
public:
    ShellMeetingFeature(MeetingsWiring::Private *d, MeetingCoordinatorService *coordinator, AppDefaults &defaults,
                        QObject *parent)
        : MeetingFeatureService(parent)
        , m_d(d)
        , m_coordinator(coordinator)
        , m_next(new ShellNextMeeting(d->nextMeeting, this))
        , m_settings(new MeetingSettingValues(defaults, this))
        , m_defaults(defaults)
    {
        if (d->feature)
            connect(d->feature->setup(), &MeetingsSetup::calendarChanged, this, &MeetingFeatureService::calendarStateChanged);
    }
    CalendarState calendarState() const override
    {
        if (!m_d->feature)
            return CalendarState::notConnected;
        switch (m_d->feature->setup()->calendar()) {
        case MeetingsSetup::Calendar::Connected: return CalendarState::connected;
        case MeetingsSetup::Calendar::NotConnected: return CalendarState::notConnected;
        case MeetingsSetup::Calendar::Requesting: return CalendarState::requesting;
        case MeetingsSetup::Calendar::Denied: return CalendarState::denied;
        case MeetingsSetup::Calendar::Skipped: return CalendarState::skipped;
        }
        return CalendarState::notConnected;
    }
    void connectCalendar() override
    {
        if (m_d->feature)
            m_d->feature->setup()->connectCalendar();
    }
    QStringList calendarSources() const override { return m_defaults.stringListValue(CalendarSettings::sourcesKey); }
    void setCalendarSources(const QStringList &sources) override
    {
        // The calendar follows the stored key (MeetingsWiring watches it), as for a hand edit.
        m_defaults.setValue(CalendarSettings::sourcesKey, sources);
    }
    QStringList calendarAddresses() const override { return m_defaults.stringListValue(CalendarSettings::addressesKey); }
    void setCalendarAddresses(const QStringList &addresses) override
    {
        m_defaults.setValue(CalendarSettings::addressesKey, addresses);
    }
    // The settings panes write the same keys the feature's preferences read; the coordinator
    // follows every change of them through the defaults.
    MeetingSettingValues *preferences() const override { return m_settings; }
    bool notesWithAI() const override { return m_settings->boolValue(MeetingSettingValues::Key::notesWithAI); }
    QCoro::Task<DeletionResult> deleteAllMeetings() override
    {
        // The folder being written is never deleted under the recorder or the processor.
        if (hasUnfinishedMeeting())
            co_return DeletionResult{QStringList{tr("A meeting is still being recorded or processed.")}};
        auto deleting = reportedDeletion(QPointer<MeetingFeature>(m_d->feature), &MeetingFeature::deleteAllMeetings);
        co_return co_await std::move(deleting);
    }
    QCoro::Task<DeletionResult> deleteVoiceProfile() override
    {
        auto deleting = reportedDeletion(QPointer<MeetingFeature>(m_d->feature), &MeetingFeature::deleteVoiceProfile);
        co_return co_await std::move(deleting);
    }
    bool hasAskService() const override { return m_d->feature && m_d->feature->asker(); }
    bool hasMeetings() const override { return m_d->feature && !m_d->feature->library()->entries().empty(); }
    // A meeting recording, paused or being processed is still being written; the coordinator
    // says so before the library has read the new meeting's entry.
    bool hasUnfinishedMeeting() const override
    {
        return m_d->feature
               && (m_d->feature->library()->hasActiveMeeting()
                   || m_d->feature->coordinator()->state() != MeetingCoordinator::State::Idle);
    }
    // The tray's recent meetings: the library's first five, newest first.
    QList<RecentMeeting> recentMeetings() const override
    {
        QList<RecentMeeting> recent;
        if (!m_d->feature)
            return recent;
        for (const MeetingStore::IndexEntry &entry : m_d->feature->library()->entries()) {
            if (recent.size() == kRecentMeetings)
                break;
            recent << RecentMeeting{entry.id, entry.title.value_or(QString())};
        }
        return recent;
    }
    void refreshLibrary() override
    {
        if (m_d->feature)
            (void)m_d->feature->library()->refresh();
    }
    void openMeeting(const std::optional<QUuid> &id) override
    {
        if (m_d->feature)
            m_d->feature->openMeeting(id);
    }
    MeetingCoordinatorService *coordinator() const override { return m_coordinator; }
    NextMeetingSource *nextMeeting() const override { return m_next; }
    void start() override
    {
        if (m_d->feature)
            m_d->feature->start();
    }
    std::optional<SystemAudioState> systemAudio() const override
    {
        if (!m_d->feature)
            return std::nullopt;
        switch (m_d->feature->setup()->systemAudio()) {
        case MeetingsSetup::SystemAudio::Confirmed: return SystemAudioState::confirmed;
        case MeetingsSetup::SystemAudio::Needed: return SystemAudioState::needed;
        case MeetingsSetup::SystemAudio::Checking: return SystemAudioState::checking;
        case MeetingsSetup::SystemAudio::NotConfirmed: return SystemAudioState::notConfirmed;
        case MeetingsSetup::SystemAudio::Unavailable: return SystemAudioState::unavailable;
        }
        return std::nullopt;
    }
    void checkSystemAudio() override
    {
        if (m_d->feature)
            m_d->feature->setup()->checkSystemAudio();
    }
    std::optional<SetupModels> setupModels() const override
    {
        if (!m_d->feature)
            return std::nullopt;
        using K = MeetingsSetup::Models::Kind;
        const MeetingsSetup::Models &m = m_d->feature->setup()->models();
        SetupModels out;
        switch (m.kind) {
        case K::Unknown: out.kind = SetupModels::Kind::unknown; break;
        case K::Missing: out.kind = SetupModels::Kind::missing; break;
        case K::Downloading: out.kind = SetupModels::Kind::downloading; break;
        case K::Failed: out.kind = SetupModels::Kind::failed; break;
        case K::Ready: out.kind = SetupModels::Kind::ready; break;
        }
        out.missingBytes = m.missingBytes;
        out.done = m.progress.done;
        out.total = m.progress.total;
        out.failure = m.failure == MeetingsSetup::Models::Failure::Space ? SetupModels::Failure::space
                                                                         : SetupModels::Failure::download;
        out.spaceNeeded = m.spaceNeeded;
        return out;
    }
    bool setupNeedsAttention() const override { return m_d->feature && m_d->feature->setup()->needsAttention(); }
    QCoro::Task<void> refreshSetupModels() override
    {
        QPointer<MeetingsSetup> setup = m_d->feature ? m_d->feature->setup() : nullptr;
        if (!setup)
            co_return;
        auto refreshing = setup->refreshModels();
        co_await std::move(refreshing);
    }
    void downloadSetupModels() override
    {
        if (m_d->feature)
            m_d->feature->setup()->startModelDownload();
    }
    bool hasPendingSummaryDrafts() const override
    {
        return m_d->feature && !m_d->feature->summaryDrafts()->pending().empty();
    }
    void flushSummaryDrafts(std::function<void(bool)> done) override
    {
        if (!m_d->feature) {
            if (done)
                done(true);
            return;
        }
        (void)[](QPointer<MeetingSummaryDrafts> drafts, std::function<void(bool)> done) -> QCoro::Task<void> {
            bool saved = true;
            if (drafts) {
                auto flushing = drafts->flush();
                saved = co_await std::move(flushing);
            }
            if (done)
                done(saved);
        }(m_d->feature->summaryDrafts(), std::move(done));
    }
    void ask(const QString &question) override
    {
        MeetingAskSession *session = m_d->feature ? m_d->feature->libraryAsk() : nullptr;
        if (!session)
            return;
        session->startNewChat();
        (void)session->ask(question);
        // The answer's page: the meetings in front, on the questions route of the new chat.
        m_d->feature->openMeeting(std::nullopt);
        if (MeetingsNavigator *navigator = m_d->feature->navigator())
            navigator->open(MeetingsNavigator::Route::ask());
    }
    // A quit held back by an unsaved summary correction: that meeting's Summary tab, where the
    // correction and its save problem show.
    void showFirstPendingDraft() override
    {
        if (!m_d->feature || m_d->feature->summaryDrafts()->pending().empty())
            return;
        const QUuid meeting = m_d->feature->summaryDrafts()->pending().front()->meeting();
        m_d->feature->openMeeting(meeting);
        if (MeetingsNavigator *navigator = m_d->feature->navigator())
            navigator->open(MeetingsNavigator::Route::meeting(meeting, MeetingPageTab::Summary));
    }
    // The tray's "Show Notepad": the floating notepad in front, with the keyboard.
    void showNotepad() override
    {
        if (m_d->notepadFeature)
            m_d->notepadFeature->panel()->show(true);
    }
    // On the way out a meeting model transfer stops with its resume data kept, so that the
    // next launch goes on where it stopped.
    void pauseModelDownloads(Done done) override
    {
        (void)[](QPointer<MeetingFeature> feature, Done done) -> QCoro::Task<void> {
            if (feature && feature->models()) {
                auto pausing = feature->models()->pause();
                co_await std::move(pausing);
            }
            if (done)
                done();
        }(QPointer<MeetingFeature>(m_d->feature), std::move(done));
    }

private:
    // What a deletion of the feature left behind, in the settings panes' terms.
    static QCoro::Task<DeletionResult> reportedDeletion(QPointer<MeetingFeature> feature,
                                                        QCoro::Task<Status> (MeetingFeature::*deletion)())
    {
        DeletionResult result;
        if (feature) {
            auto deleting = (feature.data()->*deletion)();
            const Status status = co_await std::move(deleting);
            if (!status)
                result.failures.append(status.error().message);
        }
        co_return result;
    }

    static constexpr qsizetype kRecentMeetings = 5;

    MeetingsWiring::Private *m_d;
    MeetingCoordinatorService *m_coordinator;
    ShellNextMeeting *m_next;
    MeetingSettingValues *m_settings;
    AppDefaults &m_defaults;
};

} // namespace

MeetingsWiring::MeetingsWiring(Dependencies dependencies, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->deps = std::move(dependencies);
    Dependencies &deps = d->deps;
    Clock &clock = *deps.clock;
    AppDefaults &defaults = *deps.defaults;

    d->exits = new ProcessExitWatcher(this);
    {
        AppDefaults *settings = &defaults;
        d->calendarStore = std::make_shared<IcalCalendarStore>(
            [settings] { return settings->stringListValue(CalendarSettings::sourcesKey); },
            [settings] { return settings->stringListValue(CalendarSettings::addressesKey); });
    }

    if (deps.platformSources) {
        d->windows = std::shared_ptr<ActiveWindow>(ActiveWindow::open());
        // The call scans and the microphone-holders polls list the windows every few seconds:
        // the list is read again only when the window manager changed it.
        if (d->windows)
            d->windows->watchClientList();
        d->waylandSession = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
        d->mover = X11WindowMover::open();
        // The meetings read other applications through an accessibility client of their own.
        d->ax = std::make_shared<AtspiAXClient>(QStringLiteral("meetings"));
        {
            Private *p = d.get();
            d->observer = std::make_unique<MeetingCallObserver>(d->ax, [p] { return p->windowOwners(); });
        }
        {
            // Who speaks in a recorded call, among the user's contacts; the feature (and its
            // contacts) exists by the time the coordinator asks.
            Private *p = d.get();
            auto directory = [p]() -> QCoro::Task<std::optional<MeetingSpeakerDirectory>> {
                MeetingPeopleStore *people = p->feature ? p->feature->people() : nullptr;
                if (!people)
                    co_return std::nullopt;
                auto reading = people->run([](MeetingPeopleStore &store) { return store.speakerDirectory(); });
                auto read = co_await reading;
                co_return read ? std::move(*read) : std::nullopt;
            };
            // A process's ids as detection names its windows' owners.
            auto applicationIDs = [p](qint32 pid) {
                QStringList ids;
                for (const RunningApplication &owner : p->windowOwners()) {
                    if (owner.pid == pid && !ids.contains(owner.bundleID))
                        ids << owner.bundleID;
                }
                return ids;
            };
            d->speakers = std::make_unique<AtspiActiveSpeakerReader>(directory, applicationIDs);
        }
        if (deps.pulse) {
            auto proc = std::make_shared<ProcProcessInspector>();
            ProcessTree tree;
            tree.parentOf = [proc](qint32 pid) { return proc->parentPid(pid); };
            tree.executableName = [proc](qint32 pid) -> std::optional<QString> {
                const auto path = proc->inspect(pid).identity.executablePath;
                return path ? std::optional(QFileInfo(*path).fileName()) : std::nullopt;
            };
            Private *p = d.get();
            d->audioClients = std::make_shared<PulseAudioClients>(
                [] { return PulseConnection::create(QStringLiteral("Quillhaven meetings")); }, [p] { return p->windowOwners(); },
                tree);
            auto clients = d->audioClients;
            // A slow sound server must never stall the interface: the monitor has a thread of its own.
            d->monitor = new MicrophoneHoldersMonitor(
                clients, [clients](AudioClientChangeHandler h) { return clients->listen(h); },
                [clients](const AudioClient &c) { return clients->resolveBundleID(c); }, SystemClock::monotonic(),
                QCoreApplication::applicationPid());
            d->monitorThread.setObjectName(QStringLiteral("MeetingHolders"));
            d->monitor->moveToThread(&d->monitorThread);
            connect(&d->monitorThread, &QThread::finished, d->monitor, &QObject::deleteLater);
            d->monitorThread.start();
        }
    }

    // The Whisper meeting engine over the selected dictation model, loaded for each use.
    auto selectedModel = deps.selectedModel;
    MeetingTranscriptionQueue::MakeEngine makeEngine = [selectedModel]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
        const auto model = selectedModel ? selectedModel() : std::nullopt;
        if (!model)
            co_return Error{QStringLiteral("no_model"), QStringLiteral("No speech model is installed."), {}};
        const WhisperDecodingOptions options = WhisperMeetingEngine::meetingOptions(QThread::idealThreadCount());
        auto context = std::make_shared<WhisperContext>(options);
        auto loading = context->load(model->first);
        auto loaded = co_await loading;
        if (!loaded)
            co_return Error{QStringLiteral("model_load_failed"), QStringLiteral("The speech model did not load."), {}};
        co_return std::shared_ptr<MeetingASREngine>(std::make_shared<WhisperMeetingEngine>(
            context, QFileInfo(model->first).completeBaseName(), options, model->second));
    };

    // The two tracks of a recording: the microphone the call application records from (else
    // dictation's, read now on the main thread), in a stream of the meeting's own; the system
    // track is the default sink's monitor.
    std::function<MeetingRecorder::Dependencies(const std::optional<MicrophoneHolder> &)> makeRecorder;
    {
        auto pulse = deps.pulse;
        auto output = deps.output;
        QPointer<AudioInputManager> inputs(deps.inputs);
        makeRecorder = [pulse, output, inputs](const std::optional<MicrophoneHolder> &holder) {
            if (!pulse)
                return MeetingRecorder::Dependencies::standard(nullptr, nullptr, {});
            const uint32_t chosen = MicrophoneStreamSource::meetingDevice(holder ? holder->inputDevices : QList<AudioObjectID>(),
                                                                          inputs ? inputs->selectedDeviceID() : std::nullopt);
            // Read again at every start: a microphone unplugged meanwhile gives way to the default.
            auto hardware = std::make_shared<PulseInputSnapshotProvider>(pulse);
            auto microphone = std::make_shared<MicrophoneStreamSource>(
                std::make_shared<PulseAudioRecorder>(pulse),
                MicrophoneStreamSource::preferring(chosen, [hardware] { return hardware->snapshot(); }));
            auto system = std::make_shared<PulseSystemAudioSource>(pulse);
            return MeetingRecorder::Dependencies::standard(microphone, system, MeetingRecorder::Dependencies::otherAudioPlaying(output));
        };
    }
    MeetingCoordinator::Dependencies c;
    c.openURL = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    if (QPointer<FrontmostApplicationSource> frontmost = deps.frontmost)
        c.frontmostCallApp = [frontmost]() -> std::optional<QString> {
            return frontmost ? frontmost->frontmostApplicationId() : std::nullopt;
        };
    if (d->observer) {
        MeetingCallObserver *observer = d->observer.get();
        c.observeCall = [observer](MeetingCandidate candidate, AXReadBudget budget) -> QCoro::Task<MeetingCallObservation> {
            auto observing = observer->observe(std::move(candidate), budget);
            co_return co_await observing;
        };
    }
    {
        Private *p = d.get();
        const qint32 ownPID = static_cast<qint32>(QCoreApplication::applicationPid());
        c.runningCallApplications = [p, ownPID] {
            QList<MeetingCandidate> list;
            QSet<QPair<QString, qint32>> seen;
            for (const RunningApplication &app : p->windowOwners()) {
                if (app.pid == ownPID || seen.contains({app.bundleID, app.pid}))
                    continue;
                const auto known = MeetingCatalog::app(app.bundleID);
                if (!known)
                    continue;
                seen.insert({app.bundleID, app.pid});
                MeetingCandidate candidate;
                candidate.bundleID = app.bundleID;
                candidate.service = known->service;
                candidate.kind = known->kind;
                candidate.mainPID = app.pid;
                list << candidate;
                // A call application's end is told by its process, at once.
                p->exits->watch(app.pid, app.bundleID);
            }
            return list;
        };
    }
    if (d->speakers)
        c.speakerEvidence = d->speakers->evidence();
    {
        Private *p = d.get();
        c.holdRecordingActivity = [p](bool on) {
            if (!on) {
                p->idleLock.reset();
                return;
            }
            if (p->deps.logind)
                p->idleLock = p->deps.logind->inhibit(QStringLiteral("idle"), QStringLiteral("Recording a meeting"),
                                                      QStringLiteral("block"));
        };
        c.setHoldersRecording = [p](bool on) {
            if (p->monitor)
                p->monitor->setRecording(on);
        };
        c.refreshHolders = [p] {
            if (p->monitor)
                p->monitor->nudge();
        };
    }
    MeetingFeature::Dependencies f;
    d->modelDownloader = std::make_unique<NetworkModelDownloader>(&EnhancementClient::defaultSession());
    f.modelDownloader = d->modelDownloader.get();
    f.defaults = &defaults;
    f.clock = &clock;
    f.dataFolder = deps.dataFolder;
    f.whisperEngine = makeEngine;
    f.makeRecorderDependencies = makeRecorder;
    // The model's name as selected when the feature is built; not followed later.
    if (const auto model = selectedModel ? selectedModel() : std::nullopt)
        f.engineModelName = QFileInfo(model->first).completeBaseName();
    f.languages = deps.languages;
    f.dictionary = deps.dictionary;
    f.spellChecker = deps.spellChecker;
    // AI notes only with an AI service URL; without one a notes job waits as unavailable.
    f.aiService = deps.enhancement ? deps.enhancement->resolvedProxyUrl() : EnhancementProxyUrl::defaultUrl();
    f.network = &EnhancementClient::defaultSession();
    f.authorization = deps.authorization;
    f.aiTarget = deps.enhancement ? deps.enhancement->target() : nullptr;
    f.aiAvailability = deps.enhancement ? deps.enhancement->availability() : nullptr;
    f.safetyIdentifier = [&defaults] { return EnhancementService::safetyIdentifier(defaults); };
    f.userFullName = [] { return systemFullUserName(); };
    f.coordinator = std::move(c);
    f.calendarStore = d->calendarStore;
    f.openCalendarSettings = [p = d.get()] {
        if (p->openCalendarSettings)
            p->openCalendarSettings();
    };
    // The setup's check: a test sound played and listened for on the default output's monitor;
    // without a sound server there is no tap to start.
    f.probeSystemAudio = [pulse = deps.pulse](CancellationToken token) -> QCoro::Task<SystemAudioProbeResult> {
        if (!pulse)
            co_return SystemAudioProbeResult::Unavailable;
        auto probing = probeSystemAudio(SystemAudioProbeSettings{}, std::make_shared<PulseSystemAudioSource>(pulse),
                                        [] { playProbeChime(probeChimePath()); }, std::move(token));
        co_return co_await std::move(probing);
    };
    {
        Private *p = d.get();
        f.startHoldersMonitor = [p] {
            if (p->monitor)
                QMetaObject::invokeMethod(p->monitor, &MicrophoneHoldersMonitor::start, Qt::QueuedConnection);
        };
        f.windows.movableWindow = [p](qint32 pid) { return p->movableWindow(pid); };
        f.windows.frame = [p](quint64 window) { return p->mover ? p->mover->frame(window) : std::nullopt; };
        f.windows.setFrame = [p](quint64 window, QRect frame) {
            return p->mover ? p->mover->setFrame(window, frame) : std::nullopt;
        };
    }
    if (deps.shortcuts || deps.externalKeys)
        f.registerNotesShortcut = [shortcuts = deps.shortcuts, external = deps.externalKeys](std::function<void()> onKeyUp) {
            if (external && onKeyUp)
                external->setHandler(ExternalTrigger::MeetingNotes, [onKeyUp](bool isDown, double) {
                    if (!isDown)
                        onKeyUp();
                });
            if (shortcuts)
                shortcuts->setHandlers(QStringLiteral("toggleMeetingNotes"), {}, [onKeyUp = std::move(onKeyUp)](double) {
                    if (onKeyUp)
                        onKeyUp();
                });
        };
    d->feature = new MeetingFeature(std::move(f), this);
    d->preferences = d->feature->preferences();
    d->coordinator = d->feature->coordinator();
    MeetingCoordinator *coordinator = d->coordinator;

    {
        IcalCalendarStore *sources = d->calendarStore.get();
        d->nextMeeting = new NextMeetingFeed(*d->preferences, *d->feature->calendar(),
                                             [sources] { return sources->access() == CalendarAccess::FullAccess; }, clock, this);
    }
    // The settings window writes the keys; the feature's settings follow, and with them the next
    // meeting, the pages, rows and previews, and the notepad.
    MeetingPreferences *followed = d->preferences;
    connect(&defaults, &AppDefaults::changed, followed, [followed](const QString &key) {
        if (key.startsWith(MeetingPreferences::prefix))
            followed->reload();
    });

    connect(d->exits, &ProcessExitWatcher::exited, coordinator, &MeetingCoordinator::applicationTerminated);
    if (d->monitor)
        connect(d->monitor, &MicrophoneHoldersMonitor::snapshotChanged, coordinator, &MeetingCoordinator::holdersDidChange,
                Qt::QueuedConnection);
    if (deps.frontmost)
        connect(deps.frontmost, &FrontmostApplicationSource::applicationActivated, coordinator,
                &MeetingCoordinator::applicationActivated);
    if (DictationActivity *activity = deps.dictation) {
        connect(activity, &DictationActivity::phaseChanged, coordinator,
                [coordinator, activity] { coordinator->setDictationPhase(activity->phase()); });
    }

    // Sleep: while a recording runs a delay lock gives the stop time to write "capture.json"
    // with its reason; the lock goes once the coordinator is idle again.
    Private *p = d.get();
    connect(coordinator, &MeetingCoordinator::stateChanged, this, [p, coordinator] {
        const bool busy = coordinator->state() != MeetingCoordinator::State::Idle;
        if (busy && !p->sleepLock && p->deps.logind)
            p->sleepLock = p->deps.logind->inhibit(QStringLiteral("sleep"), QStringLiteral("Finishing the meeting recording"),
                                                   QStringLiteral("delay"));
        else if (!busy)
            p->sleepLock.reset();
    });
    // Muting the sink for a dictation would also silence its monitor, the system track, and
    // the other side of a call: both keep the output audible. Only a changed set is sent.
    if (p->deps.mute) {
        const auto followAudible = [p, coordinator] {
            std::set<SystemAudioMuteService::AudibleReason> reasons;
            if (coordinator->state() == MeetingCoordinator::State::Recording || coordinator->state() == MeetingCoordinator::State::Paused)
                reasons.insert(SystemAudioMuteService::AudibleReason::MeetingRecording);
            if (coordinator->callInProgress())
                reasons.insert(SystemAudioMuteService::AudibleReason::CallInProgress);
            if (reasons == p->audibleReasons)
                return;
            p->audibleReasons = reasons;
            (void)p->deps.mute->setAudibleReasons(reasons, ++p->audibleSequence);
        };
        connect(coordinator, &MeetingCoordinator::stateChanged, this, followAudible);
        connect(coordinator, &MeetingCoordinator::callInProgressChanged, this, followAudible);
    }
    if (deps.logind) {
        MeetingFeature *feature = d->feature;
        connect(deps.logind, &platform::LogindClient::prepareForSleep, coordinator, [coordinator, feature](bool start) {
            if (start) {
                coordinator->systemWillSleep();
            } else {
                coordinator->systemDidWake();
                feature->systemDidWake();
            }
        });
    }
    // Three quick taps of the dictation key start or stop notes, while the setting allows it.
    if (HotkeyManager *hotkeys = deps.hotkeys) {
        hotkeys->setTripleTapEnabled([feature = QPointer<MeetingFeature>(d->feature), &defaults] {
            return feature && MeetingPreferences(defaults).tripleTapStartsNotes();
        });
        hotkeys->setOnTripleTap([feature = QPointer<MeetingFeature>(d->feature)] {
            if (feature)
                (void)feature->toggleMeetingNotes();
        });
    }

    auto *shellCoordinator = new ShellMeetingCoordinator(coordinator, this);
    d->service = new ShellMeetingFeature(d.get(), shellCoordinator, defaults, this);
    connect(d->feature->library(), &MeetingsLibrary::entriesChanged, d->service, &MeetingFeatureService::libraryChanged);
    // Calendar sources chosen or removed (in the Meetings pane, or by hand): the store watches
    // the new files, the readers forget what they read, and the setup's state follows.
    connect(&defaults, &AppDefaults::changed, d->service,
            [store = d->calendarStore, setup = QPointer<MeetingsSetup>(d->feature->setup()), service = d->service](const QString &key) {
                if (key != CalendarSettings::sourcesKey && key != CalendarSettings::addressesKey)
                    return;
                store->sourcesChanged();
                if (setup)
                    setup->refreshCalendar();
                Q_EMIT service->calendarStateChanged();
            });
    // A chosen file changed, went or came back: whether it can be read, and the coming week.
    if (MeetingCalendar *calendar = d->feature->calendar()) {
        calendar->addChangeListener([setup = QPointer<MeetingsSetup>(d->feature->setup()),
                                     upcoming = QPointer<UpcomingMeetings>(d->feature->upcoming())] {
            if (setup)
                setup->refreshCalendar();
            if (upcoming)
                (void)upcoming->refresh();
        });
    }
    connect(d->feature->library(), &MeetingsLibrary::entriesChanged, d->service, &MeetingFeatureService::recentMeetingsChanged);
    // Whether a meeting is unfinished also follows the coordinator.
    connect(coordinator, &MeetingCoordinator::stateChanged, d->service, &MeetingFeatureService::libraryChanged);
    connect(d->feature->setup(), &MeetingsSetup::systemAudioChanged, d->service, &MeetingFeatureService::systemAudioChanged);
    connect(d->feature->setup(), &MeetingsSetup::modelsChanged, d->service, &MeetingFeatureService::setupModelsChanged);
    // The dictation languages decide which model packs meetings need.
    if (deps.enhancement) {
        MeetingsSetup *setup = d->feature->setup();
        connect(deps.enhancement, &EnhancementService::selectedLanguagesChanged, setup, [setup] { (void)setup->refreshModels(); });
    }
    d->widgetPort = new WidgetCoordinatorPort(coordinator, this);
    d->notepadFeature = new MeetingNotepadFeature(*d->feature, defaults, clock, *deps.clipboard, this);
    if (deps.platformSources) {
        // On X11 the desktop's EWMH layer keeps the pinned notepad above and on every desktop, and
        // activates it when it is shown with focus.
        d->notepadFocus = X11ScratchpadFocus::create();
        MeetingNotepadPanel *panel = d->notepadFeature->panel();
        panel->setApplyPinning([](QWidget *window, bool pinned) { X11ScratchpadFocus::setPinned(window, pinned); });
        if (X11ScratchpadFocus *focus = d->notepadFocus.get())
            panel->setActivate([focus](QWidget *window) { focus->present(window); });
    }
    d->notepad = new PanelNotepad(d->notepadFeature->panel(), this);
    qCInfo(lcMeetingsWiring).noquote() << LogEvent(QStringLiteral("meetings_ready"))
                                              .add(QStringLiteral("call_reading"), bool(d->observer))
                                              .add(QStringLiteral("holders"), bool(d->monitor));
}

MeetingsWiring::~MeetingsWiring()
{
    // The next meeting reads the feature's calendar; the feature's closures reach the desktop
    // sources held here: both go first.
    delete d->nextMeeting;
    d->nextMeeting = nullptr;
    // The notepad's window reads the feature's services.
    delete d->notepadFeature;
    d->notepadFeature = nullptr;
    delete d->feature;
    d->feature = nullptr;
    d->coordinator = nullptr;
    d->monitorThread.quit();
    d->monitorThread.wait();
}

MeetingFeatureService *MeetingsWiring::service() const { return d->service; }
MeetingCoordinator *MeetingsWiring::coordinator() const { return d->coordinator; }
MeetingPreferences *MeetingsWiring::preferences() const { return d->preferences; }
MeetingFeature *MeetingsWiring::feature() const { return d->feature; }
bool MeetingsWiring::setupReady() const { return d->feature && d->feature->setup()->isReady(); }
bool MeetingsWiring::hasRecordedMeetings() const { return d->feature && d->feature->hasRecordedMeetings(); }
widget::WidgetMeetingCoordinator *MeetingsWiring::widgetCoordinator() const { return d->widgetPort; }
widget::WidgetMeetingNotepad *MeetingsWiring::widgetNotepad() const { return d->notepad; }
MeetingNotepadFeature *MeetingsWiring::notepadFeature() const { return d->notepadFeature; }

void MeetingsWiring::setOpenCalendarSettings(std::function<void()> open) { d->openCalendarSettings = std::move(open); }

} // namespace qh

#include "MeetingsWiring.moc"

#include "moc_MeetingsWiring.cpp"
