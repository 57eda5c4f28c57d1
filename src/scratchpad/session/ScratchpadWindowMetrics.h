#pragma once

#include <QList>
#include <QPointF>
#include <QSize>

#include <algorithm>
#include <optional>

namespace qh {

// The sizes and decisions of a scratchpad window's bars that follow from plain numbers: the
// rail's width, the tabs' width, what a tab drag does, the table picker's grid. Points are
// device-independent pixels. Pure.
struct ScratchpadWindowMetrics {
    static constexpr qreal closedRailWidth = 48;
    // The window's rounded corners: the window's background and the rail beside its edge.
    static constexpr qreal windowCornerRadius = 12;
    // Under this much room beside the open rail, the rail lies over the editor instead.
    static constexpr qreal editorMinimumBesideRail = 220;
    static constexpr qreal compactWidthLimit = 710; // at or below: "Expand window"
    static constexpr int maximumTabs = 5;

    static qreal openRailWidth(qreal windowWidth);
    static qreal railWidth(qreal windowWidth, bool isOpen) { return isOpen ? openRailWidth(windowWidth) : closedRailWidth; }
    static bool railOverlaysEditor(qreal windowWidth) { return windowWidth - openRailWidth(windowWidth) < editorMinimumBesideRail; }

    // The widest a tab may be, for `tabs` tabs in a window `windowWidth` wide.
    static qreal tabMaxWidth(qreal windowWidth, int tabs);

    // What dragging a tab does.
    struct TabDrag {
        enum class Kind { None, MoveWindow, Detach, Reorder };
        Kind kind = Kind::None;
        int target = -1; // Reorder: the new position
        bool handedOff() const { return kind == Kind::MoveWindow || kind == Kind::Detach; }
        bool operator==(const TabDrag &) const = default;
    };
    // `middles` holds the horizontal middle of every tab's frame in the strip, in tab order (none:
    // not laid out yet); `dragged` is the dragged tab's position.
    static TabDrag tabDrag(const QList<std::optional<qreal>> &middles, int dragged, QPointF translation, QPointF location);

    // The table picker: 10 columns by 5 rows, never fewer than 2 rows.
    static constexpr int pickerColumns = 10;
    static constexpr int pickerRows = 5;
    static constexpr QSize pickerStart{1, 2};
    // The size highlighted (and picked) at a cell, columns and rows counted from 1.
    static QSize pickerSize(int column, int row) { return {column, std::max(row, 2)}; }
    static bool pickerHighlights(QSize hovered, int column, int row) { return hovered.width() >= column && hovered.height() >= row; }
};

} // namespace qh
