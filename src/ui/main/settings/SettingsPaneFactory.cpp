/*
 * Hands each settings tab the services it works on and builds its pane from them.
 * buildSettingsPane() picks the tab, copies pointers, flags and callbacks out of the shared
 * SettingsPaneServices into the narrower struct of that pane, and puts the new pane in a column
 * from settingsPaneColumn(). The General tab's copying stands in generalSettingsServices(), which
 * can also be called by itself. Nothing here tests a pointer, so a service that is null in the
 * shared struct reaches the pane as null. The shared struct is only read, so one copy of it can
 * build panes again and again.
 */
#include "ui/main/settings/SettingsPaneFactory.h"

#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/DataPrivacySettingsPane.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/SettingsPanes.h"

namespace qh {

GeneralSettingsServices generalSettingsServices(const SettingsPaneServices &s, QHDialogCenter *dialogs)
{
    GeneralSettingsServices general;
    general.defaults = s.defaults;
    general.hotkeys = s.hotkeys;
    general.audio = s.audio;
    general.enhancement = s.enhancement;
    general.dictation = s.dictation;
    general.pausedApps = s.pausedApps;
    general.shortcuts = s.shortcuts;
    general.dialogs = dialogs;
    // The menu bar manager goes in under another name here: the General pane knows it as its
    // focus.
    general.focus = s.menuBar;
    general.scratchpad = s.scratchpadPreferences;
    general.clock = s.clock;
    general.requestAccessibility = s.requestAccessibility;
    general.openMicrophoneSettings = s.openMicrophoneSettings;
    general.permissions = s.permissions;
    general.restart = s.restart;
    general.applications = s.applications;
    general.applicationInfo = s.applicationInfo;
    general.keyLayer = s.keyLayer;
    return general;
}

QWidget *buildSettingsPane(SettingsTab tab, const SettingsPaneServices &s, QHDialogCenter *dialogs,
                           std::function<void(SettingsTab)> showTab)
{
    // There is no default label, so a compiler that checks switches over enums can point out a tab
    // added later. Until it gets a case, such a tab ends at the null return below the switch.
    switch (tab) {
    case SettingsTab::General:
        return settingsPaneColumn({new GeneralSettingsPane(generalSettingsServices(s, dialogs))});
    case SettingsTab::AiEnhancement: {
        AIEnhancementSettingsPane::Services ai;
        ai.enhancement = s.enhancement;
        ai.writingContext = s.writingContext;
        ai.screenTextX11AppsOnly = s.screenTextX11AppsOnly;
        ai.applications = s.applications;
        ai.applicationInfo = s.applicationInfo;
        ai.tokens = s.tokens;
        ai.certificates = s.certificates;
        ai.localModels = s.aiModels;
        ai.localService = s.localAi;
        ai.server = s.aiServer;
        ai.serverKeys = s.aiServerKeys;
        ai.serverProbe = s.aiServerProbe;
        ai.dialogs = dialogs;
        ai.reveal = s.reveal;
        ai.tracingEnabled = s.tracingEnabled;
        ai.supportFolder = s.dataFolder;
        return settingsPaneColumn({new AIEnhancementSettingsPane(ai)});
    }
    case SettingsTab::Meetings: {
        MeetingsSettingsPane::Services meetings;
        meetings.meetings = s.meetings;
        meetings.enhancement = s.enhancement;
        meetings.hotkeys = s.hotkeys;
        meetings.shortcuts = s.shortcuts;
        meetings.dialogs = dialogs;
        return settingsPaneColumn({new MeetingsSettingsPane(meetings)});
    }
    case SettingsTab::AppUpdates: {
        AppUpdatesSettingsPane::Services app;
        app.widget = s.widget;
        app.menuBar = s.menuBar;
        app.updater = s.updater;
        app.readLaunchAtLogin = s.readLaunchAtLogin;
        app.setLaunchAtLogin = s.setLaunchAtLogin;
        app.onReplayProductTour = s.replayTour;
        app.trayAvailable = s.trayAvailable;
        return settingsPaneColumn({new AppUpdatesSettingsPane(app)});
    }
    case SettingsTab::DataPrivacy: {
        DataPrivacySettingsPane::Services privacy;
        privacy.enhancement = s.enhancement;
        privacy.writingContext = s.writingContext;
        privacy.history = s.history;
        privacy.dictionary = s.dictionary;
        privacy.recovery = s.recovery;
        privacy.meetings = s.meetings;
        privacy.scratchpad = s.scratchpad;
        privacy.dialogs = dialogs;
        privacy.reveal = s.reveal;
        privacy.dataFolder = s.dataFolder;
        // showTab came by value and no other case uses it, so it can be moved; privacy itself is
        // still copied into the pane's constructor argument as usual.
        privacy.onShowTab = std::move(showTab);
        return settingsPaneColumn({new DataPrivacySettingsPane(privacy)});
    }
    // This tab has no pane here, so a caller has to be ready for a null result.
    case SettingsTab::SpeechModel:
        return nullptr;
    }
    return nullptr;
}

} // namespace qh
