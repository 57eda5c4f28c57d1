#pragma once

#include "app/shared/MainWindowRequests.h"
#include "core/Clock.h"

#include <QWidget>

namespace qh {

class AppDefaults;
class MenuBarManager;
class SettingsToggleRow;

// "Experimental": the stacked-messages switch, written to "Quillhaven.StackedMessages.Enabled"
// (off when never written).
class ExperimentalSettingsSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString stackedMessagesKey = QStringLiteral("Quillhaven.StackedMessages.Enabled");
    explicit ExperimentalSettingsSection(AppDefaults &defaults, QWidget *parent = nullptr);
    SettingsToggleRow *stackedMessages() const { return m_row; }

private:
    SettingsToggleRow *m_row;
};

// STAND-IN for the General pane until the settings panes land: the rows a deep link can focus
// ("Dictation key", "Microphone", "Languages", each with its anchor and glow) and the
// experimental section.
QWidget *generalSettingsStandIn(AppDefaults &defaults, MenuBarManager &focus, Clock &clock);
// STAND-IN for a pane that is not built yet: its marked note alone.
QWidget *settingsPaneStandIn(SettingsTab tab);
// A pane's sections stacked 24 apart; `standIn` adds the marked note first.
QWidget *settingsPaneColumn(const QList<QWidget *> &sections, bool standIn);

} // namespace qh
