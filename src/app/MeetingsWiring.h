#pragma once

#include "shell/ShellServices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class AppDefaults;
class AudioInputManager;
class Clock;
class DictationActivity;
class EnhancementService;
class FrontmostApplicationSource;
class ExternalKeyTriggers;
class GlobalShortcutRegistry;
class HotkeyManager;
class MeetingConnectivity;
class MeetingCoordinator;
class MeetingPreferences;
class MeetingFeature;
class PersonalDictionaryStore;
class Pasteboard;
class PulseConnection;
class SpellChecker;
class SystemAudioMuteService;
class MeetingNotepadFeature;
class SystemOutputMuting;
class WhisperContextServing;
namespace platform { class LogindClient; }
namespace x11 { class X11Connection; }
namespace widget { class WidgetMeetingCoordinator; class WidgetMeetingNotepad; }

// Builds the meetings feature (MeetingFeature: store, library, notes, processing, coordinator)
// with its Linux sources (X11 client windows and their process ends, the audio clients, the
// meeting accessibility client, logind) and wires it into the shell: the tray menu, system
// actions, the floating widget, dictation during a meeting and the next meeting. Main thread.
class MeetingsWiring final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsWiring)

public:
    struct Dependencies {
        AppDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        // The user's copies from the meeting windows: the clipboard that ends a dictation's loan
        // first. Required, as the two above.
        Pasteboard *clipboard = nullptr;
        QString dataFolder;
        std::shared_ptr<PulseConnection> pulse;
        std::shared_ptr<x11::X11Connection> x11; // the main thread's X server connection; none without one
        std::shared_ptr<SystemOutputMuting> output;
        AudioInputManager *inputs = nullptr;
        SystemAudioMuteService *mute = nullptr;
        platform::LogindClient *logind = nullptr;
        FrontmostApplicationSource *frontmost = nullptr;
        DictationActivity *dictation = nullptr;
        // The dictation model as loaded now, else the selected model's file and whether it is
        // English-only: the meeting transcription uses the same Whisper model.
        std::function<std::shared_ptr<WhisperContextServing>()> dictationContext;
        std::function<std::optional<std::pair<QString, bool>>()> selectedModel;
        std::function<QStringList()> languages;
        // The transcript's last pass (dictionary terms, replacements) and the AI notes' service.
        PersonalDictionaryStore *dictionary = nullptr;
        const SpellChecker *spellChecker = nullptr;
        // Where the AI requests go (its service target) and whether they can.
        EnhancementService *enhancement = nullptr;
        // The session of the AI requests and the model downloads.
        QNetworkAccessManager *network = nullptr;
        // The named global shortcuts ("toggleMeetingNotes") and the dictation key's triple tap.
        GlobalShortcutRegistry *shortcuts = nullptr;
        // The desktop's own bindings and the portal ("meeting-notes").
        ExternalKeyTriggers *externalKeys = nullptr;
        HotkeyManager *hotkeys = nullptr;
        // No X display, accessibility bus or sound server in a test host.
        bool platformSources = true;
        // The network state the notes follow; the desktop's when unset.
        MeetingConnectivity *connectivity = nullptr;
    };

    explicit MeetingsWiring(Dependencies dependencies, QObject *parent = nullptr);
    ~MeetingsWiring() override;

    MeetingFeatureService *service() const;
    MeetingCoordinator *coordinator() const;
    MeetingPreferences *preferences() const;
    MeetingFeature *feature() const;
    // The system-audio check has been heard and the meeting models are installed.
    bool setupReady() const;
    // A meeting was recorded at some time (the store held one at start, or one began since).
    bool hasRecordedMeetings() const;
    widget::WidgetMeetingCoordinator *widgetCoordinator() const;
    widget::WidgetMeetingNotepad *widgetNotepad() const;
    // The floating meeting notepad with its panel.
    MeetingNotepadFeature *notepadFeature() const;
    // Where the setup sends the user whose chosen calendar files cannot be read; the settings
    // window is built after the meetings, so it is handed in later.
    void setOpenCalendarSettings(std::function<void()> open);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
