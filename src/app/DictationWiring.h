#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace qh {

class AiModelStoreInstaller;
class AnnouncementCenter;
class AppDefaults;
class AudioInputHardwareSnapshotProviding;
class AudioInputManager;
class ClipboardLeaseManager;
class Clock;
class DictationAnnouncements;
class DictationControllerService;
class DictationRecoveryCenter;
class DictationSoundService;
class EnhancementService;
class FallbackWorkspace;
class HunspellSpellChecker;
class LidStateSource;
class LiveDictationService;
class LocalModelStore;
class LocalTranscriptionController;
class PasteEngine;
class PersonalDictionaryStore;
class PulseConnection;
namespace x11 { class X11Connection; }
class RecordingController;
class ScratchpadDesktopEvents;
class StackedMessagePreviewWindow;
class SystemAudioMuteService;
class ToastCenter;
class TranscriptHistoryStore;
class UserClipboard;
class WakeNotice;
class WritingContextPreferences;

namespace platform { class LogindClient; }
namespace dictation {
class ControllerHotkeyControl;
class Surroundings;
class TargetCapture;
class TextInserter;
}

// The dictation as the service root builds it, in two steps around the services it stands on:
// first the model downloads and store ("Downloads", with the AI models' downloads over the same
// transfer), then, with the recorder, the enhancement service and the desktop's sound and power
// services, the Dictionary, the transcript history and the recording journal, target capture and
// paste (over the desktop when it has what they need, else the application alone and the
// clipboard), the controller with its neighbours, the recovery centre and the announcements;
// last, once the scratchpad exists, the stacked messages over its desktop. Main thread; lives as
// long as the service root, which deletes it before the services it holds by reference.
class DictationWiring final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationWiring)
public:
    struct Dependencies {
        AppDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        Clock *bootClock = nullptr; // counts the time asleep too (instant dictation, recovery, download retries)
        QString dataFolder;
        // Notes each construction step, in order, for diagnostics.
        std::function<void(const QString &step)> step;
    };
    // What the controller stands on; everything outlives the wiring.
    struct ControllerDependencies {
        RecordingController *recordings = nullptr;
        AudioInputManager *inputs = nullptr;
        AudioInputHardwareSnapshotProviding *inputSnapshots = nullptr;
        SystemAudioMuteService *mute = nullptr;
        EnhancementService *enhancement = nullptr;
        platform::LogindClient *logind = nullptr;
        DictationSoundService *sounds = nullptr;
        ToastCenter *toasts = nullptr; // tells of a Dictionary that cannot be written
        std::shared_ptr<PulseConnection> pulse; // none without a sound server
        std::shared_ptr<x11::X11Connection> x11; // the main thread's X server connection; none without one
        LidStateSource *lid = nullptr;
        // Whether a scratchpad note holds the keyboard, where posted keys would land.
        std::function<bool()> noteHasKeyboard;
        // How long reading a window's text from the screen may take.
        std::chrono::milliseconds screenTextTimeLimit{1000};
        // The application around the controller (meetings, the main window).
        dictation::Surroundings *surroundings = nullptr;
    };

    // Builds the model downloads and store.
    explicit DictationWiring(Dependencies dependencies, QObject *parent = nullptr);
    ~DictationWiring() override;

    // Builds the stores, the controller and the recovery centre, and resumes the model downloads
    // an earlier run left unfinished. Once.
    void buildController(ControllerDependencies dependencies);
    // With the setting on, a dictation for a chat is split into sentences, checked in the Message
    // Preview (over the scratchpad's desktop) and sent through the paste engine, Return after
    // each. After buildController.
    void buildStackedMessages(ScratchpadDesktopEvents &desktop);
    // Takes the stacked messages down, before the scratchpad desktop their preview watches.
    void releaseStackedMessages();
    // What buildStackedMessages built; none before.
    StackedMessagePreviewWindow *messagePreview() const;

    AiModelStoreInstaller &aiInstaller() const;
    LocalModelStore &modelStore() const;
    std::weak_ptr<LocalModelStore> sharedModelStore() const;
    // What buildController built; none before.
    LocalTranscriptionController *controller() const;
    DictationControllerService *publisher() const;
    dictation::ControllerHotkeyControl *hotkeyControl() const;
    DictationAnnouncements *announcements() const;
    AnnouncementCenter *announcementCenter() const;
    DictationRecoveryCenter *recoveryCenter() const;
    LiveDictationService *liveService() const;
    WakeNotice *wake() const;
    PersonalDictionaryStore *dictionaryStore() const;
    HunspellSpellChecker *spelling() const;
    TranscriptHistoryStore *historyStore() const;
    // The field's capture and paste; none without field insertion.
    ClipboardLeaseManager *leases() const;
    PasteEngine *pasteEngine() const;
    FallbackWorkspace *workspace() const;
    WritingContextPreferences *writingContext() const;
    // None without a GUI application.
    UserClipboard *userClipboard() const;
    bool hasFieldInsertion() const;
    dictation::TargetCapture *targets() const;
    dictation::TextInserter *inserter() const;

private:
    // Builds target capture and paste over the desktop; false when it lacks what they need.
    bool buildInsertion(const ControllerDependencies &deps);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
