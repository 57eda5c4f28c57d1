#pragma once

#include "ui/main/settings/SettingsTabs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace qh {

class AppUpdates;
class QHHoverTracker;

// One tab of the settings sidebar: icon, title (one line, shrinking to 0.9 before it
// truncates), a count badge from 1 up; a neutral200 fill with the kit's continuous corners
// (radius 8) while selected or hovered. Assistive technology sees a button named by the title,
// selected while its tab is.
// Not a kit control: a sidebar tab with a count badge whose title shrinks before it truncates.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSidebarRow(SettingsTab tab, QWidget *parent = nullptr);
    SettingsTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    int attention() const { return m_attention; }
    void setAttention(int count);
    bool isHovered() const;
    // The font size the title is drawn at (15, down to 13.5 when it must shrink).
    double titleSize() const;
    std::function<void()> action;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();

    SettingsTab m_tab;
    class QHCountBadge *m_badge;
    bool m_selected = false;
    int m_attention = 0;
    QHHoverTracker *m_hover;
};

// The settings modal's left column, 208 wide plus the 1-point line at its trailing edge: the tabs
// under their group headings and the footer with the version. Pressing a row selects its tab.
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    SettingsSidebar(const QList<SettingsTab> &tabs, SettingsAttentionModel *attention, QWidget *parent = nullptr);
    SettingsTab selectedTab() const { return m_selected; }
    void setSelectedTab(SettingsTab tab);
    SettingsSidebarRow *row(SettingsTab tab) const;
    // Runs when the user picks a tab.
    std::function<void(SettingsTab)> onSelect;
    // The footer's update control, following the updater: the "Update" badge while an install
    // waits for a restart, a spinner while a check runs, else the check button (disabled while
    // no check can run). Without an updater the footer has the version alone.
    void setUpdater(AppUpdates *updater);
    QWidget *updateControl() const { return m_updateControl; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAttention();
    void showUpdateControl();

    QList<SettingsSidebarRow *> m_rows;
    QHBoxLayout *m_footer = nullptr;
    QPointer<AppUpdates> m_updater;
    // Which of the three controls stands in the footer (none without an updater).
    enum class UpdateForm { update, checking, check };
    std::optional<UpdateForm> m_updateForm;
    QWidget *m_updateControl = nullptr;
    // How the keyboard came to the update control, for the control that takes its place.
    Qt::FocusReason m_keyboardReason = Qt::OtherFocusReason;
    QPointer<SettingsAttentionModel> m_attention;
    SettingsTab m_selected = SettingsTab::General;
};

// The application's short version as the footer and support mail show it; "1.0" when the build
// has none.
QString applicationShortVersion();
QString applicationBuildVersion();

} // namespace qh
