#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qh {

// Keeps the keyboard inside a layer's modal card while it shows. Tab and Shift+Tab go round the
// card's own controls; focus that lands anywhere else in the window (the page behind, or nowhere
// once a dialog above the card went) comes back to the card's last focused control; when the
// card goes, the focus returns to where it was before the card came. Overlays stacked above the
// layer (a dialog over a card, popovers) keep the focus they take, and other windows are left
// alone. The layer owns it, tells it when its card changes and hands it Tab. Main thread.
class QHModalFocus final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHModalFocus)
public:
    // `card` says which card the layer shows now, none while it shows none.
    QHModalFocus(QWidget *layer, std::function<QWidget *()> card);

    // After the layer's card came, changed or went.
    void cardChanged();
    // The layer's focusNextPrevChild(): moves the focus round the card; false without a card.
    bool focusNextPrevChild(bool next);

private:
    QWidget *activeCard() const;
    bool isAllowed(const QWidget *focus, const QWidget *card) const;
    void focusChanged(QWidget *now);
    void pullBack();

    QWidget *m_layer;
    std::function<QWidget *()> m_card;
    QPointer<QWidget> m_shownCard;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_lastInCard;
    bool m_checkQueued = false;
};

} // namespace qh
