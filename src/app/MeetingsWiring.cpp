#include "app/MeetingsWiring.h"

#include "input/ExternalKeyTriggers.h"

#include "ai/EnhancementService.h"
#include "dictation/adapters/LiveAdapters.h"
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "insertion/paste/Pasteboard.h"
#include "meetings/capture/MicrophoneStreamSource.h"
#include "meetings/capture/live/MeetingSpeechEngines.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/CallWindowOwners.h"
#include "meetings/detection/MicrophoneHoldersMonitor.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/processing/MeetingAudioCompressorProcess.h"
#include "meetings/feature/ShellMeetingFeature.h"
#include "meetings/capture/SystemAudioProbe.h"
#include "speech/models/ModelCatalogue.h"
#include "input/HotkeyManager.h"
#include "meetings/calendar/IcalCalendarStore.h"
#include "platform/x11/X11WindowMover.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "ui/main/settings/DesktopApplications.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "platform/dbus/LogindMeetingActivity.h"
#include "platform/pulse/PulseAudioClients.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseSystemAudioSource.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/ProcessExitWatcher.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/WhisperContext.h"
#include "ui/widget/control/PanelNotepad.h"
#include "ui/widget/control/WidgetCoordinatorPort.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/wayland/DisplaySession.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "platform/atspi/AtspiActiveSpeakerReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

namespace qh {

Q_LOGGING_CATEGORY(lcMeetingsWiring, "quillhaven.app.meetings", QtInfoMsg)

struct MeetingsWiring::Private {
    Dependencies deps;
    MeetingFeature *feature = nullptr;
    MeetingPreferences *preferences = nullptr;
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
    // The window owners a Wayland session has on the accessibility bus; before the readers that ask.
    std::unique_ptr<AccessibleWindowOwnersFeed> accessibleOwners;
    std::unique_ptr<X11WindowMover> mover;
    std::shared_ptr<AXProviding> ax;
    std::unique_ptr<MeetingCallObserver> observer;
    std::unique_ptr<AtspiActiveSpeakerReader> speakers;
    std::shared_ptr<PulseAudioClients> audioClients;
    // The meeting model packs' transfers; goes after the feature whose model store uses it.
    std::unique_ptr<NetworkModelDownloader> modelDownloader;
    QThread monitorThread;
    MicrophoneHoldersMonitor *monitor = nullptr;
    std::unique_ptr<platform::LogindMeetingActivity> activity;

    // The process's X11 window: its active one, else its first; none for a Wayland client.
    std::optional<quint64> callWindow(qint32 pid) const
    {
        if (!windows || !mover)
            return std::nullopt;
        if (const auto active = windows->query(); active && active->pid == pid)
            return active->windowId;
        for (const auto &w : windows->clientWindows()) {
            if (w.pid == pid)
                return w.windowId;
        }
        return std::nullopt;
    }

    // The process's window to arrange; never a full-screen one.
    std::optional<std::pair<quint64, QRect>> movableWindow(qint32 pid) const
    {
        const std::optional<quint64> chosen = callWindow(pid);
        if (!chosen || mover->isFullScreen(*chosen))
            return std::nullopt;
        const auto frame = mover->frame(*chosen);
        if (!frame)
            return std::nullopt;
        return std::make_pair(*chosen, *frame);
    }

    QList<RunningApplication> windowOwners() const
    {
        QList<WindowOwner> listed;
        if (windows) {
            for (const auto &w : windows->clientWindows())
                if (w.pid)
                    listed << WindowOwner{w.applicationId, w.webAppId, *w.pid};
        }
        const QList<RunningApplication> owners = windowApplications(listed);
        // A Wayland client's windows are on no X11 list: the accessibility bus names their
        // processes, read off this thread (the call scans ask on the main thread).
        if (!accessibleOwners)
            return owners;
        return callWindowOwners(owners, accessibleOwners->owners());
    }
};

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
        // A connection of its own: the microphone-holders monitor lists the windows on its thread.
        d->windows = std::shared_ptr<ActiveWindow>(ActiveWindow::open());
        // The call scans and the microphone-holders polls list the windows every few seconds:
        // the list is read again only when the window manager changed it.
        if (d->windows)
            d->windows->watchClientList();
        if (wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland) {
            d->accessibleOwners = std::make_unique<AccessibleWindowOwnersFeed>(
                [](const AXReadBudget &budget) {
                    QList<AccessibleWindowOwner> accessible;
                    const auto steps = [&budget]() -> std::optional<double> { return budget.nextCallTimeout(); };
                    for (const AtspiAXClient::ActiveApplication &app : AtspiAXClient::applicationsWithWindows(steps)) {
                        const QString executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid))
                                                       .symLinkTarget()
                                                       .section(QLatin1Char('/'), -1);
                        accessible << AccessibleWindowOwner{app.pid, app.name, executable};
                    }
                    return accessible;
                },
                SystemClock::monotonic());
            // The first reading starts now, so that the first call scan has it.
            d->accessibleOwners->owners();
        }
        d->mover = X11WindowMover::open(deps.x11);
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
            d->speakers = std::make_unique<AtspiActiveSpeakerReader>(directory, applicationIDs, d->observer->sharedExecutor());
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
                [] { return PulseConnection::create(QStringLiteral("Quillhaven meetings"), PulseConnection::IfNoServer::KeepTrying); },
                [p] { return p->windowOwners(); },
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
            co_return meetingModelUnavailable();
        const WhisperDecodingOptions options = WhisperMeetingEngine::meetingOptions();
        auto context = std::make_shared<WhisperContext>(options);
        auto loading = context->load(model->first);
        auto loaded = co_await loading;
        if (!loaded)
            co_return meetingModelLoadFailed(loaded.error());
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
            // Plugged back in, the chosen microphone takes the track back at once.
            microphone->keepWatching(std::make_shared<PulseInputHardwareMonitor>(
                pulse, [changed = microphone->devicesChangedNotifier()](AudioInputHardwareChangeReason) { changed(); }));
            auto system = std::make_shared<PulseSystemAudioSource>(pulse);
            return MeetingRecorder::Dependencies::standard(microphone, system, MeetingRecorder::Dependencies::otherAudioPlaying(output));
        };
    }
    MeetingFeature::Dependencies f;
    d->modelDownloader = std::make_unique<NetworkModelDownloader>(
        deps.network, 60000, [reachable = dictation::monitorNetworkReachability()] { return !reachable(); });
    f.modelDownloader = d->modelDownloader.get();
    f.defaults = &defaults;
    f.clock = &clock;
    f.dataFolder = deps.dataFolder;
    f.whisperEngine = makeEngine;
    f.makeRecorderDependencies = makeRecorder;
    f.languages = deps.languages;
    // As the model lists name it: a built-in by its catalogue name, a file the user brought by its own.
    // None for an English-only model: it transcribes no language the pack leaves to it, so it
    // takes no meeting over.
    f.dictationModelName = [selectedModel]() -> std::optional<QString> {
        const auto model = selectedModel ? selectedModel() : std::nullopt;
        if (!model || model->second)
            return std::nullopt;
        const QString name = QFileInfo(model->first).completeBaseName();
        const auto builtIn = WhisperModelDefinition::builtInDefinition(name);
        return builtIn ? builtIn->displayName : name;
    };
    f.dictionary = deps.dictionary;
    f.spellChecker = deps.spellChecker;
    // AI notes only where the AI service is (an address, or the one this application runs);
    // without one no notes job is made.
    f.network = deps.network;
    f.aiTarget = deps.enhancement ? deps.enhancement->serviceTarget() : nullptr;
    f.aiAvailability = deps.enhancement ? deps.enhancement->availability() : nullptr;
    f.connectivity = deps.connectivity;
    f.safetyIdentifier = [&defaults] { return EnhancementService::safetyIdentifier(defaults); };
    f.userFullName = [] { return systemFullUserName(); };
    // The desktop's pieces; the feature wires them into its coordinator.
    if (d->speakers)
        f.coordinator.speakerEvidence = d->speakers->evidence();
    {
        Private *p = d.get();
        f.desktop.windowOwners = [p] { return p->windowOwners(); };
        f.desktop.watchProcessExit = [exits = d->exits](qint32 pid, const QString &id) { exits->watch(pid, id); };
    }
    // A call the catalogue cannot name (a browser on a page it does not know) is named after its
    // application, as the desktop's entry for it names it.
    f.coordinator.applicationName = [](const QString &id) -> std::optional<QString> {
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
            return std::nullopt;
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // The entry named by the id itself first; only then every entry, for a window class.
        for (const QString &dir : dirs) {
            if (const auto entry = DesktopApplications::readFile(QDir(dir).filePath(id + QStringLiteral(".desktop"))))
                return entry->name;
        }
        const auto entry = DesktopApplications::find(id, dirs);
        return entry && !entry->name.isEmpty() ? std::optional(entry->name) : std::nullopt;
    };
    // The link of a join no browser opened, copied when the user asks on its card.
    f.coordinator.copyText = [clipboard = deps.clipboard](const QString &text) {
        if (clipboard)
            clipboard->writeText(text);
    };
    f.desktop.callObserver = d->observer.get();
    f.desktop.holders = d->monitor;
    f.desktop.frontmost = deps.frontmost;
    if (deps.logind)
        d->activity = std::make_unique<platform::LogindMeetingActivity>(*deps.logind);
    f.desktop.activity = d->activity.get();
    f.desktop.mute = deps.mute;
    f.languageSource = deps.enhancement;
    f.dictation = deps.dictation;
    f.hotkeys = deps.hotkeys;
    f.calendarStore = d->calendarStore;
    // The meeting's audio is compressed by quillhaven-audio-compressor beside this binary.
    f.audioCompressorProgram = MeetingAudioCompressorProcess::locateProgram(QCoreApplication::applicationDirPath());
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
                                        [] { playProbeChime(probeChimeFile()); }, std::move(token));
        co_return co_await std::move(probing);
    };
    {
        Private *p = d.get();
        f.windows.movableWindow = [p](qint32 pid) { return p->movableWindow(pid); };
        f.windows.hasReachableWindow = [p](qint32 pid) { return p->callWindow(pid).has_value(); };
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

    connect(d->exits, &ProcessExitWatcher::exited, coordinator, &MeetingCoordinator::applicationTerminated);

    Private *p = d.get();
    d->service = new ShellMeetingFeature(*d->feature, defaults,
                                         [p] {
                                             if (p->notepadFeature)
                                                 p->notepadFeature->panel()->show(true);
                                         },
                                         this);
    d->widgetPort = new widget::WidgetCoordinatorPort(coordinator, this);
    d->notepadFeature = new MeetingNotepadFeature(*d->feature, defaults, clock, *deps.clipboard, this);
    if (deps.platformSources) {
        // On X11 the desktop's EWMH layer keeps the pinned notepad above and on every desktop, and
        // activates it when it is shown with focus.
        d->notepadFocus = X11ScratchpadFocus::create(deps.x11);
        MeetingNotepadPanel *panel = d->notepadFeature->panel();
        // A normal window, not a utility one: KWin would hide it whenever the call is the active
        // window.
        panel->setApplyPinning([](QWidget *window, bool pinned) { X11ScratchpadFocus::setPinned(window, pinned, true); });
        if (X11ScratchpadFocus *focus = d->notepadFocus.get())
            panel->setActivate([focus](QWidget *window) { focus->present(window); });
    }
    d->notepad = new widget::PanelNotepad(d->notepadFeature->panel(), this);
    qCInfo(lcMeetingsWiring).noquote() << LogEvent(QStringLiteral("meetings_ready"))
                                              .add(QStringLiteral("call_reading"), bool(d->observer))
                                              .add(QStringLiteral("holders"), bool(d->monitor));
}

MeetingsWiring::~MeetingsWiring()
{
    // The feature's closures reach the desktop sources held here: it goes first.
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

#include "moc_MeetingsWiring.cpp"
