#pragma once

#include <QLayoutItem>

namespace qh {

// A layout item that lays its widget out past its slot, `leading` points before it and
// `trailing` after it, its sizes those of the slot: what the widget draws there (a hover fill, a
// tab's padding) takes the pointer while its content lines up with the column. The layout's
// widget keeps that much room beside the slot, or the part past it is cut off. A horizontal
// alignment keeps the widget at its size hint; a vertical one places it in a taller slot. Unlike
// a widget added to a layout, the widget is neither made the layout's child nor shown by it.
class QHOutsetItem final : public QWidgetItem {
public:
    QHOutsetItem(QWidget *widget, int leading, int trailing = 0);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    // Its lines wrap at the width it is laid out at, the outsets included.
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    QSize narrowed(QSize size) const;

    int m_leading;
    int m_trailing;
};

} // namespace qh
