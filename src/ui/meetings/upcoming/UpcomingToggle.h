#pragma once

#include "core/Clock.h"

#include <QAbstractButton>

class QScrollArea;

namespace qh {

class QHAnimator;
class QHHoverTracker;

// The upcoming card's "Show N more" / "Show less" button: a small ghost button whose label is
// the text and a chevron after it. The chevron points down at turn 0 and up at turn 1; the
// card turns it with the list. Read as a button with its text.
// Not a kit control: its chevron turns with the list, which no kit button does.
class UpcomingToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit UpcomingToggle(const QString &text, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    double turn() const { return m_turn; }
    void setTurn(double turn);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Eases the fill to the active look (hovered or pressed) and back.
    void followActive();

    double m_turn = 0;
    QHHoverTracker *m_hover;
    QHAnimator *m_active; // 0 at rest, 1 hovered or pressed
};

// The list with its toggle. Collapsed, the toggle is pulled up over the list's last 24 points:
// it stands 24 points into a band that begins that far above the list's end, and the band fades
// from clear to the card's colour at 60 % of its height, so the last visible row fades out under
// it; the fade lets the pointer through to the row. Expanded, the toggle stands 4 points below the
// list, which is at most `maxListHeight` high and scrolls beyond it, and there is no band. The list
// is a scroll area over its content, as high as the content in either form up to that bound. The
// list and the toggle stay the stack's in both forms: opening and shutting the list keeps the
// toggle, with the keyboard or a press on it. Without its toggle (three meetings or fewer) the
// stack is the list alone, so the toggle comes and goes without the list being made again.
class UpcomingListStack final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverlap = 24;
    static constexpr int kSide = 8; // the toggle's leading and trailing padding
    UpcomingListStack(QScrollArea *list, UpcomingToggle *toggle, QWidget *parent = nullptr);
    QScrollArea *list() const { return m_list; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setMaxListHeight(double height);
    void setToggleShown(bool shown);
    QSize sizeHint() const override;
    // As high as it wants; as narrow as its rows can be (the list's width follows the card).
    QSize minimumSizeHint() const override;
    QWidget *fade() const { return m_fade; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int listHeight() const;
    void place();

    QScrollArea *m_list;
    UpcomingToggle *m_toggle;
    QWidget *m_fade;
    bool m_expanded = false;
    bool m_toggleShown = true;
    double m_maxListHeight = 0;
};

} // namespace qh
