#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"
#include "core/Clock.h"
#include "ui/main/shell/MainWindowTypes.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHHoverTracker;
class QHPopoverAnchor;
class SettingsAttentionModel;

// One sidebar row: icon, title (fading with the column as it collapses), the "New" badge and a
// count badge while expanded, a red dot on the icon while collapsed with something needing
// attention; a neutral200 fill while selected or hovered. Assistive technology sees a button named by the
// title, checked while selected.
// Not a kit control: a sidebar row with badges and a collapsed form.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(const QString &title, QHIconName icon, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    // The title fades with the column's width as it collapses and expands.
    void setTitleOpacity(double opacity);
    double titleOpacity() const { return m_titleOpacity; }
    void setShowsNewBadge(bool shows);
    bool showsNewBadge() const { return m_newBadge; }
    void setAttentionCount(int count);
    int attentionCount() const { return m_attention; }
    bool showsAttentionDot() const { return m_collapsed && m_attention > 0; }
    bool isHovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadges();

    QHIconName m_icon;
    QWidget *m_newBadgeView;
    class QHCountBadge *m_countBadge;
    bool m_selected = false;
    bool m_collapsed = false;
    bool m_newBadge = false;
    int m_attention = 0;
    double m_titleOpacity = 1;
    QHHoverTracker *m_hover;
    class QHAnimator *m_hoverFill; // how much of the hover fill shows
};

// The main window's left column: the mark and name (a handle that moves the window), a row per
// page, the free slot with the meetings setup card over its bottom edge, and the
// Help and Settings rows. 60 wide collapsed, 216 expanded (256 in full screen). It reports what
// the user does; the root view owns the selection, the collapsed state and the badges.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(SettingsAttentionModel *attention, QWidget *parent = nullptr, Clock &clock = SystemClock::monotonic());

    SidebarPage selectedPage() const { return m_selected; }
    void setSelectedPage(SidebarPage page);
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    void setFullScreen(bool fullScreen);
    QSet<QString> newBadges() const { return m_badges; }
    void setNewBadges(const QSet<QString> &badges);

    // The row of a page; none for a page the sidebar does not show.
    SidebarRow *pageRow(SidebarPage page) const;
    SidebarRow *helpRow() const { return m_help; }
    SidebarRow *settingsRow() const { return m_settings; }
    QHPopoverAnchor *helpMenu() const { return m_helpMenu; }
    // The width for the current state (the column springs to it).
    int columnWidth() const;
    // How far the column is expanded now, 0 to 1: the titles' and the product name's opacity.
    double expansion() const;

    // The meetings setup card over the free slot (the sidebar owns it). `bleed` is how far it
    // draws beyond its card on every side. It shows while the column is expanded, no meeting is
    // being recorded, and its last known height fits the slot; it keeps its own height.
    void setSetupCard(QWidget *card, int bleed = 0);
    QWidget *setupCard() const { return m_setupCard; }
    bool showsSetupCard() const;
    // False while a meeting is being recorded, paused or finished.
    void setMeetingIdle(bool idle);
    int setupSlotHeight() const;

    std::function<void(SidebarPage)> onSelectPage;
    std::function<void(HelpMenuAction)> onHelpAction;
    // Read each time the Help menu opens: whether its "Check for Updates…" can run now.
    std::function<bool()> canCheckForUpdates;
    std::function<void(const QString &)> onBadgeSeen;
    std::function<void()> onSettingsTapped;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateRows();
    void updateExpansion();
    void updateAttention();
    void placeSetupCard();

    QPointer<SettingsAttentionModel> m_attention;
    QList<QPair<SidebarPage, SidebarRow *>> m_rows;
    SidebarRow *m_help;
    SidebarRow *m_settings;
    QWidget *m_header;
    QWidget *m_name;
    QHPopoverAnchor *m_helpMenu;
    class QHAnimator *m_width;
    SidebarPage m_selected = SidebarPage::Home;
    bool m_collapsed = false;
    bool m_fullScreen = false;
    QSet<QString> m_badges;
    QWidget *m_slot;
    QPointer<QWidget> m_setupCard;
    int m_setupBleed = 0;
    std::optional<int> m_setupCardHeight; // the last measured, for while it is hidden
    bool m_meetingIdle = true;
    bool m_placing = false;
};

} // namespace qh
