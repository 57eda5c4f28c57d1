#pragma once

#include "ui/design/controls/QHChoiceRow.h"
#include "ui/design/tokens/QHIcon.h"

#include <QLayoutItem>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

namespace qh {

class QHBadge;
class QHTabs;

// One tab of a QHTabs row. Values identify tabs and must be distinct within a row.
struct QHTab {
    QVariant value;
    QString title;
    std::optional<QString> badge;
    std::optional<QHIconName> leading;
    std::optional<QString> count;
    // A live view before the title in place of the icon (a waveform, a turning glyph), made as
    // the tab's child; it takes no clicks and keeps its own size.
    std::function<QWidget *(QWidget *parent)> leadingView = {};
};

// One tab's button: leading icon or view, title, count and badge, inset 12 px on every side.
class QHTabButton : public QHChoiceButton {
    Q_OBJECT
public:
    QHTabButton(QHTabs *tabs, QHTab tab);

    const QHTab &tab() const { return m_tab; }
    // Shows `tab` (of the same value) in place: its leading view is made again only when the
    // leading icon that names its kind changes.
    void setTab(QHTab tab);
    QWidget *leadingView() const { return m_leadingView; }
    // The title's box in the button's coordinates (where the underline goes).
    QRectF titleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double badgeLeft() const;
    double leadingWidth() const;

    QHTab m_tab;
    QHBadge *m_badge = nullptr;
    QWidget *m_leadingView = nullptr;
};

// A row of underlined tabs. The selected tab's title is foreground with a 2-px underline that
// glides between tabs; a hovered tab is neutral600, the others neutral500. Left and Right step
// through the tabs while the row has focus, without wrapping. The row only writes the selection.
class QHTabs : public QHChoiceRow {
    Q_OBJECT
public:
    enum class Move { left, right, up, down };

    QHTabs(QList<QHTab> tabs, const QVariant &selection, QWidget *parent = nullptr,
           const Clock &clock = SystemClock::monotonic());

    // The row reaches this far past the column it lines up with on each side: the tabs' own
    // padding, so that the first title starts at the column's edge. The padding is the tab's to
    // click and hover, so the row's bounds hold it: its host places the row this much outside
    // the column and keeps that room (layoutItem() does it in a layout).
    static constexpr int outset() { return 12; }
    // The row as an item of a layout: laid out outset() past its slot on each side, its sizes
    // those of the slot. The layout's widget keeps the room beside the slot.
    QLayoutItem *layoutItem();

    void setSelection(const QVariant &value) override;
    // The tabs shown now, in place: a tab whose value was shown keeps its button (its title,
    // count, badge and leading icon follow), the others come and go. The selection stays.
    void setTabs(QList<QHTab> tabs);
    const QList<QHTabButton *> &buttons() const { return m_buttons; }
    void move(Move direction);
    // The underline as drawn now, in the row's coordinates; none without a selected tab.
    std::optional<QRectF> underlineRect() const { return markRect(); }
    // Where the underline goes for the current selection.
    std::optional<QRectF> underlineTarget() const { return markTarget(); }
    // Where the kit's ring is drawn while the keyboard (Tab, Backtab) brought the focus to the
    // row: round the selected tab's content, where the arrows step from, or round the row when
    // no tab is selected; none otherwise.
    std::optional<QRectF> focusRing() const;
    // The pixel row of the row's hairline, in the row's coordinates: the last row of the tabs
    // themselves, which the underline covers along with the row below it. A page that draws the
    // hairline on across its full width puts its own on this row.
    static constexpr int hairlineY() { return 43; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    std::optional<QRectF> markTarget() const override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void layoutButtons();
    // While the row holds the keyboard, a reader is told the selected tab is its focus.
    void tellReaderFocus();

    QList<QHTabButton *> m_buttons;
};

// A page's hairline under its tab row, run on across the host's full width: a divider on the
// row's own hairline and behind the row, so the underline covers it and no second line shows.
// It follows the row as the host or the row is resized or moved; with no row it lies along the
// host's bottom edge. The divider is the host's child and goes where the host goes.
class QHTabsHairline : public QObject {
    Q_OBJECT
public:
    explicit QHTabsHairline(QWidget *host);
    // The row shown in the host now, a descendant of it; a row shown in its place is set again.
    void setTabs(QHTabs *tabs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_host;
    QWidget *m_divider;
    // Held as a widget: the row's own destruction sends it events while it is a QHTabs no more,
    // and a QPointer<QHTabs> read then casts it to what it has stopped being.
    QPointer<QWidget> m_tabs;
};

} // namespace qh
