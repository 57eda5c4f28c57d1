#pragma once

#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHPopoverCenter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// The rows of one menu level drawn as a panel: a keyboard highlight, submenus opened one level
// deeper through the centre that shows the panel (on a click, the Right arrow, Return or a
// pointer resting 0.12 s on the row), and the chosen row's action run after the whole menu has
// closed. Main thread only.
class QHMenuPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHMenuPanel)
public:
    static constexpr double padding = 6;
    static constexpr double rowSpacing = 2;
    static constexpr double cornerRadius = 10;
    static constexpr auto hoverIntent = std::chrono::milliseconds(120);

    QHMenuPanel(QHPopoverCenter *center, QList<QHMenuItem> items, int level, bool highlightsFirst,
                std::optional<double> maxHeight = std::nullopt, QWidget *parent = nullptr);
    ~QHMenuPanel() override;

    const QList<QHMenuItem> &items() const { return m_items; }
    // Shows other rows in the open panel: the highlighted, hovered or pressed row stays so where
    // a row of its id is still offered, and a submenu whose row went closes.
    void setItems(QList<QHMenuItem> items);
    int level() const { return m_level; }
    QHPopoverCenter *center() const { return m_center; }

    QStringList navigableIDs() const;
    const std::optional<QString> &highlighted() const { return m_highlighted; }
    const QHMenuItem *highlightedItem() const;
    // Drawn highlighted: the highlighted row, or the row whose submenu is open.
    bool isRowActive(const QString &id) const;

    void moveHighlight(int step);
    void openHighlightedSubmenu(bool viaKeyboard);
    void choose(const std::function<void()> &perform);
    void openSubmenuRow(const QString &id);
    void rowHoverChanged(bool inside, const QString &id);
    void scheduleHoverIntent(const QString &id);
    void recordRowFrame(const QRectF &frame, const QString &id);
    const QHash<QString, QRectF> &rowFrames() const { return m_rowFrames; }

    // Where each row lies in the panel (widget coordinates, before scrolling).
    QRectF rowRect(int index) const;
    // The row under a panel point, -1 for none (padding, spacing, outside).
    int rowAt(const QPointF &point) const;
    // How far the rows are scrolled up inside a panel with a maximum height.
    double scrollOffset() const { return m_scroll; }
    // The scroll indicator drawn at the right edge while the rows overflow the panel's maximum
    // height; empty otherwise.
    QRectF scrollIndicatorRect() const;
    // Maps panel points into the overlay space the centre measures in; by default the space of
    // the popover layer the panel stands in.
    void setOverlayMapping(std::function<QPointF(const QPointF &)> toOverlay) { m_toOverlay = std::move(toOverlay); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double rowHeight(int index, double width) const;
    double contentHeight(double width) const;
    double idealRowWidth(int index) const;
    void setHighlighted(std::optional<QString> id);
    void updateHoveredRow(const QPointF &point);
    void setPanelHovered(bool hovered);
    QPointF toOverlay(const QPointF &point) const;
    void activateRow(int index);
    // Scrolls a panel with a maximum height so that the highlighted row shows whole.
    void revealHighlighted();
    void clampScroll();

    QPointer<QHPopoverCenter> m_center;
    QList<QHMenuItem> m_items;
    int m_level;
    bool m_highlightsFirst;
    std::optional<double> m_maxHeight;
    std::optional<QString> m_highlighted;
    QHash<QString, QRectF> m_rowFrames;
    std::shared_ptr<void> m_pending;
    int m_hoveredRow = -1;
    int m_pressedRow = -1;
    bool m_panelHovered = false;
    double m_scroll = 0;
    std::function<QPointF(const QPointF &)> m_toOverlay;
};

} // namespace qh
