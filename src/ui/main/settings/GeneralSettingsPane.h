#pragma once

#include "input/DictationKeyLayers.h"

#include "input/InputPermissions.h"
#include "core/Clock.h"
#include "ui/main/settings/SettingsAppRows.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace qh {

class DictationKeyLayerNote;
class ListText;
class QHKeycap;

class AppDefaults;
class AudioInputManager;
class DictationActivity;
class EnhancementService;
class HotkeyManager;
class MenuBarManager;
class MouseButtonRow;
class NamedShortcuts;
class PausedApps;
class QHCallout;
class QHCollapsible;
class QHDialogCenter;
class QHMenuSelect;
class ScratchpadPreferences;
class ScratchpadSettingsSection;
class SettingsButton;
class SettingsPermissions;
class SettingsRow;
class SettingsSection;
class SettingsToggleRow;

// A dictation records, transcribes or enhances: the rows that start or change dictation wait.
bool dictationRuns(const DictationActivity *dictation);
// The microphone row's detail.
QString microphoneDetail(const AudioInputManager &audio);

// What the General tab and its dialogs work on. Any service left out leaves its rows out.
struct GeneralSettingsServices {
    AppDefaults *defaults = nullptr;
    HotkeyManager *hotkeys = nullptr;
    AudioInputManager *audio = nullptr;
    EnhancementService *enhancement = nullptr;
    DictationActivity *dictation = nullptr;
    PausedApps *pausedApps = nullptr;
    NamedShortcuts *shortcuts = nullptr;
    QHDialogCenter *dialogs = nullptr;
    MenuBarManager *focus = nullptr; // the deep-link anchors
    ScratchpadPreferences *scratchpad = nullptr;
    Clock *clock = nullptr;
    // Switches assistive technologies on: none when they are on, else the guidance to show.
    std::function<std::optional<QString>()> requestAccessibility;
    // Opens the desktop's sound settings: false when it has none we know.
    std::function<bool()> openMicrophoneSettings;
    // The settings' permission snapshot, which the sidebars' attention counts read as well.
    SettingsPermissions *permissions = nullptr;
    // Quit and start again (the Fn status's restart offer).
    std::function<void()> restart;
    AddAppButton::Sources applications;
    ApplicationInfoCache *applicationInfo = nullptr;
    // Which layer delivers the dictation key on this desktop (Wayland); none: say nothing.
    std::function<DictationKeyLayerStatus()> keyLayer;
};

// The "Dictation key" dialog's content: the key menu, the custom shortcut's recorder while
// Custom is chosen, the mouse-button row and the Fn panel; all of it waits during a dictation.
// Standalone (the onboarding's key step): the key menu and recorder in the card, no mouse-button
// row, the Fn status under the card.
class ShortcutSettingsSection final : public QWidget {
    Q_OBJECT
public:
    // The Fn status under the picker: a compact row in the settings, the card that can offer a
    // restart in the onboarding.
    enum class FnStatusLayout { embedded, standalone };
    ShortcutSettingsSection(const GeneralSettingsServices &services, const QString &title, QWidget *parent = nullptr,
                            FnStatusLayout fnStatus = FnStatusLayout::embedded);
    QHMenuSelect *keySelect() const { return m_keys; }
    QHCollapsible *customPanel() const { return m_custom; }
    QHCollapsible *fnPanel() const { return m_fn; }
    DictationKeyLayerNote *keyLayerNote() const { return m_layerNote; }
    // None in the standalone layout.
    MouseButtonRow *mouseRow() const { return m_mouse; }
    SettingsSection *section() const { return m_section; }

private:
    void sync();

    GeneralSettingsServices m_services;
    QString m_title;
    SettingsSection *m_section;
    QHMenuSelect *m_keys = nullptr;
    QHCollapsible *m_custom = nullptr;
    QHCollapsible *m_fn = nullptr;
    DictationKeyLayerNote *m_layerNote = nullptr;
    MouseButtonRow *m_mouse = nullptr;
    bool m_standaloneFn = false;
};

// The microphone dialog's list: "System Default" (with the default device's name), the main
// devices, and under "Other Devices (n)" the virtual and combined ones. It reads the devices
// afresh each time it is shown; a press only changes the choice.
class MicrophonePickerList final : public QWidget {
    Q_OBJECT
public:
    explicit MicrophonePickerList(AudioInputManager &audio, QWidget *parent = nullptr);
    // The rows as shown: title, detail, selected; "caption:" entries for the caption.
    QStringList rowSummaries() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    AudioInputManager &m_audio;
    QWidget *m_rows;
    ListText *m_caption = nullptr;
    // Each row by its device's uid ("default" for System Default).
    QHash<QString, QAbstractButton *> m_rowByKey;
};

// "Paused in These Apps": where the dictation key and mouse button go to the application and
// the widget hides, in the order added, with "Add App…".
class PausedAppsSettingsSection final : public QWidget {
    Q_OBJECT
public:
    PausedAppsSettingsSection(PausedApps &pausedApps, AddAppButton::Sources sources, ApplicationInfoCache *cache,
                              QWidget *parent = nullptr);
    AddAppButton *addButton() const { return m_add; }
    QList<SettingsAppRow *> appRows() const;

private:
    void rebuild();
    PausedApps &m_paused;
    ApplicationInfoCache *m_cache;
    SettingsSection *m_section;
    AddAppButton *m_add;
    SettingsAppList *m_list;
};

// The permissions dictation still lacks (the sound server, assistive technologies, pasting),
// each with what turns it on, and the guidance an attempt left. Nothing while all are there.
class PermissionsSettingsSection final : public QWidget {
    Q_OBJECT
public:
    PermissionsSettingsSection(const GeneralSettingsServices &services, InputPermissions::Snapshot snapshot,
                               std::function<void()> onRefresh, QWidget *parent = nullptr);
    void setSnapshot(const InputPermissions::Snapshot &snapshot);
    // The missing rows by title.
    QStringList rowTitles() const;
    std::optional<QString> guidance() const { return m_guidance; }
    void allowAccessibility();
    void allowPasting();
    void openMicrophoneSettings();

private:
    void rebuild();
    GeneralSettingsServices m_services;
    InputPermissions::Snapshot m_snapshot;
    std::function<void()> m_onRefresh;
    std::optional<QString> m_guidance;
    QStringList m_titles;
    struct Row {
        QWidget *row = nullptr;
        QWidget *divider = nullptr; // before the row, none for the first
        QString title;
    };
    SettingsSection *m_section = nullptr;
    QList<Row> m_rows; // microphone, accessibility, pasting
    QHCallout *m_callout = nullptr;
};

// The General tab: permissions, the general card (dictation key with its hint, the Fn panel, the
// mouse button, microphone, languages, theme, pointer), paused applications, sound, the
// scratchpad's shortcut and open behaviour, and the experimental section. Every change is written at once.
class GeneralSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPane(GeneralSettingsServices services, QWidget *parent = nullptr);

    PermissionsSettingsSection *permissions() const { return m_permissions; }
    SettingsRow *dictationKeyRow() const { return m_keyRow; }
    SettingsButton *dictationKeyButton() const { return m_keyButton; }
    QHCollapsible *fnPanel() const { return m_fn; }
    DictationKeyLayerNote *keyLayerNote() const { return m_layerNote; }
    MouseButtonRow *mouseRow() const { return m_mouse; }
    SettingsRow *microphoneRow() const { return m_micRow; }
    SettingsButton *microphoneButton() const { return m_micButton; }
    SettingsRow *languagesRow() const { return m_langRow; }
    QHMenuSelect *themeSelect() const { return m_theme; }
    SettingsToggleRow *pointerRow() const { return m_pointer; }
    SettingsToggleRow *soundsRow() const { return m_sounds; }
    SettingsToggleRow *muteRow() const { return m_mute; }
    PausedAppsSettingsSection *pausedApps() const { return m_paused; }
    ScratchpadSettingsSection *scratchpad() const { return m_scratchpad; }
    // The key hint's text: "Hold <key> and speak." or "No key chosen yet.".
    QString keyHint() const;

    void openDictationKeyDialog();
    void openMicrophoneDialog();
    void openLanguagesDialog();

private:
    void sync();
    void refreshPermissions();

    GeneralSettingsServices m_services;
    PermissionsSettingsSection *m_permissions = nullptr;
    SettingsRow *m_keyRow = nullptr;
    SettingsButton *m_keyButton = nullptr;
    QWidget *m_hint = nullptr;
    ListText *m_hintHold = nullptr;
    QHKeycap *m_hintKey = nullptr;
    ListText *m_hintTail = nullptr;
    ListText *m_hintNone = nullptr;
    QHCollapsible *m_fn = nullptr;
    DictationKeyLayerNote *m_layerNote = nullptr;
    MouseButtonRow *m_mouse = nullptr;
    SettingsRow *m_micRow = nullptr;
    SettingsButton *m_micButton = nullptr;
    SettingsRow *m_langRow = nullptr;
    QHMenuSelect *m_theme = nullptr;
    SettingsToggleRow *m_pointer = nullptr;
    SettingsToggleRow *m_sounds = nullptr;
    SettingsToggleRow *m_mute = nullptr;
    PausedAppsSettingsSection *m_paused = nullptr;
    ScratchpadSettingsSection *m_scratchpad = nullptr;
};

} // namespace qh
