#pragma once

#include "ui/design/QHColor.h"
#include "ui/design/QHIcon.h"

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace qh {

class QHColorFade;

class QHAnimator;
class QHTabs;

// One tab of a QHTabs row. Values identify tabs and must be distinct within a row.
struct QHTab {
    QVariant value;
    QString title;
    std::optional<QString> badge;
    std::optional<QHIconName> leading;
    std::optional<QString> count;
};

// One tab's button: leading icon, title, count and badge, inset 12 px on every side.
class QHTabButton : public QAbstractButton {
    Q_OBJECT
public:
    QHTabButton(QHTabs *tabs, QHTab tab);

    const QHTab &tab() const { return m_tab; }
    bool isSelected() const;
    bool isHovered() const;
    // The title's box in the button's coordinates (where the underline goes).
    QRectF titleRect() const;
    const QHColorValue &labelColor() const;
    // The colour drawn now: a cross-fade from the previous label colour to labelColor().
    QColor displayedColor(QHAppearance appearance) const;
    // Follows a change of selection or hover.
    void refreshColor();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHColorFade *m_color = nullptr;
    QHTabs *m_tabs;
    QHTab m_tab;
};

// A row of underlined tabs. The selected tab's title is foreground with a 2-px underline that
// glides between tabs; a hovered tab is neutral600, the others neutral500. Left and Right step
// through the tabs while the row has focus, without wrapping. The row only writes the selection.
class QHTabs : public QWidget {
    Q_OBJECT
public:
    enum class Move { left, right, up, down };

    QHTabs(QList<QHTab> tabs, const QVariant &selection, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    std::optional<QVariant> hovered() const { return m_hovered; }
    const QList<QHTabButton *> &buttons() const { return m_buttons; }
    void move(Move direction);
    // The underline as drawn now, in the row's coordinates; none without a selected tab.
    std::optional<QRectF> underlineRect() const;
    // Where the underline goes for the current selection.
    std::optional<QRectF> underlineTarget() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class QHTabButton;
    void setHovered(const QVariant &value, bool entered);
    void layoutButtons();
    void moveUnderline(bool animated);

    QList<QHTabButton *> m_buttons;
    QVariant m_selection;
    std::optional<QVariant> m_hovered;
    QHAnimator *m_underlineX;
    QHAnimator *m_underlineWidth;
    bool m_underlineShown = false;
};

} // namespace qh
