#include "audio/AudioInputManager.h"

#include "audio/AudioLogging.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QPointer>

namespace qh {

namespace {

std::optional<AudioInputDevice> resolveDefault(const QList<AudioInputDevice> &devices, std::optional<uint32_t> defaultID)
{
    if (devices.isEmpty())
        return std::nullopt;
    if (defaultID) {
        for (const AudioInputDevice &device : devices) {
            if (device.id == *defaultID)
                return device;
        }
    }
    return devices.first();
}

} // namespace

AudioInputManager::AudioInputManager(AppDefaults &defaults, QString domainName,
                                     AudioInputHardwareSnapshotProviding &snapshotProvider,
                                     const MonitorFactory &monitorFactory, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_domainName(std::move(domainName))
    , m_provider(snapshotProvider)
{
    const AudioInputHardwareSnapshot snapshot = m_provider.snapshot();
    restorePersistedSelection(snapshot);
    if (monitorFactory) {
        // The handler runs on the monitor's thread: it only posts to the main thread, and does
        // nothing once the manager is gone.
        std::weak_ptr<bool> alive = m_alive;
        QPointer<AudioInputManager> self(this);
        m_monitor = monitorFactory([alive, self](AudioInputHardwareChangeReason reason) {
            if (alive.expired())
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, self, reason] {
                    if (!alive.expired() && self)
                        self->handleHardwareChange(reason);
                },
                Qt::QueuedConnection);
        });
    }
    reconcile(snapshot, QStringLiteral("initial-load"));
}

AudioInputManager::~AudioInputManager()
{
    m_alive.reset();
    m_monitor.reset();
}

QString AudioInputManager::selectionModeName(SelectionMode mode)
{
    return mode == SelectionMode::ExplicitDevice ? QStringLiteral("explicitDevice") : QStringLiteral("followSystemDefault");
}

MicrophoneChoice AudioInputManager::currentChoice() const
{
    if (m_selectionMode == SelectionMode::ExplicitDevice && m_selectedDeviceID)
        return MicrophoneChoice::device(*m_selectedDeviceID);
    return MicrophoneChoice::systemDefault();
}

void AudioInputManager::setSelectionMode(SelectionMode mode)
{
    if (m_selectionMode == mode)
        return;
    m_selectionMode = mode;
    Q_EMIT selectionModeChanged();
}

void AudioInputManager::restorePersistedSelection(const AudioInputHardwareSnapshot &snapshot)
{
    const std::optional<QString> mode = m_defaults.storedString(kSelectionModeKey, m_domainName);
    const std::optional<QString> uid = m_defaults.storedString(kSelectedDeviceUIDKey, m_domainName);
    m_preferredUID = uid;
    if (mode == QStringLiteral("explicitDevice")) {
        setSelectionMode(SelectionMode::ExplicitDevice);
        if (uid)
            return;
        qCCritical(lcAudio).noquote() << LogEvent("explicit_input_uid_missing").add("fallback", "followSystemDefault");
        setSelectionMode(SelectionMode::FollowSystemDefault);
        return;
    }
    if (mode == QStringLiteral("followSystemDefault")) {
        setSelectionMode(SelectionMode::FollowSystemDefault);
        m_preferredUID.reset();
        return;
    }
    if (uid)
        migrateLegacySelection(*uid, snapshot);
}

void AudioInputManager::migrateLegacySelection(const QString &uid, const AudioInputHardwareSnapshot &snapshot)
{
    const std::optional<uint32_t> defaultID = snapshot.defaultInputDeviceID;
    bool explicitChoice = false;
    if (auto it = snapshot.knownDeviceIDsByUID.constFind(uid); it != snapshot.knownDeviceIDsByUID.constEnd())
        explicitChoice = !defaultID || *it != *defaultID;
    else
        explicitChoice = defaultID.has_value();
    if (explicitChoice) {
        setSelectionMode(SelectionMode::ExplicitDevice);
        m_preferredUID = uid;
        qCInfo(lcAudio).noquote() << LogEvent("legacy_input_selection_migrated").add("mode", "explicitDevice");
    } else {
        setSelectionMode(SelectionMode::FollowSystemDefault);
        m_preferredUID.reset();
        qCInfo(lcAudio).noquote() << LogEvent("legacy_input_selection_migrated").add("mode", "followSystemDefault");
    }
    persistSelection();
}

void AudioInputManager::persistSelection()
{
    m_defaults.setValue(kSelectionModeKey, selectionModeName(m_selectionMode));
    if (m_selectionMode == SelectionMode::ExplicitDevice && m_preferredUID)
        m_defaults.setValue(kSelectedDeviceUIDKey, *m_preferredUID);
    else
        m_defaults.remove(kSelectedDeviceUIDKey);
}

void AudioInputManager::reconcile(const AudioInputHardwareSnapshot &read, const QString &label)
{
    // A stalled server that answered nothing has changed nothing either: its devices are the ones
    // it last told, not none (it tells what changed once it runs again).
    if (read.answered)
        m_lastAnswered = read;
    else
        qCWarning(lcAudio).noquote() << LogEvent("audio_input_unanswered").add("reason", label);
    const AudioInputHardwareSnapshot &snapshot = m_lastAnswered;
    const QList<AudioInputDevice> previousDevices = m_availableDevices;
    const std::optional<uint32_t> previousSelection = m_selectedDeviceID;

    std::optional<AudioInputDevice> resolved;
    if (m_selectionMode == SelectionMode::ExplicitDevice && m_preferredUID) {
        for (const AudioInputDevice &device : snapshot.availableDevices) {
            if (device.uid == *m_preferredUID) {
                resolved = device;
                break;
            }
        }
    }
    if (!resolved)
        resolved = resolveDefault(snapshot.availableDevices, snapshot.defaultInputDeviceID);

    std::set<uint32_t> tracked;
    if (resolved)
        tracked.insert(resolved->id);
    if (m_selectionMode == SelectionMode::ExplicitDevice && m_preferredUID) {
        if (auto it = snapshot.knownDeviceIDsByUID.constFind(*m_preferredUID); it != snapshot.knownDeviceIDsByUID.constEnd())
            tracked.insert(*it);
    } else if (m_selectionMode == SelectionMode::FollowSystemDefault && snapshot.defaultInputDeviceID) {
        tracked.insert(*snapshot.defaultInputDeviceID);
    }
    tracked.erase(0);

    const std::optional<uint32_t> selection = resolved ? std::optional<uint32_t>(resolved->id) : std::nullopt;
    const std::optional<AudioInputDevice> systemDefault = resolveDefault(snapshot.availableDevices, snapshot.defaultInputDeviceID);
    if (m_availableDevices != snapshot.availableDevices) {
        m_availableDevices = snapshot.availableDevices;
        Q_EMIT availableDevicesChanged();
    }
    if (m_selectedDeviceID != selection) {
        m_selectedDeviceID = selection;
        Q_EMIT selectedDeviceIDChanged();
    }
    if (m_systemDefaultDevice != systemDefault) {
        m_systemDefaultDevice = systemDefault;
        Q_EMIT systemDefaultDeviceChanged();
    }
    if (m_monitor)
        m_monitor->updateTrackedDevices(tracked);

    const bool changed = previousDevices != m_availableDevices || previousSelection != m_selectedDeviceID;
    if (!changed) {
        qCDebug(lcAudio).noquote() << LogEvent("audio_input_unchanged").add("reason", label);
    } else {
        qCInfo(lcAudio).noquote() << LogEvent("audio_input_reconciled")
                                         .add("reason", label)
                                         .add("mode", selectionModeName(m_selectionMode))
                                         .add("devices", qlonglong(m_availableDevices.size()))
                                         .addPrivate("selection", resolved ? QStringLiteral("%1 [%2]").arg(resolved->name, resolved->uid) : QStringLiteral("none"));
    }
    Q_EMIT reconciled(label, changed);
}

void AudioInputManager::selectDevice(uint32_t id)
{
    for (const AudioInputDevice &device : std::as_const(m_availableDevices)) {
        if (device.id == id) {
            setSelectionMode(SelectionMode::ExplicitDevice);
            m_preferredUID = device.uid;
            persistSelection();
            reconcile(m_provider.snapshot(), QStringLiteral("user-selection-") + device.uid);
            return;
        }
    }
    qCCritical(lcAudio).noquote() << LogEvent("unavailable_input_selected").add("device", id);
    reconcile(m_provider.snapshot(), QStringLiteral("invalid-selection-%1").arg(id));
}

void AudioInputManager::useSystemDefault()
{
    setSelectionMode(SelectionMode::FollowSystemDefault);
    m_preferredUID.reset();
    persistSelection();
    reconcile(m_provider.snapshot(), QStringLiteral("user-selection-system-default"));
}

void AudioInputManager::refreshDevices()
{
    reconcile(m_provider.snapshot(), QStringLiteral("manual-refresh"));
}

void AudioInputManager::handleHardwareChange(AudioInputHardwareChangeReason reason)
{
    reconcile(m_provider.snapshot(), QStringLiteral("hardware-") + changeReasonName(reason));
}

std::pair<QList<AudioInputDevice>, QList<AudioInputDevice>> AudioInputManager::menuSections(const QList<AudioInputDevice> &devices,
                                                                                             std::optional<uint32_t> selectedID)
{
    std::pair<QList<AudioInputDevice>, QList<AudioInputDevice>> sections;
    for (const AudioInputDevice &device : devices) {
        const bool otherKind = device.transport.kind == AudioDeviceTransport::Kind::Aggregate
            || device.transport.kind == AudioDeviceTransport::Kind::Virtual;
        if (otherKind && (!selectedID || *selectedID != device.id))
            sections.second.append(device);
        else
            sections.first.append(device);
    }
    return sections;
}

QString AudioInputManager::systemDefaultTitle(const std::optional<QString> &deviceName)
{
    if (deviceName && !deviceName->isEmpty())
        return QCoreApplication::translate("AudioInputManager", "System Default (%1)").arg(*deviceName);
    return QCoreApplication::translate("AudioInputManager", "System Default");
}

QString AudioInputManager::otherDevicesTitle(const QList<AudioInputDevice> &devices)
{
    return QCoreApplication::translate("AudioInputManager", "Other Devices (%1)").arg(devices.size());
}

} // namespace qh

#include "moc_AudioInputManager.cpp"
