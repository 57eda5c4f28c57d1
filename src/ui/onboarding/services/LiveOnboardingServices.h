#pragma once

#include "audio/AudioRecorder.h"
#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QPointer>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qh {

class AudioInputManager;
class DictationKeyTestModel;
class EnhancementService;
class HotkeyManager;
class LocalModelStore;
class LocalTranscriptionController;
class MeetingFeatureService;
class MicrophoneLevelMonitor;
class PersonalDictionaryStore;
class RecordingController;

// The onboarding's view of the running services: readiness from the model store, the input
// permissions, the hotkeys and the audio input; the step effects on the key test, the
// controller's practice receiver and the widget. Main thread.
class LiveOnboardingServices final : public OnboardingServices {
    Q_OBJECT
public:
    struct Dependencies {
        HotkeyManager &hotkeys;
        LocalTranscriptionController &controller;
        LocalModelStore &models;
        AudioInputManager &audioInputs;
        RecordingController &recording;
        MeetingFeatureService &meetings;
        PersonalDictionaryStore &dictionary;
        EnhancementService &enhancement;
        // The microphone step's level test records through a recorder of its own.
        std::unique_ptr<AudioRecorder> levelRecorder;
        // The floating widget shows the practice dictation (true) or keeps out of the way.
        std::function<void(bool practice)> showWidgetPractice;
        // Turns the session's accessibility switch on; true once it is on.
        std::function<bool()> enableAccessibility;
        // The desktop's file dialog of the model import.
        std::function<std::optional<QString>(QWidget *)> chooseModelFile;
        // A Wayland session: our windows run on XWayland, whose window pictures show X11 apps
        // only, not the Wayland apps beside them.
        bool waylandSession = false;
    };

    explicit LiveOnboardingServices(Dependencies dependencies, QObject *parent = nullptr);

    OnboardingReadiness readiness() const override;
    void refreshInputPermissions() override;
    void refreshReadyStatus() override;
    void startMicrophoneTest() override;
    void stopMicrophoneTest() override;
    void startKeyTest() override;
    void endKeyTest() override;
    dictation::PracticeReceiver *practiceReceiver() const override;
    void setPracticeReceiver(PracticeSession *session) override;
    void setWidgetShowsPractice(bool practice) override;
    void seedDictionary() override;
    void setLaunchAtLogin(bool enabled) override;
    OnboardingPermissionStates permissionStates() const override;
    bool allowAccessibility() override;
    void openAccessibilitySettings() override;
    bool openMicrophoneSettings() override;
    bool showsScreenRecordingCard() const override;
    // Whether a picture of any application's window can be taken (no grant is ever asked for):
    // on an X11 display of an X11 session, not through XWayland.
    static bool windowPicturesReachEveryApp(const QString &platformName, bool waylandSession);
    std::optional<OnboardingSystemAudio> systemAudio() const override;
    void checkSystemAudio() override;
    QList<OnboardingModel> speechModels() const override;
    void downloadModel(const QString &name) override;
    void cancelModelDownload(const QString &name) override;
    std::optional<OnboardingModelImport> importModelFile(QWidget *parent) override;
    QString dictationKeyName() const override;
    QSet<QString> selectedLanguages() const override;
    void setSelectedLanguages(const QSet<QString> &codes) override;
    QWidget *makeDictationKeyPicker(QWidget *parent) override;
    QWidget *makeMicrophonePicker(QWidget *parent) override;
    bool usesBluetoothMicrophone() const override;
    OnboardingDictation dictation() const override;
    void toggleDictation() override;
    // The settings' dictation-key section, given by the window that knows the settings' services.
    void setDictationKeyPickerFactory(std::function<QWidget *(QWidget *)> factory) { m_keyPicker = std::move(factory); }
    // The file dialog of the model import; the desktop's own unless replaced (tests); none: the
    // desktop's own again.
    void setModelFileChooser(std::function<std::optional<QString>(QWidget *)> chooser) { m_chooseModelFile = std::move(chooser); }

    std::optional<QString> keyLabel() const;
    DictationKeyTestModel *keyTest() const;
    // The microphone step's level test; it records only while that step is shown.
    MicrophoneLevelMonitor *microphoneMonitor() const { return m_monitor; }

private:
    QPointer<HotkeyManager> m_hotkeys;
    QPointer<LocalTranscriptionController> m_controller;
    QPointer<LocalModelStore> m_models;
    QPointer<AudioInputManager> m_audioInputs;
    QPointer<RecordingController> m_recording;
    QPointer<MeetingFeatureService> m_meetings;
    QPointer<PersonalDictionaryStore> m_dictionary;
    QPointer<EnhancementService> m_enhancement;
    std::function<void(bool)> m_showWidgetPractice;
    std::function<bool()> m_enableAccessibility;
    std::function<std::optional<QString>(QWidget *)> m_desktopModelFile;
    MicrophoneLevelMonitor *m_monitor;
    bool m_waylandSession;
    bool m_accessibility = false;
    bool m_postEvents = false;
    bool m_audioServer = false;
    std::function<QWidget *(QWidget *)> m_keyPicker;
    std::function<std::optional<QString>(QWidget *)> m_chooseModelFile;
    // A file chosen while downloads waited for a connection: imported once they are gone.
    std::optional<QString> m_pendingImport;
    bool m_importing = false; // a chosen file is being copied in

    bool microphoneAllowed() const;
    // Copies the file in off the main thread; modelFileImported() tells its end.
    QCoro::Task<void> importChosenFile(QString file);
    void importWhenDownloadsAreGone();
};

} // namespace qh
