#pragma once

#include "ui/design/overlays/QHDialogCenter.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace qh {

class QHAnimator;

class QHModalFocus;
class QHShadowBackdrop;

// A standard or hero dialog's card. It takes the keyboard when shown, into the first text field
// of its content when it has one (so what is typed at once lands there): Escape cancels, Return
// runs the default action (both always handled); buttons dismiss and then run their action. A
// standard card's message is cut after four lines only when the dialog has no action: what it
// asks the user to decide on is always shown whole.
class QHDialogCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHDialogCard)
public:
    QHDialogCard(const QHDialogCenter::Dialog &dialog, QHDialogCenter *center, QWidget *parent);

    bool isHero() const { return m_hero; }
    double cornerRadius() const { return m_hero ? 24 : 12; }
    const QUuid &dialogId() const { return m_id; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QHDialogCenter> m_center;
    QUuid m_id;
    bool m_hero;
    int m_width;
    QPointer<QWidget> m_content;
};

// The current dialog of a centre over the whole window: a scrim (a click on it cancels) and the
// card its style asks for, centred; a form dialog shows its own view unchanged. The keyboard
// stays in the dialog while it shows and returns to where it was when the last one goes.
class QHDialogLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHDialogLayer)
public:
    QHDialogLayer(QHDialogCenter *center, QWidget *parent);

    // The card or form view shown now.
    QWidget *card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void placeCard();
    // The entrance of a new card (scale from 90 % and fade in) and the reverse for one that goes.
    void animateCard(QWidget *card, QWidget *shadow, bool entering);

    QPointer<QHDialogCenter> m_center;
    QHAnimator *m_scrim;
    QPointer<QWidget> m_card;
    QPointer<QHShadowBackdrop> m_shadow;
    QUuid m_shownId;
    QHModalFocus *m_focus;
};

} // namespace qh
