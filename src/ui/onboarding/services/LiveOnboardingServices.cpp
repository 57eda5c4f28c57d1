/*
 * Adapts the running model, hotkey, audio, meeting, enhancement and dictation services to what the
 * onboarding steps ask for. Queries such as readiness(), speechModels() and dictation() build a
 * fresh value on each call, while the constructor turns the services' change signals into the
 * signals the steps listen to. Accessibility, pasting and sound server state is cached here and,
 * once constructed, changes only in refreshInputPermissions(). The longest path is the model
 * import: importModelFile() gets a file, waiting downloads are cancelled first if there are any,
 * and importChosenFile() copies it in, selects it and reports through modelFileImported().
 */
#include "ui/onboarding/services/LiveOnboardingServices.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "input/InputPermissions.h"
#include "shell/LaunchAtLogin.h"
#include "speech/models/ModelCatalogue.h"
#include "audio/AudioInputManager.h"
#include "audio/MicrophoneLevelMonitor.h"
#include "audio/RecordingController.h"
#include "input/HotkeyManager.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "speech/models/LocalModelStore.h"
#include "ui/onboarding/services/MicrophoneMenu.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "shell/ShellServices.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
// The controller by weak pointer: the step that pressed Start may be gone before the toggle ends.
QCoro::Task<void> toggleRecording(QPointer<LocalTranscriptionController> controller)
{
    // The pointer is a by-value parameter, so it lives in the coroutine's own frame and does not
    // depend on the services object that started it. With the controller gone the coroutine simply
    // ends.
    if (controller)
        co_await controller->toggleRecording();
}
} // namespace

// The dependencies come as references but are kept as QPointers, which turn null when a service is
// destroyed; hence the null checks before use. The level recorder is handed on to the monitor,
// which is a child of this object and goes with it.
LiveOnboardingServices::LiveOnboardingServices(Dependencies deps, QObject *parent)
    : OnboardingServices(parent)
    , m_hotkeys(&deps.hotkeys)
    , m_controller(&deps.controller)
    , m_models(&deps.models)
    , m_audioInputs(&deps.audioInputs)
    , m_recording(&deps.recording)
    , m_meetings(&deps.meetings)
    , m_dictionary(&deps.dictionary)
    , m_enhancement(&deps.enhancement)
    , m_showWidgetPractice(std::move(deps.showWidgetPractice))
    , m_enableAccessibility(std::move(deps.enableAccessibility))
    , m_desktopModelFile(std::move(deps.chooseModelFile))
    , m_monitor(new MicrophoneLevelMonitor(std::move(deps.levelRecorder), this))
    , m_waylandSession(deps.waylandSession)
{
    if (m_models) {
        connect(m_models, &LocalModelStore::availableModelsChanged, this, &OnboardingServices::readinessChanged);
        connect(m_models, &LocalModelStore::downloadStatesChanged, this, &OnboardingServices::readinessChanged);
        // The same signal that refreshes the steps also drives a postponed import: each change of
        // the download states is a chance that the last cancelled download has gone.
        connect(m_models, &LocalModelStore::downloadStatesChanged, this, &LiveOnboardingServices::importWhenDownloadsAreGone);
        connect(m_models, &LocalModelStore::downloadFailuresChanged, this, &OnboardingServices::readinessChanged);
    }
    if (m_hotkeys) {
        connect(m_hotkeys, &HotkeyManager::selectedHotkeyChanged, this, &OnboardingServices::readinessChanged);
        connect(m_hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, &OnboardingServices::readinessChanged);
    }
    if (m_meetings)
        connect(m_meetings, &MeetingFeatureService::systemAudioChanged, this, &OnboardingServices::systemAudioChanged);
    if (m_enhancement) {
        connect(m_enhancement, &EnhancementService::selectedLanguagesChanged, this, &OnboardingServices::selectedLanguagesChanged);
        // The Screen Recording card serves AI enhancement alone: it comes and goes with it and
        // with the AI service's reach.
        connect(m_enhancement, &EnhancementService::availabilityChanged, this, &OnboardingServices::readinessChanged);
    }
    if (m_audioInputs) {
        // The selected device counts twice: it decides microphoneReady in readiness(), and the
        // running level test has to move to the new device. The permission below has the same two
        // effects.
        connect(m_audioInputs, &AudioInputManager::selectedDeviceIDChanged, this, [this] {
            Q_EMIT readinessChanged();
            Q_EMIT microphoneChanged();
        });
    }
    if (m_recording) {
        connect(m_recording, &RecordingController::microphonePermissionStatusChanged, this, [this] {
            Q_EMIT readinessChanged();
            Q_EMIT microphoneChanged();
        });
    }
    if (m_controller) {
        // What the practice steps' Start/Stop shows follows the phase and what refuses a start.
        connect(m_controller, &LocalTranscriptionController::phaseChanged, this, &OnboardingServices::dictationChanged);
        connect(m_controller, &LocalTranscriptionController::insertionWorkInProgressChanged, this,
                &OnboardingServices::dictationChanged);
        connect(m_controller, &LocalTranscriptionController::statusMessageChanged, this, &OnboardingServices::dictationChanged);
    }
    // Whatever changes readiness may also change what blocks a recording from starting, so each
    // readinessChanged() is passed on as dictationChanged(). Code that emits the first need not
    // emit the second.
    connect(this, &OnboardingServices::readinessChanged, this, &OnboardingServices::dictationChanged);
    // Takes over the last known permissions without a new query. The sound server's state is not
    // taken from it: m_audioServer stays false, and with it microphoneAllowed(), until
    // refreshInputPermissions() has run.
    if (const auto snapshot = InputPermissions::lastSnapshot()) {
        m_accessibility = snapshot->accessibilityTrusted;
        m_postEvents = snapshot->postEventTrusted;
    }
}

OnboardingReadiness LiveOnboardingServices::readiness() const
{
    OnboardingReadiness r;
    if (m_models) {
        // One downloaded model is enough, whether or not it is the selected one.
        for (const auto &model : m_models->availableModels())
            r.hasSpeechModel = r.hasSpeechModel || model.isDownloaded();
        // An entry in the download states counts whatever its phase, so a download waiting to
        // reconnect is reported as downloading too.
        r.isDownloadingModel = !m_models->downloadStates().isEmpty();
    }
    const bool microphone = microphoneAllowed();
    r.permissionsGranted = microphone && m_accessibility && m_postEvents;
    // Only the Fn key depends on monitoring that can fail to start. Any other choice counts as
    // ready, HotkeyOption::None included, and so does a missing hotkey manager; Fn is ready only
    // while its monitoring is Active.
    r.dictationKeyReady = !m_hotkeys || m_hotkeys->selectedHotkey() != HotkeyOption::Fn
        || m_hotkeys->fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::Active);
    const auto device = m_audioInputs ? m_audioInputs->selectedDeviceID() : std::nullopt;
    // Device 0 means no device, the same value startMicrophoneTest() passes when nothing is
    // selected. A selected device without permission is not ready either.
    r.microphoneReady = microphone && device && *device != 0;
    return r;
}

void LiveOnboardingServices::refreshInputPermissions()
{
    const auto snapshot = InputPermissions::currentSnapshot();
    const bool audioServerChanged = snapshot.audioServerReachable != m_audioServer;
    // Unchanged permissions emit nothing, so this can be called repeatedly without making the
    // steps rebuild or the microphone test restart. The first call that finds the sound server
    // reachable always passes, since m_audioServer begins as false.
    if (snapshot.accessibilityTrusted == m_accessibility && snapshot.postEventTrusted == m_postEvents && !audioServerChanged)
        return;
    // All three values are stored before the first signal, because a slot may call readiness() or
    // permissionStates() at once and must not read a mix of old and new.
    m_accessibility = snapshot.accessibilityTrusted;
    m_postEvents = snapshot.postEventTrusted;
    m_audioServer = snapshot.audioServerReachable;
    Q_EMIT readinessChanged();
    // The microphone test starts again with the sound server back, or says it is gone.
    if (audioServerChanged)
        Q_EMIT microphoneChanged();
}

// Combines the cached sound server state with the recording controller's live permission status.
// readiness(), permissionStates() and startMicrophoneTest() all ask here, so the steps agree on
// whether the microphone can be used.
bool LiveOnboardingServices::microphoneAllowed() const
{
    // No application asks for the microphone here: Quillhaven hears the user while the sound
    // server answers, as the settings' permissions say.
    return m_audioServer && m_recording && m_recording->microphonePermissionStatus() == MicrophonePermission::Authorized;
}

// Also called at the end of an import, after the new model is selected, so that the controller's
// status and the prewarming apply to that model.
void LiveOnboardingServices::refreshReadyStatus()
{
    if (m_controller) {
        m_controller->refreshReadyStatus();
        m_controller->prewarmSelectedModel();
    }
}

void LiveOnboardingServices::startMicrophoneTest()
{
    const auto device = m_audioInputs ? m_audioInputs->selectedDeviceID() : std::nullopt;
    // The monitor is told only Authorized or Denied: an unreachable sound server, a missing
    // recording controller and any other permission status all become Denied. The monitor is
    // started even then, so that it is the one to show the outcome.
    const MicrophonePermission permission = microphoneAllowed() ? MicrophonePermission::Authorized
                                                                : MicrophonePermission::Denied;
    m_monitor->start(device.value_or(0), permission);
}

void LiveOnboardingServices::stopMicrophoneTest()
{
    if (m_monitor)
        m_monitor->stop();
}

void LiveOnboardingServices::startKeyTest()
{
    if (m_hotkeys)
        m_hotkeys->beginKeyTest();
}

void LiveOnboardingServices::endKeyTest()
{
    // Ending is asked for only while a test runs, so a step may call this on leaving without
    // knowing whether its test has already ended.
    if (m_hotkeys && m_hotkeys->isKeyTestActive())
        m_hotkeys->endKeyTest();
}

dictation::PracticeReceiver *LiveOnboardingServices::practiceReceiver() const
{
    if (m_controller)
        return m_controller->practiceReceiver();
    return nullptr;
}

// A null session takes the current receiver away; the controller has a separate call for that.
void LiveOnboardingServices::setPracticeReceiver(PracticeSession *session)
{
    if (!m_controller)
        return;
    if (session)
        m_controller->setPracticeReceiver(session);
    else
        m_controller->clearPracticeReceiver();
}

void LiveOnboardingServices::setWidgetShowsPractice(bool practice)
{
    if (m_showWidgetPractice)
        m_showWidgetPractice(practice);
}

void LiveOnboardingServices::seedDictionary()
{
    if (m_dictionary)
        m_dictionary->seedInitialEntriesIfNeeded();
}

// The pane is given what setEnabled() returns, not `enabled`, so a request that did not take
// effect is not remembered as if it had.
void LiveOnboardingServices::setLaunchAtLogin(bool enabled)
{
    // The settings pane opened later starts from the state in force, not from the launch's read.
    AppUpdatesSettingsPane::setLastKnownLaunchAtLogin(LaunchAtLogin(LaunchAtLogin::runningExecutable()).setEnabled(enabled));
}

// Accessibility and pasting are as of the last refreshInputPermissions(), not queried here. The
// reason is filled in only while pasting is missing, so a granted permission carries no leftover
// explanation.
OnboardingPermissionStates LiveOnboardingServices::permissionStates() const
{
    OnboardingPermissionStates states;
    states.microphone = microphoneAllowed();
    states.accessibility = m_accessibility;
    states.pasting = m_postEvents;
    if (!m_postEvents && m_hotkeys)
        states.pastingReason = m_hotkeys->hotkeysUnavailableReason();
    return states;
}

// Without a function to turn accessibility on, the answer is false, the same as a failed attempt.
// The cached m_accessibility is not touched; the next refreshInputPermissions() picks up the
// change.
bool LiveOnboardingServices::allowAccessibility()
{
    return m_enableAccessibility && m_enableAccessibility();
}

// Null until setDictationKeyPickerFactory() has been given a factory, so callers must be ready to
// get no widget.
QWidget *LiveOnboardingServices::makeDictationKeyPicker(QWidget *parent)
{
    return m_keyPicker ? m_keyPicker(parent) : nullptr;
}

// The menu works directly on the audio input manager by reference, so it must not be used after
// the manager is gone.
QWidget *LiveOnboardingServices::makeMicrophonePicker(QWidget *parent)
{
    if (!m_audioInputs)
        return nullptr;
    return new MicrophoneMenu(*m_audioInputs, parent);
}

bool LiveOnboardingServices::usesBluetoothMicrophone() const
{
    const AudioInputManager *audio = m_audioInputs.data();
    const auto selected = audio ? audio->selectedDeviceID() : std::nullopt;
    if (!selected)
        return false;
    for (const AudioInputDevice &device : audio->availableDevices()) {
        if (device.id == *selected)
            return device.transport.kind == AudioDeviceTransport::Kind::Bluetooth
                || device.transport.kind == AudioDeviceTransport::Kind::BluetoothLE;
    }
    // The selected device is not in the list, for instance because it was unplugged: its transport
    // is unknown, so it does not count as Bluetooth.
    return false;
}

std::optional<OnboardingSystemAudio> LiveOnboardingServices::systemAudio() const
{
    const auto state = m_meetings ? m_meetings->systemAudio() : std::nullopt;
    if (!state)
        return std::nullopt;
    using S = MeetingFeatureService::SystemAudioState;
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a state is added. The return after the switch covers values outside the enumeration.
    switch (*state) {
    case S::confirmed: return OnboardingSystemAudio::Confirmed;
    case S::needed: return OnboardingSystemAudio::Needed;
    case S::checking: return OnboardingSystemAudio::Checking;
    case S::notConfirmed: return OnboardingSystemAudio::NotConfirmed;
    case S::unavailable: return OnboardingSystemAudio::Unavailable;
    }
    return std::nullopt;
}

void LiveOnboardingServices::checkSystemAudio()
{
    if (m_meetings)
        m_meetings->checkSystemAudio();
}

bool LiveOnboardingServices::showsScreenRecordingCard() const
{
    // "Allowed" only where it is so for every application; it only serves AI enhancement, so
    // not while the AI service is out of reach.
    const EnhancementService *enhancement = m_enhancement.data();
    // A missing availability object does not hide the card; only one that reports itself
    // unavailable does.
    const AiAvailability *availability = enhancement ? enhancement->availability() : nullptr;
    return enhancement && enhancement->isEnabled() && !(availability && availability->isUnavailable())
        && windowPicturesReachEveryApp(QGuiApplication::platformName(), m_waylandSession);
}

// "xcb" in an X11 session gives true; "xcb" in a Wayland session, which is XWayland, gives false,
// and so does any other platform name. Being static and fed by its arguments, it can be checked
// without a display.
bool LiveOnboardingServices::windowPicturesReachEveryApp(const QString &platformName, bool waylandSession)
{
    return platformName == QLatin1String("xcb") && !waylandSession;
}

void LiveOnboardingServices::openAccessibilitySettings()
{
    InputPermissions::openAccessibilitySettings();
}

bool LiveOnboardingServices::openMicrophoneSettings()
{
    return InputPermissions::openMicrophoneSettings();
}

QList<OnboardingModel> LiveOnboardingServices::speechModels() const
{
    QList<OnboardingModel> models;
    if (!m_models)
        return models;
    const std::optional<LocalModelItem> selected = m_models->selectedModel();
    // With no model selected the name stays empty, so no named model is marked as selected.
    const QString selectedName = selected ? selected->name : QString();
    for (const LocalModelItem &item : m_models->availableModels()) {
        OnboardingModel m;
        m.name = item.name;
        m.displayName = item.displayName;
        m.sizeText = item.sizeDescription;
        m.downloaded = item.isDownloaded();
        m.selected = item.name == selectedName;
        // Imported models leave the loop early: they get no guidance, phase, offline flag or
        // failure, and those fields keep their defaults.
        if (item.source.kind != LocalModelItem::SourceKind::BuiltIn) {
            // A file the user brought: on disk, nothing to download; while it is copied in, its
            // progress.
            m.builtIn = false;
            if (const auto state = m_models->downloadState(item.name)) {
                m.progress = std::isnan(state->progress) ? 0.0 : state->progress;
                m.copying = state->copying; // told as an import, not as a download
            }
            models.append(m);
            continue;
        }
        if (item.guidance) {
            m.useCase = item.guidance->primaryUseCase;
            m.recommended = item.guidance->recommendationTier == WhisperModelRecommendationTier::Recommended;
            m.tier = item.guidance->recommendationTier;
        }
        if (const auto state = m_models->downloadState(item.name)) {
            // Progress may be NaN when it cannot be computed. It is shown as 0.0, since NaN would
            // pass through every later comparison and calculation.
            m.progress = std::isnan(state->progress) ? 0.0 : state->progress;
            // Resuming and reconnecting are told apart; any other phase is shown as plain
            // downloading.
            m.phase = state->phase == ModelDownloadState::Phase::Resuming       ? OnboardingModel::Phase::resuming
                      : state->phase == ModelDownloadState::Phase::Reconnecting ? OnboardingModel::Phase::reconnecting
                                                                                : OnboardingModel::Phase::downloading;
            m.offline = state->offline;
            m.copying = state->copying;
        }
        // Looked up apart from the download state, so a model with no download under way still
        // shows why its last one failed.
        const auto failure = m_models->downloadFailures().constFind(item.name);
        if (failure != m_models->downloadFailures().cend())
            m.failure = failure->userMessage();
        models.append(m);
    }
    return models;
}

// The name is resolved again against the store, and one it no longer lists is ignored. The
// returned task is dropped: the download runs on by itself and its progress reaches the steps
// through the store's signals.
void LiveOnboardingServices::downloadModel(const QString &name)
{
    if (!m_controller || !m_models)
        return;
    const auto item = m_models->availableModel(name);
    if (!item)
        return;
    // The store publishes progress and failures; the controller selects and prewarms the model.
    [[maybe_unused]] auto task = m_controller->downloadModel(dictation::toModelItem(*item), true);
}

void LiveOnboardingServices::cancelModelDownload(const QString &name)
{
    if (m_models)
        m_models->cancelDownload(name);
}

std::optional<OnboardingModelImport> LiveOnboardingServices::importModelFile(QWidget *parent)
{
    // One import at a time, counting both a file still waiting for downloads to end and one being
    // copied in. Every path here returns nullopt; the outcome arrives later through
    // modelFileImported().
    if (!m_models || m_pendingImport || m_importing)
        return std::nullopt;
    // A download that waits for a connection with nothing received yet gives way to the user's
    // own file: offline it is the only way on, and nothing of it is lost. One that transfers, or
    // holds bytes to resume from, does not.
    const auto &states = m_models->downloadStates();
    // With no downloads all_of is true and the import may go on. A Reconnecting download at 0.0
    // gives way, one at 0.3 does not. Writing !(progress > 0) instead of progress <= 0 lets a NaN
    // progress count as nothing received.
    const bool waiting = std::all_of(states.cbegin(), states.cend(), [](const ModelDownloadState &state) {
        return state.phase == ModelDownloadState::Phase::Reconnecting && !(state.progress > 0);
    });
    if (!waiting)
        return std::nullopt;
    // A chooser set through setModelFileChooser() goes before the desktop's dialog. No chooser at
    // all and a dialog closed without a file end the same way, with the downloads left as they
    // were.
    const auto &choose = m_chooseModelFile ? m_chooseModelFile : m_desktopModelFile;
    const std::optional<QString> file = choose ? choose(parent) : std::nullopt;
    if (!file)
        return std::nullopt;
    // The states are read again because they may have changed while the dialog was open. If the
    // waiting downloads have ended meanwhile, there is nothing to cancel and the copy starts at
    // once.
    if (m_models->downloadStates().isEmpty()) {
        [[maybe_unused]] auto importing = importChosenFile(*file);
        return std::nullopt;
    }
    // The store takes no import while a download is under way: the waiting ones are cancelled
    // and the file comes in once they are gone (their wait ends on a later turn).
    m_pendingImport = *file;
    // m_pendingImport is set before this loop so that the file is found even if the states empty
    // during a cancel. keys() gives a separate list, so cancelling may remove entries without
    // upsetting the loop.
    for (const QString &name : m_models->downloadStates().keys())
        m_models->cancelDownload(name);
    return std::nullopt;
}

void LiveOnboardingServices::importWhenDownloadsAreGone()
{
    if (!m_pendingImport || !m_models || !m_models->downloadStates().isEmpty())
        return;
    // The file is taken out before the import starts. Otherwise another change of the download
    // states could find it still pending and import it a second time.
    const QString file = *std::exchange(m_pendingImport, std::nullopt);
    [[maybe_unused]] auto importing = importChosenFile(file);
}

QCoro::Task<void> LiveOnboardingServices::importChosenFile(QString file)
{
    // This object may be destroyed while the copy is under way. The weak pointer is checked right
    // after the wait, before any member is touched.
    QPointer<LiveOnboardingServices> self(this);
    m_importing = true;
    const auto imported = co_await m_models->importModel(std::move(file));
    if (!self)
        co_return;
    // Cleared before any result is reported, so a slot of modelFileImported() can begin another
    // import straight away.
    m_importing = false;
    // A cancelled import carries an empty message and a real failure the store's text, so the step
    // can stay quiet about the user's own cancel.
    if (!imported) {
        Q_EMIT modelFileImported(OnboardingModelImport{std::nullopt, imported.error().kind == LocalModelStoreError::Kind::DownloadCancelled
                                                                         ? QString()
                                                                         : imported.error().userMessage()});
        co_return;
    }
    // Brought in during onboarding, it is the model to dictate and practise with.
    if (const auto selected = m_models->select(*imported); !selected) {
        Q_EMIT modelFileImported(OnboardingModelImport{std::nullopt, selected.error().userMessage()});
        co_return;
    }
    refreshReadyStatus();
    Q_EMIT modelFileImported(OnboardingModelImport{imported->name, {}});
}

QString LiveOnboardingServices::dictationKeyName() const
{
    // HotkeyOption::None has no name to show, so it gives an empty string just as a missing
    // manager does.
    if (!m_hotkeys || m_hotkeys->selectedHotkey() == HotkeyOption::None)
        return {};
    return hotkeyOptionDisplayName(m_hotkeys->selectedHotkey());
}

DictationKeyTestModel *LiveOnboardingServices::keyTest() const
{
    return m_hotkeys ? &m_hotkeys->keyTest() : nullptr;
}

QSet<QString> LiveOnboardingServices::selectedLanguages() const
{
    return m_enhancement ? m_enhancement->selectedLanguages() : QSet<QString>();
}

void LiveOnboardingServices::setSelectedLanguages(const QSet<QString> &codes)
{
    if (m_enhancement)
        m_enhancement->setSelectedLanguages(codes);
}

std::optional<QString> LiveOnboardingServices::keyLabel() const
{
    return m_hotkeys ? m_hotkeys->selectedHotkeyShortLabel() : std::nullopt;
}

OnboardingDictation LiveOnboardingServices::dictation() const
{
    OnboardingDictation state;
    if (!m_controller)
        return state;
    const DictationPhase phase = m_controller->phase();
    state.recording = phase == DictationPhase::Recording;
    state.processing = m_controller->isProcessing();
    // The blocker is asked for only when idle. While recording, the same button stops, so a reason
    // against starting would be misleading there.
    if (phase == DictationPhase::Idle) {
        if (const auto blocker = m_controller->recordingStartReadiness().blocker)
            state.startBlocker = blocker->message();
    }
    return state;
}

// Returns at once with the task dropped; the steps learn of the new state through phaseChanged,
// which arrives as dictationChanged().
void LiveOnboardingServices::toggleDictation()
{
    (void)toggleRecording(m_controller);
}

} // namespace qh

#include "moc_LiveOnboardingServices.cpp"
