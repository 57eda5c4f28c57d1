#pragma once

#include "core/Clock.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QScrollArea;

namespace qh {

class QHAnimator;
class QHColorFade;
class QHFadePresence;
class QHHoverTracker;
class ScratchpadIconButton;
class ScratchpadNoticeView;

// Moves the window while its empty parts are dragged (bars, the row behind the tabs).
class ScratchpadWindowDragArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QPointF> m_pressed;
    // Where the pointer holds the window, from its top-left corner, while this area moves it
    // itself (no window manager took the move).
    std::optional<QPointF> m_holding;
};

// One tab: the note's title and a close button; selects on a click, renames in place on a
// double click, and reports drags to the strip until the strip takes the drag over.
class ScratchpadTab final : public QWidget {
    Q_OBJECT
public:
    ScratchpadTab(ScratchpadSession *session, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    ScratchpadSession *session() const { return m_session; }
    void setState(double maxWidth, bool isActive, bool showsUnderline, bool isRenaming);
    bool isActive() const { return m_active; }
    bool showsUnderline() const { return m_underline; }
    bool isRenaming() const { return m_renaming; }
    bool isHovered() const;
    bool showsCloseButton() const { return m_hovered || m_active; }
    QString title() const;
    QAbstractButton *closeButton() const { return m_close; }
    QLineEdit *renameField() const { return m_field; }
    // The stored title the rename field starts from (empty for an untitled note).
    std::function<QString()> storedTitle;

    std::function<void()> onSelect;
    std::function<void()> onClose;
    std::function<void()> onRename;
    std::function<void(std::optional<QString>)> onRenamed;
    // A drag's translation and its location in the strip's row; true: handed off.
    std::function<bool(QPointF translation, QPointF location)> onDrag;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishRename(std::optional<QString> name);
    void place();
    // Follows hover (eased) or activation (at once).
    void restyle(bool eased);
    double titleWidth() const;

    QPointer<ScratchpadSession> m_session;
    QString m_title;
    double m_maxWidth = 160;
    bool m_active = false;
    bool m_underline = false;
    bool m_renaming = false;
    bool m_hovered = false;
    QAbstractButton *m_close;
    QLineEdit *m_field = nullptr;
    QHHoverTracker *m_hover;
    QHColorFade *m_fill;
    QHColorFade *m_ink;
    QHFadePresence *m_closePresence;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    bool m_handedOff = false;
};

// The row of tabs: their widths from the window width, the active tab and its underline, and
// what a click, rename or drag does (select, close, rename, reorder, tear off, move the window),
// plus the faded tab of a window dragged over this one. Scrolls when the tabs do not fit. Tabs
// glide to their new places when tabs come, go or change places; a new tab fades in, a closed
// one out; without motion under reduce motion.
class ScratchpadTabStrip final : public QWidget {
    Q_OBJECT
public:
    ScratchpadTabStrip(ScratchpadWindowModel *model, const ScratchpadViewServices &services, QWidget *parent = nullptr);

    void setWindowWidth(double width);
    QList<ScratchpadTab *> tabs() const;
    QWidget *mergePlaceholder() const { return m_merge; }
    double tabsWidth() const;
    // Where the tabs' layout puts the tab of `sessionID` (a gliding tab is on its way there).
    std::optional<QRect> tabFrame(const QUuid &sessionID) const { return m_frames.contains(sessionID) ? std::optional(m_frames.value(sessionID)) : std::nullopt; }
    bool isGliding() const;
    // What a drag of the tab of `sessionID` does; true when it was handed off.
    bool drag(const QUuid &sessionID, QPointF translation, QPointF location);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 28}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void glide(double progress);

    struct Glide {
        QPointer<ScratchpadTab> tab;
        int from;
        int to;
    };

    QPointer<ScratchpadWindowModel> m_model;
    ScratchpadViewServices m_services;
    const Clock &m_clock;
    QHAnimator *m_glide;
    QList<Glide> m_glides;
    QHash<QUuid, QRect> m_frames;
    QList<QUuid> m_order;
    bool m_synced = false;
    double m_windowWidth = 500;
    QScrollArea *m_scroll;
    ScratchpadWindowDragArea *m_row;
    QHBoxLayout *m_layout;
    QHash<QUuid, ScratchpadTab *> m_tabs;
    QWidget *m_merge = nullptr;
    std::optional<QUuid> m_shownActive;
};

// The bar across the top of a scratchpad window: sidebar mark, tabs, new tab, the window's
// notice, then the size and close buttons. Its empty parts move the window. A notice fades in,
// and out when it goes or another takes its place.
class ScratchpadTopBar final : public ScratchpadWindowDragArea {
    Q_OBJECT
public:
    ScratchpadTopBar(ScratchpadWindowModel *model, const ScratchpadViewServices &services, std::function<void()> onToggleSize,
                     std::function<void()> onClose, QWidget *parent = nullptr);

    void setWindowWidth(double width);
    ScratchpadTabStrip *tabStrip() const { return m_strip; }
    ScratchpadIconButton *newTabButton() const { return m_newTab; }
    ScratchpadIconButton *sizeButton() const { return m_size; }
    ScratchpadIconButton *closeButton() const { return m_close; }
    ScratchpadNoticeView *noticeView() const { return m_notice; }
    void newTab();
    QSize sizeHint() const override { return {500, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The tabs keep their width while they fit: the notice takes the room they leave.
    void placeNotice();

    QPointer<ScratchpadWindowModel> m_model;
    const Clock &m_clock;
    double m_windowWidth = 500;
    QHBoxLayout *m_layout;
    ScratchpadTabStrip *m_strip;
    ScratchpadIconButton *m_newTab;
    ScratchpadIconButton *m_size;
    ScratchpadIconButton *m_close;
    ScratchpadNoticeView *m_notice = nullptr;
};

} // namespace qh
