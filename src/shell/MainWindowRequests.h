#pragma once

namespace qh {

// The vocabulary of requests posted to the main window. Their meaning (titles, panes, actions)
// belongs to the main window's area; only the cases live here so that posters need not depend
// on it.
enum class SettingsTab { General, SpeechModel, AiEnhancement, Meetings, AppUpdates, DataPrivacy };
enum class SettingsAnchor { DictationKey, Microphone, Languages };
enum class HelpMenuAction {
    WhatsNew, ReleaseNotes, CheckForUpdates, Shortcuts, VoiceCommands, MicrophoneAndLanguages, AppTour, MeetingsTour,
    ContactSupport, Website,
};

} // namespace qh
