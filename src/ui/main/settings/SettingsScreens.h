#pragma once

#include "shell/MainWindowRequests.h"

#include <functional>

class QObject;
class QWidget;

namespace qh {

class MenuBarManager;
class QHDialogCenter;
class ScreenCatalogue;
class ScreenContext;
struct SettingsPaneServices;

// The settings panes in the 960 × 640 settings modal, over services made for the screens, and
// their states ("settings-pane-…").
void registerSettingsScreens(ScreenCatalogue &catalogue);
// Every tab's real pane over the services made for the screens, for the main window's screens:
// the deep links and the panes' own requests go through `menuBar`. The services stay until
// `owner` goes.
std::function<QWidget *(SettingsTab, QHDialogCenter *)> settingsScreenPanes(ScreenContext &context, MenuBarManager &menuBar,
                                                                            QObject *owner);
// The same services for another area's screen that shows a part of a pane (the dictation key,
// a shortcut's recorder). They stay until `owner` goes.
SettingsPaneServices settingsScreenServices(ScreenContext &context, QObject *owner);

} // namespace qh
