#pragma once

#include "ui/onboarding/announcements/MainWindowAnnouncements.h"
#include "shell/ShellServices.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace qh {

class LiveDictationService;

class AudioRecorder;

namespace widget {
class FloatingWidgetManager;
}

class AnnouncementCenter;
class AiLocalModels;
class AiCertificateTrust;
class AiNetworkSession;
class AiServerKeys;
class AiServerProbe;
class AiServerSettings;
class AiServiceSupervisor;
class AppDefaults;
class AudioInputHardwareSnapshotProviding;
class AudioInputManager;
class ClipboardLeaseManager;
class Clock;
class DictationActivity;
class DictationSurroundings;
class DictationRecoveryCenter;
class DictationSoundService;
class EnhancementService;
class FrontmostApplicationSource;
class DictationWiring;
class HotkeyWiring;
class HunspellSpellChecker;
class ScratchpadWiring;
class StackedMessagePreviewWindow;
class MeetingsWiring;
class MeetingConnectivity;
class InteractiveTourController;
class LaunchCleanupGate;
class LidStateSource;
class LocalModelStore;
class LocalTranscriptionController;
class MenuBarManager;
class PasteEngine;
class PausedApps;
class PersonalDictionaryStore;
class PipelineTraceSink;
class PortalAppearanceSource;
class PulseConnection;
class RecordingController;
class SecretTokenProvider;
class TokenStore;
class SoundPlayer;
class SystemAudioMuteService;
class ToastCenter;
class TranscriptHistoryStore;
class UserClipboard;
class WritingContextPreferences;

namespace platform { class LogindClient; }
namespace x11 { class X11Connection; }
namespace wayland { class CompositorDesktopWatch; }
namespace dictation {
class TargetCapture;
class TextInserter;
}

// The platform sources the service root hands to services. Each one left empty is built by the
// root itself from the desktop it runs in (X11, logind, the sound theme).
struct AppPlatform {
    FrontmostApplicationSource *frontmost = nullptr;
    Clock *clock = nullptr; // defaults to the monotonic system clock
    // The clock that counts the time asleep, behind every time the user sees (a card's or a
    // toast's countdown, an expiry); `clock` when unset and that is set, else the system's.
    Clock *bootClock = nullptr;
    platform::LogindClient *logind = nullptr;
    std::shared_ptr<SoundPlayer> soundPlayer;
    // Where the AI service's access token is kept; the desktop's Secret Service when unset.
    std::function<std::unique_ptr<TokenStore>()> makeTokenStore;
    // Where the keys of the user's own AI servers are kept, one store for each account (an
    // origin's) with its label; likewise.
    std::function<std::unique_ptr<TokenStore>(const QString &account, const QString &label)> makeServerKeyStore;
    // The AI service's executable; found beside this binary, then on PATH, when empty.
    QString aiServiceProgram;
    // The network state meeting notes follow; the desktop's when unset.
    MeetingConnectivity *meetingConnectivity = nullptr;
    // How long a dictation's read of a window's text from the screen may take; tests on a busy
    // machine allow more.
    std::chrono::milliseconds screenTextTimeLimit{1000};
};

// The composition root: builds every long-lived service once, in a fixed order, connects them
// and starts the once-per-launch work; then keeps them for the life of the process.
// Where the X server or the sound server is missing, the services built over them report that
// (hotkeys unavailable with a reason, no microphones) and the application still runs.
// Main thread.
class AppServices : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppServices)
public:
    AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform = {}, QObject *parent = nullptr);
    ~AppServices() override;

    // The services, in the order they are built.
    ModelStoreService *modelStore() const { return m_modelStore; }
    AudioInputManager *audioInputManager() const { return m_audioInputManager; }
    RecordingController *recordingController() const { return m_recordingController; }
    DictationControllerService *transcriptionController() const { return m_transcriptionController; }
    HotkeyService *hotkeyManager() const { return m_hotkeyManager; }
    EnhancementService *enhancementService() const { return m_enhancementService; }
    // AI on this computer, when no AI service address is set: the chosen model and the service
    // that runs it; none with an address.
    AiLocalModels *aiModels() const { return m_aiModels; }
    AiServiceSupervisor *localAi() const { return m_localAi; }
    // Likewise: whether that service answers with the local model or the user's own server,
    // the server's key in the Secret Service, and the AI pane's check of the server.
    AiServerSettings *aiServer() const { return m_aiServer; }
    AiServerKeys *aiServerKeys() const { return m_aiServerKeys; }
    // The certificates the AI service's connections accept beyond the system's.
    AiCertificateTrust *certificateTrust() const { return m_certificateTrust; }
    // The one network session of every AI request and model download, with that trust.
    AiNetworkSession *aiNetwork() const { return m_aiNetwork; }
    AiServerProbe *aiServerProbe() const { return m_aiServerProbe.get(); }
    PausedApps *pausedApps() const { return m_pausedApps; }
    widget::FloatingWidgetManager *floatingWidget() const { return m_floatingWidget; }
    DictationActivity *dictation() const { return m_dictationActivity; } // owned by the floating widget
    MenuBarManager *menuBarManager() const { return m_menuBarManager; }
    InteractiveTourController *interactiveTourController() const { return m_interactiveTourController; }
    MeetingFeatureService *meetings() const { return m_meetingFeature; }
    // The meetings feature with its library, questions and documents, for the meetings pages.
    MeetingsWiring *meetingsWiring() const { return m_meetings; }
    ScratchpadService *scratchpad() const { return m_scratchpadService; }
    // The scratchpad's notes and windows, for the Scratchpad page.
    ScratchpadWiring *scratchpadWiring() const { return m_scratchpad; }
    // The Message Preview of stacked messages; none before it is built.
    StackedMessagePreviewWindow *messagePreview() const;
    ToastCenter *toasts() const { return m_toasts; } // the main window's toasts
    // The clock that counts the time asleep, for the windows' own waits that a user sees.
    Clock &bootClock() const { return *m_bootClock; }

    // Process-wide services the root builds and keeps for the others.
    SystemAudioMuteService *audioMuteService() const { return m_audioMute.get(); }
    LiveDictationService *liveDictation() const;
    HotkeyWiring *hotkeys() const { return m_hotkeys; }
    FrontmostApplicationSource *frontmostApplication() const { return m_frontmost; }
    // The main thread's X server connection, shared by the X11 components; none without one.
    std::shared_ptr<x11::X11Connection> x11Connection() const { return m_x11; }
    LidStateSource *lidState() const { return m_lid.get(); }
    DictationSoundService *sounds() const { return m_sounds.get(); }
    SecretTokenProvider *accessTokens() const { return m_accessTokens; }
    // The dictation controller behind `transcriptionController`.
    LocalTranscriptionController *dictationController() const;
    // The one log of what the user was told, for the dictation cards and the main window.
    AnnouncementCenter *announcementCenter() const;
    // The main window's announcement of the launch: one for the process, so a window closed and
    // opened again shows no second one.
    MainWindowAnnouncements *mainWindowAnnouncements() const { return m_mainWindowAnnouncements; }
    // What the announcement is chosen from: the running version, the history's word total and
    // last day with a dictation, and when onboarding was completed.
    static MainWindowAnnouncements::Context announcementContext(AppDefaults &defaults, TranscriptHistoryStore *history);
    // The kept recordings offered for recovery, for the main window's pages.
    DictationRecoveryCenter *recoveryCenter() const;
    // The clipboard lent to dictations, when they paste (null otherwise).
    ClipboardLeaseManager *clipboardLeases() const;
    // What delivers the dictations to the focused field, when they paste (null otherwise).
    PasteEngine *pasteEngine() const;
    // Where the user's own copies go: through those leases, or the toolkit's clipboard where
    // dictations do not paste; none without a GUI application.
    UserClipboard *userClipboard() const;
    // The stores the main window's pages and settings work on; the writing-context preferences
    // only where dictations paste into fields (hasFieldInsertion).
    TranscriptHistoryStore *historyStore() const;
    PersonalDictionaryStore *dictionaryStore() const;
    // The spell checker that dictation, the scratchpad and meetings share.
    HunspellSpellChecker *spellChecker() const;
    LocalModelStore *localModelStore() const;
    WritingContextPreferences *writingContextPreferences() const;
    // Whether a sound server answers now.
    bool hasSoundServer() const;
    // A recorder of its own on the sound server (one that records nothing without one), for a
    // level test beside dictation.
    std::unique_ptr<AudioRecorder> makeAudioRecorder() const;
    // Whether dictations are pasted into the focused field (X server and accessibility bus at
    // launch); otherwise their text is left on the clipboard.
    bool hasFieldInsertion() const;
    // What the dictation controller reads its target through and delivers with: the field's
    // capture and paste, or the clipboard-only fallback.
    dictation::TargetCapture *dictationTargets() const;
    dictation::TextInserter *dictationInserter() const;

    // The cached launch-at-login state the settings pane shows before it asks again.
    std::optional<bool> cachedLaunchAtLogin() const { return m_launchAtLogin; }
    // The order in which the construction steps ran, for diagnostics and tests.
    const QStringList &constructionLog() const { return m_log; }

Q_SIGNALS:
    // The launch's read of the login item is in; it comes after the composition is built.
    void launchAtLoginRead(bool enabled);

private:
    struct Launch;

    // The construction, in the order it runs: each step builds one service or group over those
    // before it, then the rules that join two features.
    void buildDesktopLook(const Launch &launch);
    void buildToasts(const Launch &launch);
    void buildSoundServerAndMute(const Launch &launch);
    void buildModelStore(const Launch &launch);
    void buildAudioInput(const Launch &launch);
    void buildRecordingController(const Launch &launch);
    void buildEnhancement(const Launch &launch);
    void buildLocalAi(const Launch &launch);
    void buildPausedApps(const Launch &launch);
    void buildDictationController(const Launch &launch);
    void buildHotkeys(const Launch &launch);
    void buildFloatingWidget(const Launch &launch);
    void buildMenuBar(const Launch &launch);
    void buildMeetings(const Launch &launch);
    void buildTour(const Launch &launch);
    void buildScratchpad(const Launch &launch);
    void buildStackedMessages();
    void setInputChecks();
    void readLaunchAtLogin();
    void connectCrossFeatureRules();

    void step(const QString &name) { m_log.append(name); }

    QStringList m_log;
    ModelStoreService *m_modelStore = nullptr;
    AudioInputManager *m_audioInputManager = nullptr;
    RecordingController *m_recordingController = nullptr;
    DictationControllerService *m_transcriptionController = nullptr;
    HotkeyService *m_hotkeyManager = nullptr;
    EnhancementService *m_enhancementService = nullptr;
    AiLocalModels *m_aiModels = nullptr;
    AiServiceSupervisor *m_localAi = nullptr;
    AiServerSettings *m_aiServer = nullptr;
    AiServerKeys *m_aiServerKeys = nullptr;
    AiCertificateTrust *m_certificateTrust = nullptr;
    AiNetworkSession *m_aiNetwork = nullptr;
    PausedApps *m_pausedApps = nullptr;
    widget::FloatingWidgetManager *m_floatingWidget = nullptr;
    DictationActivity *m_dictationActivity = nullptr;
    MenuBarManager *m_menuBarManager = nullptr;
    InteractiveTourController *m_interactiveTourController = nullptr;
    MainWindowAnnouncements *m_mainWindowAnnouncements = nullptr;
    MeetingFeatureService *m_meetingFeature = nullptr;
    ScratchpadService *m_scratchpadService = nullptr;
    ToastCenter *m_toasts = nullptr;
    Clock *m_bootClock = nullptr;
    std::optional<bool> m_launchAtLogin;

    platform::LogindClient *m_logind = nullptr;
    PortalAppearanceSource *m_appearanceSource = nullptr;
    FrontmostApplicationSource *m_frontmost = nullptr;
    HotkeyWiring *m_hotkeys = nullptr;
    ScratchpadWiring *m_scratchpad = nullptr;
    MeetingsWiring *m_meetings = nullptr;
    SecretTokenProvider *m_accessTokens = nullptr;
    std::unique_ptr<AiServerProbe> m_aiServerProbe;
    std::shared_ptr<PulseConnection> m_pulse;
    std::shared_ptr<x11::X11Connection> m_x11;
    // What the session's compositor tells of its native windows (sway, KWin; none elsewhere): one
    // watch, for the frontmost application and the floating widget.
    std::shared_ptr<wayland::CompositorDesktopWatch> m_compositorDesktop;
    std::unique_ptr<SystemAudioMuteService> m_audioMute;
    std::unique_ptr<AudioInputHardwareSnapshotProviding> m_inputSnapshots;
    std::unique_ptr<LaunchCleanupGate> m_cleanupGate;
    std::unique_ptr<LidStateSource> m_lid;
    std::unique_ptr<PipelineTraceSink> m_trace;
    std::unique_ptr<DictationSoundService> m_sounds;
    // What the controller's cards and alerts ask of the features built after it; outlives it.
    std::unique_ptr<DictationSurroundings> m_surroundings;
    // The dictation controller with the adapters it reaches its neighbours through.
    DictationWiring *m_dictation = nullptr;
};

} // namespace qh
