#pragma once

#include "audio/AudioInputDevice.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qh {

class AppDefaults;

// The microphone a menu marks as chosen: a device ID, or the system default.
struct MicrophoneChoice {
    std::optional<uint32_t> deviceID; // none: the system default
    static MicrophoneChoice systemDefault() { return {}; }
    static MicrophoneChoice device(uint32_t id) { return {id}; }
    bool operator==(const MicrophoneChoice &) const = default;
};

// Decides which microphone the application records from: the user's choice between following
// the system default and a device of their own (remembered by UID across launches), kept right
// while devices come and go. Main thread; hardware notices arrive on a foreign thread and are
// answered with a fresh snapshot on the main thread.
class AudioInputManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioInputManager)

public:
    enum class SelectionMode { FollowSystemDefault, ExplicitDevice };

    using MonitorFactory = std::function<std::unique_ptr<AudioInputHardwareMonitoring>(AudioInputHardwareMonitoring::ChangeHandler)>;

    static inline const QString kSelectionModeKey = QStringLiteral("Quillhaven.AudioInputSelectionMode");
    static inline const QString kSelectedDeviceUIDKey = QStringLiteral("Quillhaven.SelectedAudioDeviceUID");

    AudioInputManager(AppDefaults &defaults, QString domainName, AudioInputHardwareSnapshotProviding &snapshotProvider,
                      const MonitorFactory &monitorFactory, QObject *parent = nullptr);
    ~AudioInputManager() override;

    QList<AudioInputDevice> availableDevices() const { return m_availableDevices; }
    std::optional<uint32_t> selectedDeviceID() const { return m_selectedDeviceID; }
    SelectionMode selectionMode() const { return m_selectionMode; }
    std::optional<AudioInputDevice> systemDefaultDevice() const { return m_systemDefaultDevice; }
    std::optional<QString> preferredExplicitDeviceUID() const { return m_preferredUID; }
    MicrophoneChoice currentChoice() const;

    void selectDevice(uint32_t id);
    void useSystemDefault();
    void refreshDevices();

    // Main devices and other devices (virtual and aggregate ones that are not selected).
    static std::pair<QList<AudioInputDevice>, QList<AudioInputDevice>> menuSections(const QList<AudioInputDevice> &devices,
                                                                                     std::optional<uint32_t> selectedID);
    static QString systemDefaultTitle(const std::optional<QString> &deviceName);
    static QString otherDevicesTitle(const QList<AudioInputDevice> &devices);
    static QString selectionModeName(SelectionMode mode);

Q_SIGNALS:
    void availableDevicesChanged();
    void selectedDeviceIDChanged();
    void selectionModeChanged();
    void systemDefaultDeviceChanged();
    // One per reconciliation, with its log label ("hardware-deviceListChanged" …); for tests and logs.
    void reconciled(const QString &label, bool changed);

private:
    void restorePersistedSelection(const AudioInputHardwareSnapshot &snapshot);
    void migrateLegacySelection(const QString &uid, const AudioInputHardwareSnapshot &snapshot);
    void persistSelection();
    void setSelectionMode(SelectionMode mode);
    void reconcile(const AudioInputHardwareSnapshot &snapshot, const QString &label);
    void handleHardwareChange(AudioInputHardwareChangeReason reason);

    AppDefaults &m_defaults;
    QString m_domainName;
    AudioInputHardwareSnapshotProviding &m_provider;
    std::unique_ptr<AudioInputHardwareMonitoring> m_monitor;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<AudioInputDevice> m_availableDevices;
    // What the sound server last answered; a read it left unanswered reconciles against this.
    AudioInputHardwareSnapshot m_lastAnswered;
    std::optional<uint32_t> m_selectedDeviceID;
    SelectionMode m_selectionMode = SelectionMode::FollowSystemDefault;
    std::optional<QString> m_preferredUID;
    std::optional<AudioInputDevice> m_systemDefaultDevice;
};

} // namespace qh
