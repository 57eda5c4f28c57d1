#pragma once

#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QPainter;
class QPainterPath;
class QFocusEvent;

namespace qh {

class Clock;
class QHAnimator;
class QHHoverTracker;
class QHShadowBackdrop;
class ScratchpadSession;
struct ScratchpadViewServices;

// Gives the keyboard to a session's text view: at once when it is in a shown window, else once it
// is placed in one.
void focusScratchpadEditor(ScratchpadSession *session);

// Draws one line of `text` in `style`, vertically centred in `rect`, cut at the tail when it does
// not fit. Answers the width drawn.
double drawScratchpadLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QRectF &rect,
                          const QColor &color, Qt::Alignment alignment = Qt::AlignLeft);
// The width of `text` in `style` on one line.
double scratchpadTextWidth(const QString &text, const QHTextStyle &style);

// The clock the window's motion runs on.
const Clock &scratchpadMotionClock(const ScratchpadViewServices &services);
// Fades `widget` in from transparent (from where a fade running on it is), through an opacity
// effect that goes once it is fully shown. Under static rendering, or under reduce motion with
// `Instant`, it shows at once.
void scratchpadFadeIn(QWidget *widget, const QHAnimation &animation, QHReducedMotion policy, const Clock &clock);
// Fades `widget` out where it stands, taking no clicks meanwhile, and deletes it at the end. The
// caller has let it go: out of its layout, no pointer kept.
void scratchpadFadeOut(QWidget *widget, const QHAnimation &animation, QHReducedMotion policy, const Clock &clock);
// The opacity a fade holds `widget` at; 1 when none runs.
double scratchpadOpacity(const QWidget *widget);

// The raised card a bar under the note sits on: white, rounded 12, the large shadow. The content
// fills it; the surface adds no padding of its own.
class ScratchpadBarSurface final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadBarSurface(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_content;
    QHShadowBackdrop *m_shadow;
};

// What the window's buttons share: the hover (tracked over 150 ms, its look following the
// quick hover spring, a short fade under reduce motion), the pointing hand, the "on" state
// assistive tools read as selected, and repainting as they change.
// Not a kit control: the scratchpad window's own button family shares it.
class ScratchpadButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    bool isOn() const { return m_on; }
    // A button whose owner tells it an on state (a set mark, a chosen tool) is a toggle from
    // then on: assistive technologies read it as checkable and checked while on.
    void setOn(bool on);
    bool showsOnState() const { return m_showsOnState; }
    bool isHovered() const;
    // The kit's focus ring while the keyboard brought the focus here (the buttons are reached
    // with Tab alone).
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    explicit ScratchpadButtonBase(QWidget *parent);
    double hoverProgress() const;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Strokes the ring round `shape` when it shows, whatever the painter's opacity.
    // Drawn after the button's own painting, round this shape, while Tab's focus is on it.
    virtual QPainterPath focusRingShape() const;
    bool event(QEvent *event) override;

private:
    bool m_keyboardFocus = false;
    bool m_on = false;
    bool m_showsOnState = false;
    QHHoverTracker *m_hover;
    QHAnimator *m_hoverLook;
};

// The square icon button of the window's bars: on, hovered, pressed and disabled looks.
class ScratchpadIconButton final : public ScratchpadButtonBase {
    Q_OBJECT
public:
    ScratchpadIconButton(QHIconName icon, const QString &label, double side = 28, double iconSize = 16, QWidget *parent = nullptr);

    QHIconName iconName() const { return m_icon; }
    void setIconName(QHIconName icon);
    // Stretches to the width it is given, the square centred (the compact rail's buttons).
    void setStretches(bool stretches);
    // An icon colour of its own (a card's Delete is `destructive`) in place of the state's.
    void setIconColor(const QHColorValue &token);

    // The look for a state: background (none: clear) and icon colour tokens.
    struct Look {
        const QHColorValue *fill = nullptr;
        const QHColorValue *ink = nullptr;
        double opacity = 1;
    };
    static Look look(bool enabled, bool pressed, bool on, bool hovered);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    QPainterPath focusRingShape() const override;

private:
    QRectF square() const;

    QHIconName m_icon;
    double m_side;
    double m_iconSize;
    bool m_stretches = false;
    const QHColorValue *m_iconColor = nullptr;
};

// A full-width row of the tall rail: the icon in a 48-point column, then the title while the rail
// is open. 36 points high, square fill.
class ScratchpadRailButton final : public ScratchpadButtonBase {
    Q_OBJECT
public:
    ScratchpadRailButton(QHIconName icon, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setIconName(QHIconName icon);
    void setShowsTitle(bool shows);
    static const QHColorValue *fill(bool pressed, bool on, bool hovered);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_icon;
    bool m_showsTitle = true;
protected:
    QPainterPath focusRingShape() const override;
};

// A round 32-point icon button with a 1-point border ("Delete note", version history).
class ScratchpadCircleButton : public ScratchpadButtonBase {
    Q_OBJECT
public:
    ScratchpadCircleButton(QHIconName icon, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    QPainterPath focusRingShape() const override;

private:
    QHIconName m_icon;
};

// The content card's "Copy" capsule: dark, with the copy icon, disabled while the note is empty.
class ScratchpadCopyButton final : public ScratchpadButtonBase {
    Q_OBJECT
public:
    explicit ScratchpadCopyButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
protected:
    QPainterPath focusRingShape() const override;
};

// The accessible side of the window's buttons: a button, "selected" while it shows as on.
class ScratchpadButtonAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QAccessible::State state() const override;
};

} // namespace qh
