#pragma once

#include "ui/meetings/rows/MeetingRowModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;

namespace qh {

class MeetingHoverPreview;
class QHAnimator;
class QHContextMenuRegion;
class QHHoverFill;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;
class RowLabel;

// The task count of a row: a check box icon and "done / total", opening the meeting's tasks.
// Not a kit control: a count inside a row's line, in the row's text style.
class MeetingTaskCountButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MeetingTaskCountButton(QWidget *parent = nullptr);
    void setCount(const MeetingTaskCount &count);
    // How lit the row is, 0 at rest to 1 highlighted: the count's ink and opacity follow it.
    void setHighlight(double lit);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MeetingTaskCount m_count;
    double m_lit = 0;
    QHHoverFill *m_fill = nullptr;
};

// The row of one stored meeting in the lists of past meetings: the call application's tile,
// title and subtitle with the status tail, and at the trailing edge the live indicator, folder
// chip, task count and "More options". It lights up while hovered, selected or showing a
// menu; a click opens the meeting, a right click its context menu.
class MeetingRow : public QWidget {
    Q_OBJECT
public:
    MeetingRow(MeetingStore::IndexEntry entry, MeetingRowServices &services, MeetingRowModel::OpenHandler onOpen,
               QWidget *parent = nullptr);

    MeetingRowModel &model() { return *m_model; }
    MeetingHoverPreview *hoverPreview() const { return m_preview; }
    bool isHighlighted() const;
    bool showsMenu() const { return m_showsMenu; }
    void setShowsMenu(bool shown);
    bool showsContextMenu() const { return m_showsContextMenu; }
    // For the screens: the look of a hovered row without a pointer.
    void setHoveredForDisplay(bool hovered);

    QHIconButton *moreButton() const { return m_more; }
    QWidget *appTile() const { return m_tile; }
    MeetingTaskCountButton *taskCountButton() const { return m_taskCount; }
    QWidget *statusWidget() const { return m_status; }
    // What a reader hears the row called: its title, subtitle and the tail as it reads now.
    QString heardName() const;
    // What a reader hears after it: where the notes stalled, what the tail says and why.
    QString heardDescription() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void rebuildParts();
    void rebuildStatus();
    void updateHighlight();
    void setHovered(bool hovered);
    void applyHighlight();
    void applyReveal();

    std::unique_ptr<MeetingRowModel> m_model;
    MeetingHoverPreview *m_preview = nullptr;
    QHHoverTracker *m_hover = nullptr;
    bool m_hovered = false;
    bool m_selected = false;
    bool m_showsMenu = false;
    bool m_showsContextMenu = false;

    QWidget *m_tile = nullptr;
    RowLabel *m_title = nullptr;
    RowLabel *m_subtitle = nullptr;
    QWidget *m_status = nullptr;
    QString m_toldName; // the name a reader was last told
    QString m_toldDescription; // the description a reader was last told
    QHBoxLayout *m_statusLayout = nullptr;
    QWidget *m_titleBlock = nullptr;
    QGraphicsOpacityEffect *m_titleOpacity = nullptr;
    QGraphicsOpacityEffect *m_moreOpacity = nullptr;
    QHAnimator *m_highlight = nullptr; // 0 resting, 1 lit
    QHAnimator *m_reveal = nullptr;    // 0 hidden, 1 "More options" shown
    QWidget *m_recording = nullptr;
    QPointer<QWidget> m_folderChip;
    MeetingTaskCountButton *m_taskCount = nullptr;
    QWidget *m_moreFrame = nullptr;
    QHIconButton *m_more = nullptr;
    QHPopoverAnchor *m_menuAnchor = nullptr;
    MeetingRowStatus m_shownStatus;
    bool m_statusBuilt = false;
};

} // namespace qh
