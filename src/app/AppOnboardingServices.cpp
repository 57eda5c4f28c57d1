/*
 * Answers the onboarding screens' questions and carries out their actions by passing both on to
 * the application's services. Most answers are read from the services at the moment of the call;
 * the accessibility and paste permissions are kept as two flags, taken from the last snapshot at
 * construction and renewed by refreshInputPermissions(). The constructor turns the services'
 * change signals into a few coarse ones without a payload, so a listener reacts by calling
 * readiness() or another getter again. Nearly every service may be absent, and each method then
 * has a quiet fallback. The anonymous MicrophoneMenu is the one widget built here, and it follows
 * the audio input manager by itself.
 */
#include "app/AppOnboardingServices.h"

#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "input/InputPermissions.h"
#include "shell/LaunchAtLogin.h"
#include "speech/models/ModelCatalogue.h"
#include "audio/AudioInputManager.h"
#include "audio/AudioRecorder.h"
#include "audio/MicrophoneLevelMonitor.h"
#include "ui/design/Dropdown.h"
#include "audio/RecordingController.h"
#include "input/HotkeyManager.h"
#include "platform/dbus/AccessibilityBus.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "speech/models/LocalModelStore.h"
#include "ui/main/settings/SpeechModelPane.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

// The services object is asked again in later calls, so it must stay alive as long as this one.
// The hotkey manager is reached through its wiring and stays null when there is no wiring; the
// level monitor gets its own recorder and is deleted with this object as its parent.
AppOnboardingServices::AppOnboardingServices(AppServices &services, QObject *parent)
    : OnboardingServices(parent)
    , m_services(services)
    , m_hotkeys(services.hotkeys() ? services.hotkeys()->manager() : nullptr)
    , m_monitor(new MicrophoneLevelMonitor(services.makeAudioRecorder(), this))
{
    // Controller and model store are fetched once here, so they must exist before this object is
    // built. The recording controller and the audio input manager are looked up anew in each call,
    // but their signals are connected only now.
    m_controller = services.dictationController();
    m_models = services.localModelStore();
    if (m_models) {
        // Three different store signals end in the same readinessChanged: the listener isn't told
        // what changed and reads the whole state again.
        connect(m_models, &LocalModelStore::availableModelsChanged, this, &OnboardingServices::readinessChanged);
        connect(m_models, &LocalModelStore::downloadStatesChanged, this, &OnboardingServices::readinessChanged);
        connect(m_models, &LocalModelStore::downloadFailuresChanged, this, &OnboardingServices::readinessChanged);
    }
    if (m_hotkeys) {
        connect(m_hotkeys, &HotkeyManager::selectedHotkeyChanged, this, &OnboardingServices::readinessChanged);
        connect(m_hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, &OnboardingServices::readinessChanged);
    }
    if (services.meetings())
        connect(services.meetings(), &MeetingFeatureService::systemAudioChanged, this, &OnboardingServices::systemAudioChanged);
    if (services.audioInputManager()) {
        // A new device changes two answers: microphoneReady in readiness(), and what is shown
        // about the microphone itself, such as usesBluetoothMicrophone().
        connect(services.audioInputManager(), &AudioInputManager::selectedDeviceIDChanged, this, [this] {
            Q_EMIT readinessChanged();
            Q_EMIT microphoneChanged();
        });
    }
    if (services.recordingController()) {
        connect(services.recordingController(), &RecordingController::microphonePermissionStatusChanged, this, [this] {
            Q_EMIT readinessChanged();
            Q_EMIT microphoneChanged();
        });
    }
    // Takes the snapshot that is already there instead of probing during construction. With none
    // taken yet the flags keep their initial values until refreshInputPermissions() runs.
    if (const auto snapshot = InputPermissions::lastSnapshot()) {
        m_accessibility = snapshot->accessibilityTrusted;
        m_postEvents = snapshot->postEventTrusted;
    }
}

OnboardingReadiness AppOnboardingServices::readiness() const
{
    OnboardingReadiness r;
    if (m_models) {
        // One downloaded model is enough, whether built in or imported.
        for (const auto &model : m_models->availableModels())
            r.hasSpeechModel = r.hasSpeechModel || model.isDownloaded();
        // An entry in any phase counts, so a download that is resuming or reconnecting still reads
        // as downloading.
        r.isDownloadingModel = !m_models->downloadStates().isEmpty();
    }
    // Without a recording controller the permission counts as missing here, while
    // startMicrophoneTest() takes it as granted.
    const bool microphone = m_services.recordingController()
        && m_services.recordingController()->microphonePermissionStatus() == MicrophonePermission::Authorized;
    r.permissionsGranted = microphone && m_accessibility && m_postEvents;
    // Only the Fn key depends on monitoring. Fn with a status other than Active gives false; any
    // other choice gives true, even None, and so does a missing hotkey manager.
    r.dictationKeyReady = !m_hotkeys || m_hotkeys->selectedHotkey() != HotkeyOption::Fn
        || m_hotkeys->fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::Active);
    const auto device = m_services.audioInputManager() ? m_services.audioInputManager()->selectedDeviceID() : std::nullopt;
    // Device 0 stands for no device, so a selected id of 0 isn't ready even with the permission
    // granted.
    r.microphoneReady = microphone && device && *device != 0;
    return r;
}

void AppOnboardingServices::refreshInputPermissions()
{
    const auto snapshot = InputPermissions::currentSnapshot();
    // Unchanged permissions end here without a signal, so repeated calls don't make the listeners
    // read everything again.
    if (snapshot.accessibilityTrusted == m_accessibility && snapshot.postEventTrusted == m_postEvents)
        return;
    // Both flags are stored before the signal, because a directly connected slot that calls
    // readiness() must already see the new values.
    m_accessibility = snapshot.accessibilityTrusted;
    m_postEvents = snapshot.postEventTrusted;
    Q_EMIT readinessChanged();
}

void AppOnboardingServices::refreshReadyStatus()
{
    if (m_controller) {
        m_controller->refreshReadyStatus();
        m_controller->prewarmSelectedModel();
    }
}

void AppOnboardingServices::startMicrophoneTest()
{
    const auto device = m_services.audioInputManager() ? m_services.audioInputManager()->selectedDeviceID() : std::nullopt;
    // With no recording controller to ask, the test goes ahead as authorized; with no selected
    // device it starts on device 0. The monitor is left to deal with both.
    const MicrophonePermission permission = m_services.recordingController()
        ? m_services.recordingController()->microphonePermissionStatus()
        : MicrophonePermission::Authorized;
    m_monitor->start(device.value_or(0), permission);
}

void AppOnboardingServices::stopMicrophoneTest()
{
    if (m_monitor)
        m_monitor->stop();
}

void AppOnboardingServices::startKeyTest()
{
    if (m_hotkeys)
        m_hotkeys->beginKeyTest();
}

void AppOnboardingServices::endKeyTest()
{
    // Ending is passed on only while a test is active, so a page may call this when it closes
    // without knowing whether a test was begun or has already ended.
    if (m_hotkeys && m_hotkeys->isKeyTestActive())
        m_hotkeys->endKeyTest();
}

dictation::PracticeReceiver *AppOnboardingServices::practiceReceiver() const
{
    if (m_controller)
        return m_controller->practiceReceiver();
    return nullptr;
}

void AppOnboardingServices::setPracticeReceiver(PracticeSession *session)
{
    if (!m_controller)
        return;
    // A null session means that practice is over and clears the receiver instead of setting a null
    // one.
    if (session)
        m_controller->setPracticeReceiver(session);
    else
        m_controller->clearPracticeReceiver();
}

void AppOnboardingServices::setWidgetShowsPractice(bool practice)
{
    if (m_services.floatingWidget())
        m_services.floatingWidget()->setOnboardingPresence(practice ? widget::WidgetOnboardingPresence::practice
                                                                  : widget::WidgetOnboardingPresence::hidden);
}

void AppOnboardingServices::seedDictionary()
{
    if (auto *dictionary = m_services.dictionaryStore())
        dictionary->seedInitialEntriesIfNeeded();
}

void AppOnboardingServices::setLaunchAtLogin(bool enabled)
{
    // Registers the path that runningExecutable() reports, the same one a restart of the
    // application uses.
    LaunchAtLogin(LaunchAtLogin::runningExecutable()).setEnabled(enabled);
}

OnboardingPermissionStates AppOnboardingServices::permissionStates() const
{
    OnboardingPermissionStates states;
    states.microphone = m_services.recordingController()
        && m_services.recordingController()->microphonePermissionStatus() == MicrophonePermission::Authorized;
    states.accessibility = m_accessibility;
    states.pasting = m_postEvents;
    // The reason is filled in only while pasting isn't granted; otherwise it stays empty.
    if (!m_postEvents && m_hotkeys)
        states.pastingReason = m_hotkeys->hotkeysUnavailableReason();
    return states;
}

// The result only tells whether the switch could be set. The stored accessibility flag doesn't
// change here: refreshInputPermissions() has to run before readiness() and permissionStates() show
// it.
bool AppOnboardingServices::allowAccessibility()
{
    // Toolkits expose themselves once the session's switch is on; the snapshot re-reads it.
    return platform::setAccessibilityEnabled(true);
}

QWidget *AppOnboardingServices::makeDictationKeyPicker(QWidget *parent)
{
    // The picker comes from a factory, and without one the caller gets null and has to do without
    // the widget.
    return m_keyPicker ? m_keyPicker(parent) : nullptr;
}

namespace {

// The microphone menu: the system default (with its device's name), then the main and the other
// devices in one list; built anew when the devices or the choice change.
class MicrophoneMenu final : public QWidget {
public:
    MicrophoneMenu(AudioInputManager &audio, QWidget *parent)
        : QWidget(parent)
        , m_audio(audio)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The four signals share one signature, which lets them be connected in a loop. One user
        // action may raise several of them and so rebuild the menu more than once, which costs
        // time but does no harm.
        for (auto signal : {&AudioInputManager::availableDevicesChanged, &AudioInputManager::selectedDeviceIDChanged,
                            &AudioInputManager::selectionModeChanged, &AudioInputManager::systemDefaultDeviceChanged})
            connect(&audio, signal, this, &MicrophoneMenu::rebuild);
        rebuild();
    }

private:
    void rebuild()
    {
        // Replacing the control would take an open list away from under the user. It keeps its
        // entries until a signal arrives while it is closed.
        if (m_select && m_select->isOpen())
            return;
        const MicrophoneChoice choice = m_audio.currentChoice();
        const auto fallback = m_audio.systemDefaultDevice();
        QList<QHMenuSelect::Option> options;
        // -1 stands for the system default: device identifiers are unsigned.
        options.append({qint64(-1), AudioInputManager::systemDefaultTitle(fallback ? std::optional(fallback->name) : std::nullopt), {}});
        // The chosen device's id takes part in dividing the list. Main devices are shown with
        // their menu title, the others with their plain name.
        const auto [main, other] = AudioInputManager::menuSections(m_audio.availableDevices(), choice.deviceID);
        for (const AudioInputDevice &device : main)
            options.append({qint64(device.id), device.menuTitle(), {}});
        for (const AudioInputDevice &device : other)
            options.append({qint64(device.id), device.name, {}});
        auto *select = new QHMenuSelect(QCoreApplication::translate("Onboarding", "Microphone"), options);
        select->setObjectName(QStringLiteral("microphoneSelect"));
        // No chosen device maps to -1, the entry of the system default. The widening to 64 bits
        // keeps the two apart: the highest 32-bit id, 4294967295, stays positive.
        select->setSelection(choice.deviceID ? qint64(*choice.deviceID) : qint64(-1));
        // Connected after setSelection(), so that filling in the current choice can't come back as
        // a choice made by the user.
        connect(select, &QHMenuSelect::selectionChosen, this, [this](const QVariant &value) {
            const qint64 id = value.toLongLong();
            if (id < 0)
                m_audio.useSystemDefault();
            else
                m_audio.selectDevice(uint32_t(id));
        });
        if (m_select) {
            m_layout->replaceWidget(m_select, select);
            // A choice in the old control may change the device, whose signal leads straight back
            // here while that control is still emitting. Deleting it at once would destroy the
            // sender in the middle of its own signal, so it goes on a later turn of the event
            // loop.
            m_select->deleteLater();
        } else {
            m_layout->addWidget(select);
        }
        m_select = select;
    }

    AudioInputManager &m_audio;
    QVBoxLayout *m_layout;
    QPointer<QHMenuSelect> m_select;
};

} // namespace

QWidget *AppOnboardingServices::makeMicrophonePicker(QWidget *parent)
{
    if (!m_services.audioInputManager())
        return nullptr;
    return new MicrophoneMenu(*m_services.audioInputManager(), parent);
}

bool AppOnboardingServices::usesBluetoothMicrophone() const
{
    const AudioInputManager *audio = m_services.audioInputManager();
    const auto selected = audio ? audio->selectedDeviceID() : std::nullopt;
    if (!selected)
        return false;
    // The selected id is looked up among the devices present now; a selected device that isn't in
    // the list gives false.
    for (const AudioInputDevice &device : audio->availableDevices()) {
        if (device.id == *selected)
            return device.transport.kind == AudioDeviceTransport::Kind::Bluetooth
                || device.transport.kind == AudioDeviceTransport::Kind::BluetoothLE;
    }
    return false;
}

std::optional<OnboardingSystemAudio> AppOnboardingServices::systemAudio() const
{
    // Without a meeting service, or without a state from it, the result is empty, which differs
    // from Unavailable, a state the service reports.
    const auto state = m_services.meetings() ? m_services.meetings()->systemAudio() : std::nullopt;
    if (!state)
        return std::nullopt;
    using S = MeetingFeatureService::SystemAudioState;
    switch (*state) {
    case S::confirmed: return OnboardingSystemAudio::Confirmed;
    case S::needed: return OnboardingSystemAudio::Needed;
    case S::checking: return OnboardingSystemAudio::Checking;
    case S::notConfirmed: return OnboardingSystemAudio::NotConfirmed;
    case S::unavailable: return OnboardingSystemAudio::Unavailable;
    }
    return std::nullopt;
}

void AppOnboardingServices::checkSystemAudio()
{
    if (m_services.meetings())
        m_services.meetings()->checkSystemAudio();
}

bool AppOnboardingServices::showsScreenRecordingCard() const
{
    // Window capture works on an X11 display (XWayland included) and nowhere else; it only
    // serves AI enhancement, so not while the AI service is out of reach.
    const EnhancementService *enhancement = m_services.enhancementService();
    const AiAvailability *availability = enhancement ? enhancement->availability() : nullptr;
    // A missing availability object doesn't hide the card; only one that reports the service as
    // unavailable does. Enhancement itself must exist and be switched on.
    return enhancement && enhancement->isEnabled() && !(availability && availability->isUnavailable())
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

void AppOnboardingServices::openAccessibilitySettings()
{
    InputPermissions::openAccessibilitySettings();
}

QList<OnboardingModel> AppOnboardingServices::speechModels() const
{
    QList<OnboardingModel> models;
    if (!m_models)
        return models;
    // Imported models are collected apart, so the sorting by tier doesn't touch them and they end
    // up after all built-in ones.
    QList<OnboardingModel> imported;
    for (const SpeechModelItem &item : m_models->availableModels()) {
        if (item.source != SpeechModelItem::Source::BuiltIn) {
            // A file the user brought: on disk, nothing to download.
            OnboardingModel m;
            m.name = item.name;
            m.displayName = item.displayName;
            m.sizeText = item.sizeDescription;
            m.downloaded = item.isDownloaded();
            imported.append(m);
            continue;
        }
        OnboardingModel m;
        m.name = item.name;
        m.displayName = item.displayName;
        m.sizeText = item.sizeDescription;
        m.downloaded = item.isDownloaded();
        // The guidance is looked up by name; a built-in model without a definition keeps the
        // default use case and recommendation.
        if (const auto definition = WhisperModelDefinition::builtInDefinition(item.name)) {
            m.useCase = definition->guidance.primaryUseCase;
            m.recommended = definition->guidance.recommendationTier == WhisperModelRecommendationTier::Recommended;
        }
        if (const auto state = m_models->downloadState(item.name)) {
            // Progress can be NaN, which would spoil a progress bar's arithmetic, so it is shown
            // as 0.
            m.progress = std::isnan(state->progress) ? 0.0 : state->progress;
            // Phases other than Resuming and Reconnecting are all shown as plain downloading.
            m.phase = state->phase == ModelDownloadState::Phase::Resuming       ? OnboardingModel::Phase::resuming
                      : state->phase == ModelDownloadState::Phase::Reconnecting ? OnboardingModel::Phase::reconnecting
                                                                                : OnboardingModel::Phase::downloading;
        }
        // The failure is read independently of the download state, so a model may carry a message
        // with no download running.
        const auto failure = m_models->downloadFailures().constFind(item.name);
        if (failure != m_models->downloadFailures().cend())
            m.failure = failure->userMessage();
        models.append(m);
    }
    // The guided models first, by their tier; the store's order otherwise.
    std::stable_sort(models.begin(), models.end(), [](const OnboardingModel &a, const OnboardingModel &b) {
        // A lower tier value sorts first, and 100 puts models without a definition last. With
        // tiers 100, 1, 0, 1 the order becomes 0, 1, 1, 100, and the two equal ones keep the order
        // the store gave them.
        const auto tier = [](const OnboardingModel &m) {
            const auto d = WhisperModelDefinition::builtInDefinition(m.name);
            return d ? int(d->guidance.recommendationTier) : 100;
        };
        return tier(a) < tier(b);
    });
    return models + imported;
}

void AppOnboardingServices::downloadModel(const QString &name)
{
    if (!m_controller || !m_models)
        return;
    // The name is resolved again at the time of the call; one the store doesn't know is ignored.
    const auto item = m_models->availableModel(name);
    if (!item)
        return;
    // The store publishes progress and failures; the controller selects and prewarms the model.
    [[maybe_unused]] auto task = m_controller->downloadModel(dictation::toModelItem(*item), true);
}

void AppOnboardingServices::cancelModelDownload(const QString &name)
{
    if (m_models)
        m_models->cancelDownload(name);
}

std::optional<OnboardingModelImport> AppOnboardingServices::importModelFile(QWidget *parent)
{
    // An empty result means that nothing was tried: no store, a download in progress, or no file
    // chosen. A result without a name carries the error text, and one with a name is a success.
    if (!m_models || !m_models->downloadStates().isEmpty())
        return std::nullopt;
    // A chooser that was set takes the place of the real file dialog.
    const std::optional<QString> file = m_chooseModelFile ? m_chooseModelFile(parent)
                                                          : SpeechModelPanels::live(parent).chooseModelFile();
    if (!file)
        return std::nullopt;
    // Import and selection fail separately. When only the selection fails, the import has already
    // been done, yet the caller gets the error and no name.
    const auto imported = m_models->importModel(*file);
    if (!imported)
        return OnboardingModelImport{std::nullopt, imported.error().userMessage()};
    // Brought in during onboarding, it is the model to dictate and practise with.
    if (const auto selected = m_models->select(*imported); !selected)
        return OnboardingModelImport{std::nullopt, selected.error().userMessage()};
    // Runs only after the selection, because it prewarms whichever model is selected at that
    // moment.
    refreshReadyStatus();
    return OnboardingModelImport{imported->name, {}};
}

QString AppOnboardingServices::dictationKeyName() const
{
    // An empty name covers both a missing hotkey manager and a key set to None.
    if (!m_hotkeys || m_hotkeys->selectedHotkey() == HotkeyOption::None)
        return {};
    return hotkeyOptionDisplayName(m_hotkeys->selectedHotkey());
}

DictationKeyTestModel *AppOnboardingServices::keyTest() const
{
    // Points into the hotkey manager, so it is valid only as long as the manager lives and isn't
    // the caller's to delete.
    return m_hotkeys ? &m_hotkeys->keyTest() : nullptr;
}

QSet<QString> AppOnboardingServices::selectedLanguages() const
{
    return m_services.enhancementService() ? m_services.enhancementService()->selectedLanguages() : QSet<QString>();
}

void AppOnboardingServices::setSelectedLanguages(const QSet<QString> &codes)
{
    // Without an enhancement service the choice is dropped, and selectedLanguages() goes on
    // returning an empty set.
    if (m_services.enhancementService())
        m_services.enhancementService()->setSelectedLanguages(codes);
}

std::optional<QString> AppOnboardingServices::keyLabel() const
{
    return m_hotkeys ? m_hotkeys->selectedHotkeyShortLabel() : std::nullopt;
}

} // namespace qh

#include "moc_AppOnboardingServices.cpp"
