#pragma once

#include "input/DictationKeyLayers.h"
#include "input/InputPermissions.h"
#include "shell/MainWindowRequests.h"
#include "core/Clock.h"
#include "ui/main/settings/SettingsAppRows.h"

#include <functional>

class QWidget;

namespace qh {

class AiCertificateTrust;
class AiServerKeys;
class AiServerProbe;
class AiServerSettings;
class AppDefaults;
class AppUpdates;
class AudioInputManager;
class DictationActivity;
class DictationRecoveryCenter;
class EnhancementService;
class FileManagerReveal;
class HotkeyManager;
class MeetingFeatureService;
class MenuBarManager;
class NamedShortcuts;
class PausedApps;
class PersonalDictionaryStore;
class QHDialogCenter;
class ScratchpadPreferences;
class ScratchpadService;
class SecretTokenProvider;
class TranscriptHistoryStore;
class WritingContextPreferences;
namespace widget {
class FloatingWidgetManager;
}

// Everything the settings panes work on. A service left out leaves its rows out.
class AiLocalModels;
class AiServiceSupervisor;
class SettingsPermissions;

struct SettingsPaneServices {
    AppDefaults *defaults = nullptr;
    MenuBarManager *menuBar = nullptr;
    DictationActivity *dictation = nullptr;
    Clock *clock = nullptr;
    HotkeyManager *hotkeys = nullptr;
    AudioInputManager *audio = nullptr;
    EnhancementService *enhancement = nullptr;
    PausedApps *pausedApps = nullptr;
    NamedShortcuts *shortcuts = nullptr;
    widget::FloatingWidgetManager *widget = nullptr;
    AppUpdates *updater = nullptr;
    TranscriptHistoryStore *history = nullptr;
    PersonalDictionaryStore *dictionary = nullptr;
    DictationRecoveryCenter *recovery = nullptr;
    WritingContextPreferences *writingContext = nullptr;
    // A Wayland session: the screen is read in X11 apps' windows only.
    bool screenTextX11AppsOnly = false;
    MeetingFeatureService *meetings = nullptr;
    ScratchpadService *scratchpad = nullptr;
    ScratchpadPreferences *scratchpadPreferences = nullptr; // its shortcut and open behaviour
    SecretTokenProvider *tokens = nullptr;
    AiCertificateTrust *certificates = nullptr; // the connections to the service address or the user's server
    AiLocalModels *aiModels = nullptr;           // none when a service address is set
    AiServiceSupervisor *localAi = nullptr;      // likewise
    AiServerSettings *aiServer = nullptr;        // likewise: this computer or the user's server
    AiServerKeys *aiServerKeys = nullptr;  // likewise
    AiServerProbe *aiServerProbe = nullptr;      // likewise
    FileManagerReveal *reveal = nullptr;
    QString dataFolder;
    bool tracingEnabled = false;
    std::function<std::optional<QString>()> requestAccessibility;
    // Opens the desktop's sound settings: false when it has none we know.
    std::function<bool()> openMicrophoneSettings;
    SettingsPermissions *permissions = nullptr; // the one permission snapshot the settings show
    std::function<void()> restart;
    std::function<bool()> readLaunchAtLogin;
    std::function<bool(bool)> setLaunchAtLogin;
    std::function<void()> replayTour;
    std::function<bool()> trayAvailable; // unset: the desktop shows tray icons
    AddAppButton::Sources applications;
    ApplicationInfoCache *applicationInfo = nullptr;
    std::function<DictationKeyLayerStatus()> keyLayer; // see GeneralSettingsServices
};

// The pane of a tab, new each time the tab is shown; none for the tabs built elsewhere (the
// speech model). `showTab` switches the modal to another tab.
struct GeneralSettingsServices;
// The General tab's services out of the settings' own (its dialogs given by the caller).
GeneralSettingsServices generalSettingsServices(const SettingsPaneServices &services, QHDialogCenter *dialogs = nullptr);

QWidget *buildSettingsPane(SettingsTab tab, const SettingsPaneServices &services, QHDialogCenter *dialogs,
                           std::function<void(SettingsTab)> showTab);

} // namespace qh
