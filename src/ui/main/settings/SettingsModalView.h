#pragma once

#include "shell/MainWindowRequests.h"
#include "core/Clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QScrollArea>
class QVBoxLayout;

namespace qh {

class AppUpdates;
class DictationActivity;
class ListText;
class MenuBarManager;
class QHAnimator;
class QHButton;
class QHCallout;
class QHCollapsible;
class SettingsAttentionModel;
class SettingsSidebar;

// The settings modal's card, 960 by 640: the sidebar, and the selected tab's title over its pane
// in a scroll view. It refreshes the input-permission snapshot when shown and when the
// application becomes active, shows a notice while the user dictates, steps through the tabs with
// Alt+Up and Alt+Down (not while a text field, an open menu or a shortcut being recorded takes
// them, nor while a dialog lies over the card; a keyboard focus in the leaving pane goes to the new tab's row), and reveals a
// deep-linked setting: 0.15 s after the focus is set it scrolls the anchored row to the middle, and 3 s later it
// clears the focus if it still names that row. The selected tab belongs to the creator, which
// follows tabChanged(). Main thread.
class SettingsModalView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize cardSize{960, 640};
    // The card's corners (the kit's continuous ones), which its sidebar and its shadow follow.
    static constexpr double cornerRadius = 12;
    // Builds the pane of a tab (a new one each time the tab is shown).
    using PaneBuilder = std::function<QWidget *(SettingsTab tab)>;

    struct Inputs {
        MenuBarManager *menuBar = nullptr;
        SettingsAttentionModel *attention = nullptr;
        DictationActivity *dictation = nullptr;
        PaneBuilder panes;
        // Reads the permissions again (the snapshot feeds the attention counts).
        std::function<void()> refreshPermissions;
        // Drives the sidebar's update control; none: the footer shows the version alone.
        AppUpdates *updater = nullptr;
        std::function<void()> onDismiss;
        // The Meetings tab's "Tour of Meetings"; without it the button is hidden.
        std::function<void()> onStartMeetingsTour;
        Clock *clock = nullptr;
    };

    SettingsModalView(SettingsTab tab, Inputs inputs, QWidget *parent = nullptr);
    ~SettingsModalView() override;

    SettingsTab selectedTab() const { return m_tab; }
    void setSelectedTab(SettingsTab tab);
    SettingsSidebar *sidebar() const { return m_sidebar; }
    QWidget *pane() const { return m_pane; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QHButton *meetingsTourButton() const { return m_tourButton; }
    bool showsDictatingNotice() const;
    // Calls onDismiss: the card's accessible "dismiss" action.
    void dismiss();
    int permissionRefreshes() const { return m_refreshes; }
    // The card is going: a deep link's focus it has not cleared yet goes with it (its clearing
    // would never come, and the next settings would reveal it again), and it follows no newer
    // focus, which is the next card's.
    void leave();

    QSize sizeHint() const override { return cardSize; }

Q_SIGNALS:
    void tabChanged(SettingsTab tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildPane();
    void revealFocus();
    void scrollToAnchor(SettingsAnchor anchor);
    void refreshPermissions();
    void updateDictating();
    void raiseBorder();

    SettingsTab m_tab;
    Inputs m_inputs;
    Clock &m_clock;
    SettingsSidebar *m_sidebar;
    ListText *m_title;
    QHButton *m_tourButton;
    QHCallout *m_dictating;
    QHCollapsible *m_dictatingReveal;
    QVBoxLayout *m_detail;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_pane;
    QHAnimator *m_scrollPosition;
    QPointer<QWidget> m_border;
    bool m_monitoring = false;
    int m_refreshes = 0;
    std::optional<SettingsAnchor> m_revealedFocus;
    // The anchor whose scroll is still waiting for its 0.15 s.
    std::optional<SettingsAnchor> m_pendingScroll;
    bool m_left = false;
    std::shared_ptr<void> m_revealStep;
    std::shared_ptr<void> m_clearStep;
};

} // namespace qh
