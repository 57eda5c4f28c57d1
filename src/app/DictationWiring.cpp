#include "app/DictationWiring.h"

#include "ai/EnhancementService.h"
#include "ai/adapters/AiModelStoreInstaller.h"
#include "audio/AudioInputManager.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "dictation/adapters/AudioAdapters.h"
#include "dictation/adapters/ClipboardDelivery.h"
#include "dictation/adapters/HistoryAdapters.h"
#include "dictation/adapters/InsertionAdapters.h"
#include "dictation/adapters/LearningAdapters.h"
#include "dictation/adapters/LiveAdapters.h"
#include "dictation/adapters/RecoveryAdapters.h"
#include "dictation/adapters/ShellAdapters.h"
#include "dictation/adapters/ShellDictationPublisher.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/controller/EnhancementServiceEnhancer.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/live/BeastLiveSocketTransport.h"
#include "dictation/recovery/LaunchMaintenance.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "insertion/accessibility/GatedAXProviding.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "insertion/paste/PasteEngine.h"
#include "insertion/paste/RoutedKeystrokes.h"
#include "insertion/paste/UserClipboard.h"
#include "insertion/target/DictationTargetCapture.h"
#include "meetings/feature/StackedMessageSplitter.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/atspi/AtspiPasswordFocus.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/LogindActivityInhibitor.h"
#include "platform/dbus/LogindClient.h"
#include "platform/portal/RemoteDesktopKeystrokes.h"
#include "platform/pulse/PulseSamplePlayer.h"
#include "platform/pulse/PulseSamplePlayerAdapter.h"
#include "platform/pulse/PulseSourceFormat.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandToplevels.h"
#include "platform/wayland/WaylandVirtualKeyboard.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/x11/XScreenTextReader.h"
#include "platform/x11/XWindowSystem.h"
#include "shell/AppLogging.h"
#include "speech/LocalTranscriptionService.h"
#include "speech/SpeechLogging.h"
#include "speech/SupportedLanguage.h"
#include "speech/VoiceActivityGate.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/ModelDownloadJournal.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/settings/DesktopApplications.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/announcements/DictationAnnouncements.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

namespace qh {

namespace {

// Whether the session's assistive technologies are on, at each use as the launcher last told (its
// change signals): the user may turn them on while we run (the permissions step's "Allow…"), and
// off again; a screen reader turned on sets only its own switch, which the toolkits follow as well. The switch first: asking the
// registry while it is off can stall.
bool accessibilityOn()
{
    return platform::sessionAssistiveTechnologiesOn().value_or(false) && AtspiAXClient::isAvailable();
}

// The speech engine's own phases (audio decode, voice gate, inference) in the pipeline trace.
class SpeechPipelineTrace final : public PipelineTracing {
public:
    bool isEnabled() const override { return m_trace.isEnabled(); }
    void detail(const QUuid &run, const QString &phase, const QString &detail) override { m_trace.detail(run, phase, detail); }
    void completed(const QUuid &run, const QString &phase, Duration duration) override { m_trace.completed(run, phase, duration); }

private:
    dictation::PipelineTraceAdapter m_trace;
};

// The messages go to the captured target, each pasted and followed by Return.
QCoro::Task<dictation::StackedMessages::SendResult> sendMessagesByPaste(PasteEngine *engine, QStringList messages,
                                                                        qh::DictationTarget target, std::optional<QUuid> operationId)
{
    auto sending = engine->sendMessages(std::move(messages), std::move(target), operationId);
    const PasteEngine::MessagesResult result = co_await std::move(sending);
    co_return dictation::StackedMessages::SendResult{result.sent, result.total, result.stop, result.copied};
}

// The file name of a process's executable (its name where the executable cannot be read).
std::optional<QString> programOf(qint32 pid)
{
    if (pid <= 0)
        return std::nullopt;
    if (const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); !exe.isEmpty())
        return QFileInfo(exe).fileName();
    if (QFile comm(QStringLiteral("/proc/%1/comm").arg(pid)); comm.open(QIODevice::ReadOnly))
        if (const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed(); !name.isEmpty())
            return name;
    return std::nullopt;
}

// The display name of a chat application the planner knows; none for any other application.
std::optional<QString> chatApplicationName(const std::optional<QString> &appId)
{
    if (!appId || !StackedMessageSplitter::isChatApplication(*appId))
        return std::nullopt;
    const auto entry = DesktopApplications::find(*appId, QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    if (!entry || entry->name.isEmpty())
        return std::nullopt;
    return entry->name;
}

} // namespace

// Declared in the order they are built; the controller goes first at the end of the process
// (the destructor), before every neighbour it points to.
struct DictationWiring::Private {
    Dependencies deps;
    bool fieldInsertion = false;
    RecordingController *recordings = nullptr; // its sleep hook reaches the controller
    std::unique_ptr<dictation::ShellDictationPublisher> publisher;
    // What a run's speech, vocabulary and learning steps note for each other.
    dictation::DictationRunNotes runNotes;
    SpeechPipelineTrace speechTrace;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<NetworkModelDownloader> downloader;
    std::unique_ptr<AiModelStoreInstaller> aiInstaller; // the AI models' downloads, over the same transfer
    std::shared_ptr<ModelDownloadJournalStore> downloadJournal;
    std::shared_ptr<LocalModelStore> modelStore; // shared with a listing or download under way
    std::unique_ptr<LocalTranscriptionService> speech;
    std::unique_ptr<dictation::LocalModelStoreAdapter> models;
    std::unique_ptr<dictation::LocalTranscriptionAdapter> transcription;
    std::unique_ptr<dictation::ChunkedDictationTranscription> chunked;
    // Before the stores: the history's writer still records its last writes while it closes.
    dictation::PipelineTraceAdapter trace;
    dictation::VocabularyTraceRecorder historyTrace{trace};
    std::unique_ptr<PersonalDictionaryStore> dictionaryStore;
    std::unique_ptr<HunspellSpellChecker> spelling;
    std::unique_ptr<dictation::DictionaryVocabulary> vocabulary;
    std::unique_ptr<TranscriptHistoryStore> historyStore;
    std::unique_ptr<dictation::HistoryStoreAdapter> history;
    std::unique_ptr<RecordingJournalStore> journalStore;
    std::unique_ptr<dictation::RecordingControllerRecorder> recorder;
    std::unique_ptr<dictation::AudioInputDevicesAdapter> inputDevices;
    std::unique_ptr<dictation::AudioMutingAdapter> muting;
    std::unique_ptr<dictation::EnhancementServiceEnhancer> enhancer;
    std::unique_ptr<dictation::JournalStoreAdapter> journals;
    std::unique_ptr<platform::LogindActivityInhibitor> activity;
    std::unique_ptr<dictation::SoundCuesAdapter> sounds;
    // Target capture and paste over AT-SPI, XTest and the X clipboard, when the session has them.
    std::unique_ptr<AtspiAXClient> ax;
    // The same client while assistive technologies are on (accessibilityOn).
    std::unique_ptr<GatedAXProviding> gatedAx;
    // Whether another application's password entry has the keyboard, from the bus's focus events.
    std::unique_ptr<AtspiPasswordFocus> passwordFocus;
    std::function<bool()> passwordFocused; // a password entry has the keyboard
    std::unique_ptr<XKeystrokePoster> keystrokes;
    std::unique_ptr<XWindowSystem> windows;
    // The text near the caret recognised from a picture of the window, where AT-SPI gives none.
    std::unique_ptr<XScreenTextReader> screenText;
    // In a Wayland session: the compositor's virtual keyboard for Wayland clients, the route
    // chosen at each paste, and the frontmost application from AT-SPI where X11 sees none.
    std::unique_ptr<wayland::WaylandVirtualKeyboard> virtualKeyboard;
    std::unique_ptr<RemoteDesktopKeystrokes> remoteDesktop;
    std::unique_ptr<RoutedKeystrokes> routedKeystrokes;
    std::unique_ptr<wayland::WaylandToplevels> toplevels;
    std::unique_ptr<FallbackWorkspace> workspace;
    std::unique_ptr<XInputPermissions> permissions;
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<wayland::WaylandDataControlPasteboard> dataControl;
    std::unique_ptr<ClipboardLeaseManager> leases;
    // Where the user's own copies go (Copy buttons, Ctrl+C in our text views): through the
    // lease, which ends a running loan first, or the toolkit's clipboard without one.
    std::unique_ptr<QtPasteboard> copyFallback;
    std::unique_ptr<UserClipboard> userClipboard;
    std::unique_ptr<PasteEngine> pasteEngine;
    // The process's most recent insertion attempt, each one replacing the one before.
    std::optional<InsertionAttempt> lastInsertionAttempt;
    std::unique_ptr<WritingContextPreferences> writingContext;
    std::unique_ptr<DictationTargetCapture> targetCapture;
    std::unique_ptr<dictation::TargetCaptureAdapter> targetAdapter;
    std::unique_ptr<dictation::PasteEngineInserter> inserterAdapter;
    std::unique_ptr<dictation::CorrectionLearningAdapter> learning;
    // Without an X server or the accessibility bus: the application alone as target, the text
    // left on the clipboard.
    dictation::ApplicationOnlyTargets applicationTargets;
    std::unique_ptr<dictation::ClipboardOnlyInserter> clipboardInserter;
    // The pair the controller was given: the field's or the fallback.
    dictation::TargetCapture *targets = nullptr;
    dictation::TextInserter *inserter = nullptr;
    // Instant dictation, the audio-quality sample and the microphone facts.
    std::unique_ptr<dictation::EnhancementLiveEnvironment> liveEnvironment;
    std::unique_ptr<LiveDictationService> liveService;
    std::unique_ptr<dictation::LiveDictationAdapter> live;
    std::unique_ptr<PulseSamplePlayer> samplePlayer;
    std::unique_ptr<PulseSamplePlayerAdapter> sampleAdapter;
    std::unique_ptr<PulseSourceFormat> sourceFormats;
    std::unique_ptr<dictation::MicrophoneHardwareAdapter> microphoneHardware;
    std::unique_ptr<AnnouncementCenter> announcementCenter;
    std::unique_ptr<DictationAnnouncements> announcements;
    // The controller's kept recordings, for the recovery centre once that is built.
    dictation::RecoveryKeptRecordings keptRecordings;
    std::unique_ptr<LocalTranscriptionController> controller;
    // A dictation for a chat, previewed as messages and sent one by one.
    std::unique_ptr<StackedMessagePreviewWindow> messagePreview;
    std::unique_ptr<StackedMessagesRoute> stackedMessages;
    std::unique_ptr<dictation::ControllerHotkeyControl> hotkeyControl;
    std::unique_ptr<dictation::RecoveryControllerBridge> recovery;
    std::unique_ptr<WakeNotice> wake;
    std::unique_ptr<DictationRecoveryCenter> recoveryCenter;
};

DictationWiring::DictationWiring(Dependencies dependencies, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->deps = std::move(dependencies);
    AppDefaults &defaults = *d->deps.defaults;
    const QString &appFolder = d->deps.dataFolder;
    d->network = std::make_unique<QNetworkAccessManager>();
    // A transfer that fails while the desktop says it is offline says so, whatever the socket said.
    d->downloader = std::make_unique<NetworkModelDownloader>(
        d->network.get(), 60000, [reachable = dictation::monitorNetworkReachability()] { return !reachable(); });
    d->downloadJournal = std::make_shared<ModelDownloadJournalStore>(QDir(appFolder).filePath(QStringLiteral("Downloads")));
    LocalModelStore::Config modelConfig;
    modelConfig.defaults = &defaults;
    modelConfig.downloader = d->downloader.get();
    modelConfig.journalStore = d->downloadJournal;
    // The waits between retries count the time asleep: a download that lost its connection as
    // the lid closed tries again at the wake instead of waiting out the rest of its delay.
    modelConfig.clock = d->deps.bootClock;
    modelConfig.mirror = SpeechModelMirror::fromEnvironment(); // a local stand-in host, for tests
    d->modelStore = std::make_shared<LocalModelStore>(std::move(modelConfig));
    // The AI models' downloads share the transfer; they are used when AI runs on this computer.
    d->aiInstaller = std::make_unique<AiModelStoreInstaller>(QDir(appFolder).filePath(QStringLiteral("Models/AI")), *d->downloader);
    d->deps.step(QStringLiteral("modelStore"));
}

void DictationWiring::buildController(ControllerDependencies deps)
{
    AppDefaults &defaults = *d->deps.defaults;
    Clock &clock = *d->deps.clock;
    Clock &bootClock = *d->deps.bootClock;
    const QString &appFolder = d->deps.dataFolder;
    RecordingController *recordingController = deps.recordings;
    AudioInputManager *audioInputManager = deps.inputs;
    EnhancementService *enhancementService = deps.enhancement;
    ToastCenter *toasts = deps.toasts;
    d->recordings = recordingController;
    // The Dictionary ("PersonalDictionary.json") with the spell check of its term hints,
    // and the transcript history ("TranscriptHistory.json"); the writing-context preferences
    // come with target capture (buildInsertion).
    d->dictionaryStore = std::make_unique<PersonalDictionaryStore>(QDir(appFolder).filePath(QStringLiteral("PersonalDictionary.json")),
                                                                     defaults);
    // A Dictionary that cannot be written keeps its changes in memory; the user hears of it once.
    connect(d->dictionaryStore.get(), &PersonalDictionaryStore::saveFailed, toasts, [toasts = toasts](const QString &message) {
        ToastCenter::Toast toast;
        toast.message = message;
        toast.kind = ToastCenter::Toast::Kind::error;
        toasts->show(std::move(toast), std::chrono::seconds(3));
    });
    d->spelling = std::make_unique<HunspellSpellChecker>();
    dictation::DictionaryVocabulary::Options vocabularyOptions;
    vocabularyOptions.trace = &d->trace;
    vocabularyOptions.clock = &clock;
    vocabularyOptions.notes = &d->runNotes;
    d->vocabulary = std::make_unique<dictation::DictionaryVocabulary>(*d->dictionaryStore, d->spelling.get(),
                                                                        std::move(vocabularyOptions));
    // A day's history runs out across a sleep too.
    d->historyStore = std::make_unique<TranscriptHistoryStore>(
        QDir(appFolder).filePath(QStringLiteral("TranscriptHistory.json")), defaults, bootClock, &d->historyTrace);
    d->history = std::make_unique<dictation::HistoryStoreAdapter>(*d->historyStore, clock);
    d->deps.step(QStringLiteral("stores"));
    // Recording journal store over the Recordings folder.
    d->journalStore = std::make_unique<RecordingJournalStore>(AppDirectories::recordings());
    d->deps.step(QStringLiteral("recordingJournal"));
    // Early language detection: read once from the process environment (below, with the
    // controller).
    // The dictation controller over the real services, through their adapters.
    d->recorder = std::make_unique<dictation::RecordingControllerRecorder>(*recordingController);
    d->inputDevices = std::make_unique<dictation::AudioInputDevicesAdapter>(*audioInputManager);
    d->muting = std::make_unique<dictation::AudioMutingAdapter>(*deps.mute);
    d->enhancer = std::make_unique<dictation::EnhancementServiceEnhancer>(*enhancementService);
    d->journals = std::make_unique<dictation::JournalStoreAdapter>(*d->journalStore);
    d->activity = std::make_unique<platform::LogindActivityInhibitor>(*deps.logind);
    d->sounds = std::make_unique<dictation::SoundCuesAdapter>(*deps.sounds);
    // The engines' own chatter goes into our log category, not onto standard error.
    routeSpeechEngineLogs();
    // The transcription service with the default decoding options and the bundled voice gate.
    d->speech = std::make_unique<LocalTranscriptionService>(WhisperDecodingOptions::defaults(),
                                                              std::shared_ptr<VoiceActivityGating>(WhisperVoiceActivityGate::fromResources()),
                                                              &d->speechTrace);
    d->models = std::make_unique<dictation::LocalModelStoreAdapter>(d->modelStore);
    d->transcription = std::make_unique<dictation::LocalTranscriptionAdapter>(*d->speech, *d->models, &d->runNotes);
    dictation::ModelStore *models = d->models.get();
    dictation::TranscriptionEngine *transcription = d->transcription.get();
    if ((d->fieldInsertion = buildInsertion(deps))) {
        d->targets = d->targetAdapter.get();
        d->inserter = d->inserterAdapter.get();
    } else {
        d->clipboardInserter = std::make_unique<dictation::ClipboardOnlyInserter>([](const QString &text) {
            // Without a GUI application (a headless run) there is no clipboard to write.
            auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
            QClipboard *clipboard = gui ? QGuiApplication::clipboard() : nullptr;
            if (!clipboard)
                return false;
            clipboard->setText(text);
            return true;
        });
        d->targets = &d->applicationTargets;
        d->inserter = d->clipboardInserter.get();
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        d->copyFallback = std::make_unique<QtPasteboard>(QGuiApplication::clipboard());
        d->userClipboard = std::make_unique<UserClipboard>(d->leases.get(), *d->copyFallback);
    }
    dictation::TargetCapture *targets = d->targets;
    dictation::TextInserter *inserter = d->inserter;
    dictation::ControllerServices services;
    // The cards' countdowns and the notices' times count the time asleep: a card up when the
    // lid closes is gone after the wake, as its progress line says.
    services.clock = &bootClock;
    // The phase watchdog guards work that stops while the machine sleeps: its limit does not
    // run out during a sleep.
    services.processingClock = d->deps.clock;
    services.recorder = d->recorder.get();
    services.inputDevices = d->inputDevices.get();
    services.transcription = transcription;
    services.models = models;
    services.enhancer = d->enhancer.get();
    services.targets = targets;
    services.inserter = inserter;
    services.journals = d->journals.get();
    services.history = d->history.get();
    services.vocabulary = d->vocabulary.get();
    services.muting = d->muting.get();
    services.sounds = d->sounds.get();
    services.activity = d->activity.get();
    services.trace = &d->trace;
    services.defaults = &defaults;
    services.surroundings = deps.surroundings;
    services.keptRecordings = &d->keptRecordings;
    d->controller = std::make_unique<LocalTranscriptionController>(services);
    LocalTranscriptionController *controller = d->controller.get();
    QSet<QString> languageCodes;
    for (const SupportedLanguage &language : SupportedLanguage::all())
        languageCodes.insert(language.code);
    controller->setSupportedLanguageCodes(std::move(languageCodes));
    const EarlyLanguageDetectionConfiguration early = EarlyLanguageDetectionConfiguration::fromProcessEnvironment();
    controller->setLanguageDetection({early.isEnabled, double(early.minimumProbability)});
    // Committed chunks are transcribed while the user speaks, on the model loaded for the dictation.
    dictation::ChunkedDictationTranscription::Options chunking;
    chunking.earlyDetection = early;
    chunking.clock = &clock;
    chunking.notes = &d->runNotes;
    d->chunked = std::make_unique<dictation::ChunkedDictationTranscription>(
        *d->speech, dictation::ChunkedDictationTranscription::bundledVoiceActivity(), std::move(chunking));
    controller->setChunkedTranscription(d->chunked.get());
    // Correction learning reads the pasted field through the same accessibility client.
    if (d->fieldInsertion) {
        dictation::CorrectionLearningAdapter::Environment learning;
        learning.ax = d->gatedAx.get();
        // The known answer: the paste's ask of its target left it, and it never waits on the bus.
        learning.frontmost = [windows = d->workspace.get()] { return windows->frontmostApplicationKnown(); };
        learning.policy = [preferences = d->writingContext.get(), enhancement = QPointer<EnhancementService>(enhancementService)] {
            return preferences->policy(enhancement && enhancement->isEnabled());
        };
        learning.passwordFocused = [d = d.get()] { return d->passwordFocused && d->passwordFocused(); };
        learning.clock = &clock;
        learning.bootClock = &bootClock;
        learning.notes = &d->runNotes;
        learning.trace = &d->trace;
        d->learning = std::make_unique<dictation::CorrectionLearningAdapter>(*d->dictionaryStore, *d->spelling,
                                                                               std::move(learning));
        controller->connectCorrectionLearning(d->learning.get());
    }
    // Instant dictation: the AI service's live endpoint, reached with the enhancement service's
    // settings and the secret store's access token (the enhancement service's
    // provider) while the desktop's network monitor says the network is there; one WebSocket per
    // dictation, fed from the recorder's tap.
    d->liveEnvironment = std::make_unique<dictation::EnhancementLiveEnvironment>(*enhancementService);
    d->liveService = std::make_unique<LiveDictationService>(*d->liveEnvironment, bootClock);
    d->liveService->isOnline = dictation::monitorNetworkReachability();
    // The same password-entry watch the privacy verdict reads: a dictation that starts while a
    // password has the keyboard opens no socket at all.
    d->liveService->secureEventInput = [targets] { return targets && targets->secureInputEnabled(); };
    d->liveService->makeTransport = [] { return std::make_shared<BeastLiveSocketTransport>(); };
    d->live = std::make_unique<dictation::LiveDictationAdapter>(
        *d->liveService, [enhancement = QPointer<EnhancementService>(enhancementService), &defaults,
                            dictionary = d->dictionaryStore.get()](const QUuid &operationId) {
            return enhancement ? dictation::makeLiveInitFrame(operationId, *enhancement, defaults, dictionary->vocabularyWords())
                               : LiveInitFrame{};
        });
    controller->setLiveDictation(d->live.get());
    // The audio-quality card's sample plays on the sound server; the microphone check reads the
    // source's transport and rate there and the lid from logind.
    if (deps.pulse) {
        d->samplePlayer = std::make_unique<PulseSamplePlayer>(deps.pulse);
        d->sampleAdapter = std::make_unique<PulseSamplePlayerAdapter>(*d->samplePlayer);
        controller->setSamplePlayer(d->sampleAdapter.get());
        d->sourceFormats = std::make_unique<PulseSourceFormat>(deps.pulse);
    }
    d->microphoneHardware = std::make_unique<dictation::MicrophoneHardwareAdapter>(*deps.inputSnapshots, deps.lid,
                                                                                     d->sourceFormats.get());
    controller->setMicrophoneHardware(d->microphoneHardware.get());
    // The announcement log, seeded once (its first launch) with what the history already reached,
    // so only thresholds still ahead are celebrated; the cards after a dictation read and record it.
    d->announcementCenter = std::make_unique<AnnouncementCenter>(defaults, [wall = &clock] { return wall->wallNow(); });
    d->announcementCenter->seedMilestones(d->history->totalWordCount(), d->history->streakDays());
    d->announcements = std::make_unique<DictationAnnouncements>(*d->announcementCenter);
    controller->setAnnouncements(d->announcements.get());
    // The signal health of the recording drives the notice under the recording pill.
    connect(recordingController->signalModel(), &RecordingSignalModel::issueChanged, controller,
            &LocalTranscriptionController::refreshRecordingNotice);
    // A sleep during a recording is the dictation controller's to handle.
    // A recording the controller does not own (none of its dictations) is still stopped and
    // the system audio put back, as the recording controller does without the hook.
    recordingController->onSystemWillSleep = [weak = QPointer<LocalTranscriptionController>(controller),
                                              recordings = QPointer<RecordingController>(recordingController),
                                              muting = deps.mute]() -> QCoro::Task<void> {
        if (weak && weak->phase() == DictationPhase::Recording) {
            co_await weak->handleSystemWillSleep();
            co_return;
        }
        if (!recordings)
            co_return;
        (void)co_await recordings->stopRecording();
        if (recordings)
            co_await muting->restoreAfterDictation();
    };
    controller->refreshReadyStatus();
    d->publisher = std::make_unique<dictation::ShellDictationPublisher>(*controller);
    d->hotkeyControl = std::make_unique<dictation::ControllerHotkeyControl>(*controller);
    d->recovery = std::make_unique<dictation::RecoveryControllerBridge>(*controller);
    d->deps.step(QStringLiteral("transcriptionController"));

    // Recovery centre: its launch scan waits for the one launch cleanup of kept recordings,
    // then it transcribes what that cleanup kept, and what the controller keeps from now on,
    // whenever the controller is idle; a wake from sleep gives it another go.
    CleanupGate::shared().start(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    d->wake = std::make_unique<WakeNotice>();
    connect(deps.logind, &platform::LogindClient::prepareForSleep, d->wake.get(), [wake = d->wake.get()](bool start) {
        if (!start)
            Q_EMIT wake->didWake();
    });
    // A model download's connection goes with the sleep: it tries again at the wake.
    connect(d->wake.get(), &WakeNotice::didWake, d->modelStore.get(), &LocalModelStore::retryAfterWake);
    connect(d->wake.get(), &WakeNotice::didWake, this, [installer = d->aiInstaller.get()] { installer->retryAfterWake(); });
    d->recoveryCenter = dictation::makeRecoveryCenter(*d->recovery, *d->history, *d->journalStore, bootClock,
                                                        d->wake.get());
    d->keptRecordings.tellCenter(d->recoveryCenter.get());
    d->deps.step(QStringLiteral("recoveryCenter"));

    // Resume the model downloads an earlier run left unfinished; not awaited.
    (void)controller->resumeInterruptedModelDownloads();
}

void DictationWiring::buildStackedMessages(ScratchpadDesktopEvents &desktop)
{
    // Stacked messages: with the setting on, a dictation for a chat is split into sentences,
    // checked in the Message Preview and sent through the paste engine, Return after each.
    {
        QPointer<LocalTranscriptionController> ctl(d->controller.get());
        d->messagePreview = std::make_unique<StackedMessagePreviewWindow>(
            desktop, d->deps.defaults,
            [ctl](QStringList messages, dictation::StackedMessagePreview preview) {
                if (!ctl)
                    return;
                (void)[](QCoro::Task<void> sending) -> QCoro::Task<void> {
                    co_await std::move(sending);
                }(ctl->sendStackedMessages(std::move(messages), std::move(preview)));
            },
            [ctl](QStringList messages) {
                if (ctl)
                    ctl->copyStackedMessages(messages);
            });
        StackedMessagesRoute::Parts parts;
        parts.enabled = [defaults = d->deps.defaults] { return defaults->boolValue(QStringLiteral("Quillhaven.StackedMessages.Enabled")); };
        parts.plan = &StackedMessageSplitter::messages;
        parts.appName = &chatApplicationName;
        if (d->pasteEngine) {
            parts.canPostEvents = [keys = d->routedKeystrokes.get()] { return keys->canPost(); };
            parts.send = [engine = d->pasteEngine.get()](QStringList messages, DictationTarget target,
                                                          std::optional<QUuid> operationId) {
                return sendMessagesByPaste(engine, std::move(messages), std::move(target), operationId);
            };
        }
        d->stackedMessages = std::make_unique<StackedMessagesRoute>(*d->messagePreview, std::move(parts));
        d->controller->setStackedMessages(d->stackedMessages.get());
    }
}

StackedMessagePreviewWindow *DictationWiring::messagePreview() const
{
    return d->messagePreview.get();
}

void DictationWiring::releaseStackedMessages()
{
    if (d->controller)
        d->controller->setStackedMessages(nullptr);
    d->stackedMessages.reset();
    d->messagePreview.reset();
}

DictationWiring::~DictationWiring()
{
    releaseStackedMessages();
    // The controller before the neighbours it points to; the recording controller must no
    // longer call into it.
    d->publisher.reset();
    if (d->recordings)
        d->recordings->onSystemWillSleep = nullptr;
    d->recoveryCenter.reset(); // before the bridge whose callbacks it holds
    d->recovery.reset();
    d->hotkeyControl.reset();
    d->controller.reset();
}

bool DictationWiring::buildInsertion(const ControllerDependencies &deps)
{
    AppDefaults &defaults = *d->deps.defaults;
    Clock &clock = *d->deps.clock;
    // The clipboard is the GUI application's; a headless run has none.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QClipboard *clipboard = gui ? QGuiApplication::clipboard() : nullptr;
    auto windows = std::make_unique<XWindowSystem>(deps.x11, clock);
    auto keystrokes = std::make_unique<XKeystrokePoster>(deps.x11, clock);
    // Assistive technologies are not needed to paste: without them the paste goes to the focused
    // application as a whole, unverified, and each use asks whether they are on now.
    const bool accessibility = windows->isAvailable() && accessibilityOn();
    if (!clipboard || !windows->isAvailable() || !keystrokes->isAvailable()) {
        qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("field_insertion_unavailable"))
                                          .add(QStringLiteral("clipboard"), clipboard ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("x11"), windows->isAvailable() ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("xtest"), keystrokes->isAvailable() ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("atspi"), accessibility ? QStringLiteral("yes") : QStringLiteral("no"));
        return false;
    }
    d->windows = std::move(windows);
    d->keystrokes = std::move(keystrokes);
    d->ax = std::make_unique<AtspiAXClient>(QStringLiteral(".ax.dictation"));
    d->gatedAx = std::make_unique<GatedAXProviding>(*d->ax, accessibilityOn);
    XWindowSystem *x11 = d->windows.get();
    const bool wayland = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
    PasteCapabilities caps;
    caps.waylandSession = wayland;
    caps.xtest = d->keystrokes->isAvailable();
    caps.ourWindowsOnX11 = QGuiApplication::platformName() == u"xcb";
    if (wayland) {
        d->virtualKeyboard = std::make_unique<wayland::WaylandVirtualKeyboard>(clock);
        caps.virtualKeyboard = d->virtualKeyboard->isAvailable();
        // GNOME and KDE give clients no virtual keyboard; their RemoteDesktop portal asks the user
        // once. A portal without it makes the post fail, which leaves the text on the clipboard.
        const wayland::Desktop desktop = wayland::detectDesktop(QProcessEnvironment::systemEnvironment());
        if (!caps.virtualKeyboard && (desktop == wayland::Desktop::Gnome || desktop == wayland::Desktop::Kde)) {
            AppDefaults *store = &defaults;
            const QString key = QStringLiteral("Quillhaven.RemoteDesktopRestoreToken");
            d->remoteDesktop = std::make_unique<RemoteDesktopKeystrokes>(
                QDBusConnection::sessionBus(), [store, key] { return store->stringValue(key); },
                [store, key](const QString &token) { store->setValue(key, token); });
            caps.remoteDesktop = true;
        }
        d->dataControl = std::make_unique<wayland::WaylandDataControlPasteboard>();
        caps.dataControl = d->dataControl->isAvailable();
        if (!caps.dataControl)
            d->dataControl.reset();
    }
    RoutedKeystrokes::Posters posters;
    posters.xtest = d->keystrokes.get();
    posters.virtualKeyboard = d->virtualKeyboard.get();
    posters.remoteDesktop = d->remoteDesktop.get();
    d->routedKeystrokes = std::make_unique<RoutedKeystrokes>(caps, posters, [x11, wayland]() -> FocusedIsX11 {
        // In an X11 session every window is an X11 window; in a Wayland one, XWayland's active
        // window is none while a Wayland client has the focus.
        return wayland ? FocusedIsX11(x11->activeWindow() != 0) : FocusedIsX11(true);
    });
    // Where X11 sees no window (a Wayland client has the focus): sway names the focused window's
    // process itself; elsewhere the compositor's toplevel list names the application, and the
    // accessibility bus its process, off the main thread where it can be (a client without
    // AT-SPI, such as foot, has none). The program tells a terminal under an id of its own.
    FallbackWorkspace::Reader compositor;
    FallbackWorkspace::Reader accessibilityBus;
    const QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    const std::optional<QString> sway = wayland ? wayland::SwayWindows::socketPath(session) : std::nullopt;
    if (sway) {
        compositor = [windows = wayland::SwayWindows(*sway)]() -> std::optional<TargetApplication> {
            const std::optional<wayland::SwayFocusedWindow> focused = windows.focusedWindow();
            if (!focused)
                return std::nullopt;
            return TargetApplication{focused->pid, focused->appId, programOf(focused->pid)};
        };
    } else if (wayland) {
        d->toplevels = std::make_unique<wayland::WaylandToplevels>();
        if (!d->toplevels->isAvailable())
            d->toplevels.reset();
        wayland::WaylandToplevels *toplevels = d->toplevels.get();
        compositor = [toplevels]() -> std::optional<TargetApplication> {
            const std::optional<QString> listed = toplevels ? toplevels->activeApplicationId() : std::nullopt;
            return listed ? std::optional(TargetApplication{0, listed}) : std::nullopt;
        };
        accessibilityBus = []() -> std::optional<TargetApplication> {
            if (!accessibilityOn())
                return std::nullopt;
            const auto active = AtspiAXClient::activeApplication(0.5);
            if (!active)
                return std::nullopt;
            const std::optional<QString> program = programOf(active->pid);
            return TargetApplication{active->pid, active->name.isEmpty() ? program : std::optional(active->name),
                                     program};
        };
    }
    const bool asksTheBus = bool(accessibilityBus);
    d->workspace = std::make_unique<FallbackWorkspace>(*x11, std::move(compositor), std::move(accessibilityBus));
    // sway raises a window of any client on request, where XWayland's activation only marks it urgent.
    if (sway) {
        d->workspace->setCompositorActivation(
            [windows = wayland::SwayWindows(*sway)](qint32 pid) { return windows.focusProcess(pid); }, clock);
    }
    if (asksTheBus) {
        d->workspace->setActiveCheck([](const TargetApplication &expected) -> std::optional<TargetApplication> {
            if (!accessibilityOn())
                return std::nullopt;
            const auto active = AtspiAXClient::activeApplicationOf(expected.processIdentifier, 0.5);
            if (!active)
                return std::nullopt;
            const std::optional<QString> program = programOf(active->pid);
            return TargetApplication{active->pid, active->name.isEmpty() ? program : std::optional(active->name), program};
        });
    }
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("paste_routes"))
                                   .add(QStringLiteral("session"), wayland ? QStringLiteral("wayland") : QStringLiteral("x11"))
                                   .add(QStringLiteral("xtest"), caps.xtest ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("virtual_keyboard"), caps.virtualKeyboard ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("remote_desktop"), caps.remoteDesktop ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("atspi_now"), accessibility ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("clipboard"), clipboardRouteCode(PasteRoutes::clipboardRoute(caps)));
    RoutedKeystrokes *keys = d->routedKeystrokes.get();
    d->permissions = std::make_unique<XInputPermissions>(accessibilityOn,
                                                           [keys] { return keys->canPost(); });
    d->pasteboard = std::make_unique<QtPasteboard>(clipboard);
    // Data-control is the whole clipboard of a Wayland session; XWayland's CLIPBOARD is only
    // bridged to Wayland clients while an X11 window has the focus.
    Pasteboard *borrowed = d->dataControl ? static_cast<Pasteboard *>(d->dataControl.get()) : d->pasteboard.get();
    d->leases = std::make_unique<ClipboardLeaseManager>(*borrowed, clock);
    // A loan out holds off the system's sleep until the user's clipboard is back.
    d->leases->setActivity([activity = d->activity.get()](const QString &reason) { return activity->begin(reason); });
    // In an X11 session the loan is on the toolkit's clipboard itself, whose count sees every write.
    if (d->dataControl)
        d->leases->watchToolkitClipboard(*d->pasteboard, [clipboard] { return clipboard->ownsClipboard(); });
    // Keys go to a password entry: ours when one of our windows has the keyboard, else another
    // application's as its focus events told. The capture's privacy gate and the paste engine ask
    // the same question, so no text near the caret and no picture of the window is read while a
    // password has the keyboard, even where the focus read finds another element or none, and a
    // paste or a message nobody took there is told as such.
    d->passwordFocus = std::make_unique<AtspiPasswordFocus>();
    d->passwordFocused = [watch = d->passwordFocus.get()] {
        if (!QGuiApplication::focusWindow())
            return watch->passwordFocused();
        QAccessibleInterface *focused = QAccessible::queryAccessibleInterface(QGuiApplication::focusObject());
        return focused && focused->state().passwordEdit;
    };
    PasteEngineEnvironment environment;
    environment.isSecureEventInputEnabled = d->passwordFocused;
    // Our posted keys would land in a note window that holds the keyboard: copy instead.
    environment.scratchpadBlocksSyntheticInput = deps.noteHasKeyboard;
    // Our panels that hold editors, the scratchpad's (a note or the Message Preview) and the
    // meeting notepad: while one has the keyboard, the text is pasted into it.
    environment.ownPanelHasKeyboard = [] {
        const auto *panel = qobject_cast<const ScratchpadPanel *>(QApplication::activeWindow());
        return (panel && panel->isVisible()) || MeetingNotepadWindow::ownPanelHasKeyboard();
    };
    environment.workspace = d->workspace.get();
    environment.permissions = d->permissions.get();
    environment.ax = d->gatedAx.get();
    environment.keystrokes = d->routedKeystrokes.get();
    environment.clipboard = d->leases.get();
    environment.clock = &clock;
    // The engine's steps (focus check, clipboard, Ctrl+V, verification) in the pipeline trace.
    environment.record = [kept = &d->lastInsertionAttempt](const InsertionAttempt &attempt) { *kept = attempt; };
    environment.trace = [trace = &d->trace](const QUuid &operationId, const QString &phase, const QString &detail) {
        trace->detail(operationId, phase, detail);
    };
    d->pasteEngine = std::make_unique<PasteEngine>(environment);
    d->writingContext = std::make_unique<WritingContextPreferences>(defaults);
    DictationTargetCapture::Services capture;
    capture.ax = d->gatedAx.get();
    capture.clock = &clock;
    capture.accessibilityTrusted = accessibilityOn;
    capture.policy = [preferences = d->writingContext.get(), enhancement = QPointer<EnhancementService>(deps.enhancement)] {
        return preferences->policy(enhancement && enhancement->isEnabled());
    };
    capture.isElectron = &DictationTargetCapture::isElectronApplication;
    // Asked only where the writing-context policy lets the screen be read; X11 asks no consent
    // for a window's picture. The user's languages and Dictionary words guide the recognition.
    d->screenText = std::make_unique<XScreenTextReader>(*d->windows, clock, deps.screenTextTimeLimit);
    capture.readScreenText = [reader = d->screenText.get(),
                              enhancement = QPointer<EnhancementService>(deps.enhancement),
                              dictionary = QPointer<PersonalDictionaryStore>(d->dictionaryStore.get())](
                                 qint32 pid, std::optional<QRect> fieldFrame, bool bottomBand) {
        QStringList languages = enhancement ? QStringList(enhancement->selectedLanguages().values()) : QStringList();
        std::sort(languages.begin(), languages.end());
        QStringList words;
        if (dictionary) {
            for (const VocabularyWord &word : dictionary->vocabularyWords())
                words << word.word;
        }
        return reader->text(pid, fieldFrame ? std::optional<QRectF>(QRectF(*fieldFrame)) : std::nullopt, bottomBand,
                            languages, words);
    };
    capture.secureInputEnabled = d->passwordFocused;
    d->targetCapture = std::make_unique<DictationTargetCapture>(capture);
    d->targetAdapter =
        std::make_unique<dictation::TargetCaptureAdapter>(*d->targetCapture, *d->workspace, d->passwordFocused);
    d->inserterAdapter = std::make_unique<dictation::PasteEngineInserter>(*d->pasteEngine, *d->leases);
    return true;
}

AiModelStoreInstaller &DictationWiring::aiInstaller() const { return *d->aiInstaller; }
LocalModelStore &DictationWiring::modelStore() const { return *d->modelStore; }
std::weak_ptr<LocalModelStore> DictationWiring::sharedModelStore() const { return d->modelStore; }
LocalTranscriptionController *DictationWiring::controller() const { return d->controller.get(); }
DictationControllerService *DictationWiring::publisher() const { return d->publisher.get(); }
dictation::ControllerHotkeyControl *DictationWiring::hotkeyControl() const { return d->hotkeyControl.get(); }
DictationAnnouncements *DictationWiring::announcements() const { return d->announcements.get(); }
AnnouncementCenter *DictationWiring::announcementCenter() const { return d->announcementCenter.get(); }
DictationRecoveryCenter *DictationWiring::recoveryCenter() const { return d->recoveryCenter.get(); }
LiveDictationService *DictationWiring::liveService() const { return d->liveService.get(); }
WakeNotice *DictationWiring::wake() const { return d->wake.get(); }
PersonalDictionaryStore *DictationWiring::dictionaryStore() const { return d->dictionaryStore.get(); }
HunspellSpellChecker *DictationWiring::spelling() const { return d->spelling.get(); }
TranscriptHistoryStore *DictationWiring::historyStore() const { return d->historyStore.get(); }
ClipboardLeaseManager *DictationWiring::leases() const { return d->leases.get(); }
PasteEngine *DictationWiring::pasteEngine() const { return d->pasteEngine.get(); }
FallbackWorkspace *DictationWiring::workspace() const { return d->workspace.get(); }
WritingContextPreferences *DictationWiring::writingContext() const { return d->writingContext.get(); }
UserClipboard *DictationWiring::userClipboard() const { return d->userClipboard.get(); }
bool DictationWiring::hasFieldInsertion() const { return d->fieldInsertion; }
dictation::TargetCapture *DictationWiring::targets() const { return d->targets; }
dictation::TextInserter *DictationWiring::inserter() const { return d->inserter; }

} // namespace qh
