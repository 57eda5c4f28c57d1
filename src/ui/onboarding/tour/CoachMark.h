#pragma once

#include "shell/TourModel.h"
#include "ui/design/tokens/QHColor.h"

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace qh {

class ListText;
class QHButton;

namespace CoachMarkGeometry {

// The whole rectangle and, when the hole has a width and a height, a rounded rectangle over it:
// filled by the even-odd rule the hole stays clear.
QPainterPath scrimPath(const QRectF &bounds, const QRectF &hole, double cornerRadius);
// Where the card's top-left goes beside `target` (not the hole) in an overlay of `bounds`:
// the step's side when the card fits there, else the opposite side, 16 px from the target and
// kept 8 px inside the overlay (top and left winning in a window too small).
QPointF cardOrigin(const QRectF &target, const TourPlacement &placement, double padding, const QSizeF &card,
                   const QSizeF &bounds);

} // namespace CoachMarkGeometry

// The picture at the top of a card: the art's tint, a faint frame and a tile with its glyph.
void paintCoachMarkArt(QPainter &p, const QRectF &rect, TourArt art, QHAppearance appearance);
const QHColorValue &coachMarkTint(TourArt art);

// The card beside a tour's target: the picture with a close button, "3/8", the title and the
// message, Back (from step 2) and Next or Done. It takes the focus when shown and on each new
// step; Return and Right go on, Left goes back, Escape closes. As it comes and at each new step
// the kit's announcer says the step's title and message; the card also carries the title as
// its accessible name and both as its description.
// A new step's texts cross-fade with the old ones and the card's height follows over 0.2 s, and
// Back fades in and out over 0.25 s; reduce motion and static rendering swap them at once.
class CoachMarkCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 250;

    explicit CoachMarkCard(QWidget *parent = nullptr);
    void setStep(const TourStep &step, int current, int total);
    const TourStep &step() const { return m_step; }

    QAbstractButton *backButton() const;
    QAbstractButton *nextButton() const;
    QAbstractButton *closeButton() const { return m_close; }
    QString counterText() const;
    // How far the step's texts have faded in (1: the old ones are gone).
    double textAppearance() const;
    // The Back button's opacity; it stays shown while it fades out.
    double backAppearance() const;
    // The card's size for its step; its height moves there over 0.2 s from the step before's.
    QSize settledSize() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void nextRequested();
    void backRequested();
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTextFade();
    void applyBackFade();
    void placeButtons();
    void announceStep();
    void settleHeight(bool animated);

    TourStep m_step;
    int m_current = 1;
    int m_total = 1;
    bool m_backWanted = false;
    QWidget *m_body;
    QWidget *m_art;
    QWidget *m_texts;
    // The texts of the step before, drawn under the new ones while they fade out.
    QPixmap m_oldTexts;
    QPoint m_oldTextsAt;
    class QHAnimator *m_textFade;
    class QHAnimator *m_backFade;
    class QHAnimator *m_height;
    QAbstractButton *m_close;
    ListText *m_counter;
    ListText *m_title;
    ListText *m_message;
    QWidget *m_buttons;
    QHButton *m_back;
    QHButton *m_next;
};

// Over the whole window: the scrim with its hole around the target, which closes the tour on a
// click, and the card beside the target (none while the target is missing). It fades in when
// shown and out when dismissed, over 0.2 s each (at once under reduce motion).
class CoachMarkOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit CoachMarkOverlay(QWidget *parent = nullptr);
    // `target` in the overlay's coordinates; none while it is not on screen.
    void setStep(const TourStep &step, std::optional<QRectF> target, int current, int total);
    CoachMarkCard *card() const { return m_card; }
    // Where the hole goes; drawnHole() is where it stands now, moving there over 0.2 s.
    QRectF hole() const { return m_hole; }
    QRectF drawnHole() const;
    // How far the overlay has faded in (1: fully shown).
    double appearance() const;
    // The card's place once it has moved there.
    QPointF cardTarget() const { return m_cardTo; }
    // Fades out, then hides; clicks go through to the window meanwhile.
    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    // Shows the overlay, fading back in when it was on its way out.
    void present();

Q_SIGNALS:
    void closeRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeCard(bool animated);
    void applyMotion();
    void finishDismiss();

    CoachMarkCard *m_card;
    TourStep m_step;
    std::optional<QRectF> m_target;
    QRectF m_hole;
    // The hole and the card move from where they stood to their new place together.
    QRectF m_holeFrom;
    QPointF m_cardFrom;
    QPointF m_cardTo;
    class QHAnimator *m_move;
    class QHAnimator *m_appear;
    bool m_dismissing = false;
};

} // namespace qh
