/*
 * Connects the Home page's three source interfaces to the running services. Signals from the
 * services become a bare changed(), and the listener then reads the state afresh through
 * alertInput, pending or nextMeeting; requests from the page go the other way, straight to the
 * service. The paste check is the exception: it is kept in m_canPaste and read again on activation
 * and in requestPasting. Each service may be null, which reads as nothing to report and turns
 * requests into no-ops.
 */
#include "ui/main/home/HomeServiceSources.h"

#include "shell/ShellServices.h"
#include "audio/AudioInputManager.h"
#include "input/InputPermissions.h"
#include "shell/PreferencesHealth.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "input/HotkeyManager.h"
#include "speech/models/LocalModelStore.h"

#include <QApplication>

namespace qh {

// microphones is used only for its signals and is not kept, since alertInput does not read it. The
// connections name this object as receiver, so Qt drops them when it is destroyed.
ServiceHomeStatus::ServiceHomeStatus(LocalTranscriptionController *controller, LocalModelStore *models,
                                     HotkeyManager *hotkeys, PreferencesHealth *preferences, AudioInputManager *microphones,
                                     QObject *parent)
    : HomeStatusSource(parent)
    , m_controller(controller)
    , m_models(models)
    , m_hotkeys(hotkeys)
    , m_preferences(preferences)
    , m_canPaste(InputPermissions::currentSnapshot().postEventTrusted)
{
    // One handler serves all the signals; Qt lets it ignore their arguments, as listeners read the
    // whole input again anyway.
    const auto changedNow = [this] { Q_EMIT changed(); };
    if (controller) {
        connect(controller, &LocalTranscriptionController::phaseChanged, this, changedNow);
        connect(controller, &LocalTranscriptionController::statusMessageChanged, this, changedNow);
        connect(controller, &LocalTranscriptionController::insertionWorkInProgressChanged, this, changedNow);
    }
    if (models) {
        connect(models, &LocalModelStore::downloadStatesChanged, this, changedNow);
        connect(models, &LocalModelStore::availableModelsChanged, this, changedNow);
        // Picking a model (settings, tray) changes only the selection, and with it the start
        // blocker behind "Choose a speech model…" and "Your speech model was removed…".
        connect(models, &LocalModelStore::selectedModelChanged, this, changedNow);
    }
    if (hotkeys) {
        connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, this, changedNow);
        connect(hotkeys, &HotkeyManager::mouseButtonChanged, this, changedNow);
        connect(hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, changedNow);
    }
    if (preferences)
        connect(preferences, &PreferencesHealth::canSaveChanged, this, changedNow);
    // "Connect a microphone…" comes and goes with the microphones, not only with a dictation.
    if (microphones) {
        connect(microphones, &AudioInputManager::availableDevicesChanged, this, changedNow);
        connect(microphones, &AudioInputManager::selectedDeviceIDChanged, this, changedNow);
    }
    // The paste check is read again whenever the application becomes active.
    if (qApp)
        qApp->installEventFilter(this);
}

// A filter on the application object sees the events of other objects too, so watched is compared
// as well as the type. The result comes from the base class, which lets the event go on to its
// receiver.
bool ServiceHomeStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationActivate) {
        const bool now = InputPermissions::currentSnapshot().postEventTrusted;
        // Switching windows is frequent, so changed() goes out only when the answer differs. The
        // new value is stored first because a listener may call alertInput at once.
        if (now != m_canPaste) {
            m_canPaste = now;
            Q_EMIT changed();
        }
    }
    return HomeStatusSource::eventFilter(watched, event);
}

// Shared by alertInput and dictationKeyLabel so that both judge the same key. Without a hotkey
// manager the input keeps its defaults.
void ServiceHomeStatus::readKeys(HomeAlertPresentation::Input &input) const
{
    if (!m_hotkeys)
        return;
    input.hotkey = m_hotkeys->selectedHotkey();
    // Only a custom shortcut needs its label passed along; for the other options the hotkey value
    // itself is enough.
    if (input.hotkey == HotkeyOption::Custom)
        input.customShortcutLabel = m_hotkeys->selectedHotkeyShortLabel();
    input.fnMonitoringStatus = m_hotkeys->fnMonitoringStatus();
    // On X11 the Fn listener reports an unavailable tap when no key sends XF86Fn.
    input.fnKeyWorks = !input.fnMonitoringStatus.isFailed(FnHotkeyFailureReason::EventTapUnavailable);
    input.hasMouseButton = m_hotkeys->mouseButton().has_value();
}

// Built from scratch on each call, so nothing lingers from an earlier state. Only canPaste comes
// from a stored value.
HomeAlertPresentation::Input ServiceHomeStatus::alertInput() const
{
    HomeAlertPresentation::Input input;
    if (m_controller)
        input.startBlocker = m_controller->recordingStartReadiness().blocker;
    if (m_models) {
        // The first running download in catalogue order stands for them all.
        for (const auto &model : m_models->availableModels()) {
            // Empty for a model that is not downloading. If the second and fourth models run at
            // 0.3 and 0.8, the input carries 0.3 and the loop stops.
            if (const auto state = m_models->downloadState(model.name)) {
                input.modelDownloadProgress = state->progress;
                input.modelCopying = state->copying;
                break;
            }
        }
    }
    input.canPaste = m_canPaste;
    readKeys(input);
    // Missing preferences count as able to save, so a page without them raises no save alert.
    input.preferencesCanSave = !m_preferences || m_preferences->canSave();
    if (m_preferences) {
        input.preferencesFile = m_preferences->settingsFile();
        input.preferencesSetAside = m_preferences->setAsideFile();
    }
    return input;
}

void ServiceHomeStatus::cancelDownloads()
{
    if (!m_models)
        return;
    // The names are gathered before anything is cancelled, because a cancel may change the models
    // and states the first loop is reading.
    QStringList running;
    for (const auto &model : m_models->availableModels())
        if (m_models->downloadState(model.name))
            running << model.name;
    for (const QString &name : running)
        m_models->cancelDownload(name);
}

bool ServiceHomeStatus::requestPasting()
{
    // The X server's XTest is there or not; no desktop panel grants it, so none is opened.
    m_canPaste = InputPermissions::currentSnapshot().postEventTrusted;
    // Sent even when the answer is the same, unlike on activation, so that a press of the button
    // always makes listeners read again.
    Q_EMIT changed();
    return m_canPaste;
}

void ServiceHomeStatus::requestInputPermissions()
{
    if (m_hotkeys)
        m_hotkeys->requestInputPermissions();
}

void ServiceHomeStatus::retryFn()
{
    if (m_hotkeys)
        m_hotkeys->ensureFnMonitoring();
}

// Only the key fields of the input are filled; the rest stay at their defaults.
std::optional<QString> ServiceHomeStatus::dictationKeyLabel() const
{
    if (!m_hotkeys)
        return std::nullopt;
    // The key the alert above judges, read the same way.
    HomeAlertPresentation::Input input;
    readKeys(input);
    return HomeAlertPresentation::dictationKeyLabel(input);
}

// The centre's signal is wired directly to changed(), with no handler in between. Without a centre
// the list stays empty and the signal never comes.
RecoveryCenterRecordings::RecoveryCenterRecordings(DictationRecoveryCenter *center, QObject *parent)
    : HomeKeptRecordings(parent)
    , m_center(center)
{
    if (center)
        connect(center, &DictationRecoveryCenter::pendingChanged, this, &HomeKeptRecordings::changed);
}

QList<KeptRecording> RecoveryCenterRecordings::pending() const
{
    QList<KeptRecording> out;
    if (!m_center)
        return out;
    // Only the Failed state sets failed; any other state shows as queued or being transcribed
    // again.
    for (const PendingRecording &p : m_center->pending())
        out.append({p.id, p.capturedAt, p.state == PendingRecording::State::Failed});
    return out;
}

void RecoveryCenterRecordings::retry(const QUuid &id)
{
    if (m_center)
        m_center->retry(id);
}

void RecoveryCenterRecordings::discard(const QUuid &id)
{
    if (m_center)
        m_center->discard(id);
}

CalendarHomeMeetings::CalendarHomeMeetings(NextMeetingSource *source, MeetingCoordinatorService *coordinator, QObject *parent)
    : HomeMeetingSource(parent), m_source(source), m_coordinator(coordinator)
{
    if (source)
        connect(source, &NextMeetingSource::eventChanged, this, &HomeMeetingSource::changed);
}

std::optional<HomeMeeting> CalendarHomeMeetings::nextMeeting() const
{
    // No source and a source without an event look the same to the page: no meeting.
    const std::optional<ShellMeetingEvent> event = m_source ? m_source->event() : std::nullopt;
    if (!event)
        return std::nullopt;
    HomeMeeting meeting{event->title, event->start, std::nullopt};
    // An empty link stays nullopt, so a caller can test for presence alone and never gets an empty
    // URL to join.
    if (!event->link.isEmpty())
        meeting.link = event->link;
    return meeting;
}

void CalendarHomeMeetings::join(const QUrl &link)
{
    // Without a coordinator the request is dropped silently.
    if (m_coordinator)
        m_coordinator->join(link);
}

} // namespace qh

#include "moc_HomeServiceSources.cpp"
