#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace qh {

class QHAnimator;
class QHChoiceRow;
class QHColorFade;
class QHHoverTracker;

// One choice of a QHChoiceRow: a button that selects its value when clicked and reports its
// hover to the row. It takes no focus by default (a row of tabs takes it for its arrows); a
// segment takes Tab. Its label is foreground while selected, neutral600 while hovered,
// neutral500 otherwise, and cross-fades when that changes.
class QHChoiceButton : public QAbstractButton {
    Q_OBJECT
public:
    bool isSelected() const;
    bool isHovered() const;
    const QHColorValue &labelColor() const;
    // The colour drawn now: a cross-fade from the previous label colour to labelColor().
    QColor displayedColor(QHAppearance appearance) const;
    // Follows a change of selection or hover.
    void refreshColor();

protected:
    QHChoiceButton(QHChoiceRow *row, const QVariant &value, const QString &title);
    QHHoverTracker *hoverTracker() const { return m_hover; }

private:
    QHChoiceRow *m_row;
    QVariant m_value;
    QHColorFade *m_color = nullptr;
    QHHoverTracker *m_hover = nullptr;
};

// What a segmented control and a row of tabs share: one selected value among their choices, the
// hovered one, and a mark (a thumb, an underline) that glides and resizes to the selected choice
// on the spring, or jumps there when it was not showing. It only writes the selection.
class QHChoiceRow : public QWidget {
    Q_OBJECT
public:
    QVariant selection() const { return m_selection; }
    std::optional<QVariant> hovered() const { return m_hovered; }
    // Takes the value (through select()) and emits selectionChanged, changed or not.
    virtual void setSelection(const QVariant &value) = 0;

Q_SIGNALS:
    void selectionChanged(const QVariant &value);

protected:
    QHChoiceRow(const QVariant &selection, QWidget *parent, const Clock &clock = SystemClock::monotonic());
    const Clock &clock() const { return m_clock; }

    void addChoice(QHChoiceButton *button) { m_choices.append(button); }
    // The choices now, for a row whose choices change.
    void setChoices(QList<QHChoiceButton *> buttons) { m_choices = std::move(buttons); }
    // Takes the value; when it differs from the selection the mark glides and the labels follow.
    // True when it differed.
    bool select(const QVariant &value);
    // Where the mark goes for the selection now; none without a selected choice.
    virtual std::optional<QRectF> markTarget() const = 0;
    // The mark as drawn now: the target's top and height, the gliding left edge and width.
    std::optional<QRectF> markRect() const;
    // Whether the mark shows (a selected choice has been found since the last move).
    bool isMarkShown() const { return m_markShown; }
    void moveMark(bool animated);

private:
    friend class QHChoiceButton;
    // Leaving clears only this choice's value, so entering the next first keeps it hovered.
    void setHovered(const QVariant &value, bool entered);

    const Clock &m_clock;
    QList<QHChoiceButton *> m_choices;
    QVariant m_selection;
    std::optional<QVariant> m_hovered;
    QHAnimator *m_markX;
    QHAnimator *m_markWidth;
    bool m_markShown = false;
};

} // namespace qh
