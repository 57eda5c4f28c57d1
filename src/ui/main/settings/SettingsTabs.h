#pragma once

#include "shell/MainWindowRequests.h"
#include "ui/design/tokens/QHIcon.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace qh {

// The settings modal's tabs and the settings a deep link can focus: raw values, titles, icons,
// the sidebar's groups and the attention counts. The cases themselves live in shell/ so that
// any part of the application can ask for a tab.
enum class SettingsTabGroup { Settings, Account };

QString toRawValue(SettingsTab tab);
// Exact, case-sensitive: "General" gives none.
std::optional<SettingsTab> settingsTabFromRaw(const QString &raw);
QList<SettingsTab> allSettingsTabs();
QString settingsTabTitle(SettingsTab tab);
QHIconName settingsTabIcon(SettingsTab tab);
SettingsTabGroup settingsTabGroup(SettingsTab tab);
QList<SettingsTabGroup> allSettingsTabGroups();
QString settingsTabGroupTitle(SettingsTabGroup group);
// The tabs of `tabs` that belong to `group`, in their order.
QList<SettingsTab> settingsTabs(SettingsTabGroup group, const QList<SettingsTab> &tabs = allSettingsTabs());
// Alt+Up (-1) and Alt+Down (+1) walk the tabs and wrap at both ends.
SettingsTab steppedSettingsTab(SettingsTab tab, int step, const QList<SettingsTab> &tabs = allSettingsTabs());

QString toRawValue(SettingsAnchor anchor);
std::optional<SettingsAnchor> settingsAnchorFromRaw(const QString &raw);

// What the attention counts are made of. No application asks for the microphone on Linux: it
// is there while the sound server answers. That, accessibility and key posting come from the
// settings' input-permission snapshot (SettingsPermissions), the one the General pane shows.
struct SettingsAttentionInputs {
    bool microphoneAuthorized = true;
    bool accessibilityTrusted = true;
    bool postEventTrusted = true;
    bool fnIsDictationKey = false;
    bool fnMonitoringActive = true;
    bool meetingsNeedAttention = false;
    bool operator==(const SettingsAttentionInputs &) const = default;
};

// General: missing permissions plus an unmonitored Fn key (0-4); Meetings: 0 or 1; others 0.
int settingsAttention(SettingsTab tab, const SettingsAttentionInputs &inputs);
// The main sidebar's Settings row: every tab's count together (0-5).
int settingsAttentionTotal(const SettingsAttentionInputs &inputs);

// The shared attention inputs, kept current by whoever watches the services (the main window);
// the sidebars redraw when they change. Main thread.
class SettingsAttentionModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsAttentionModel)
public:
    using QObject::QObject;
    const SettingsAttentionInputs &inputs() const { return m_inputs; }
    void setInputs(const SettingsAttentionInputs &inputs);
    // Records a fresh permission snapshot's two answers.
    void setPermissions(bool accessibilityTrusted, bool postEventTrusted);
Q_SIGNALS:
    void changed();

private:
    SettingsAttentionInputs m_inputs;
};

} // namespace qh
