#include "ui/design/overlays/QHModalFocus.h"

#include <QApplication>
#include <QTimer>

namespace qh {

namespace {

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible()
        && !w->focusProxy();
}

// The card's controls in the window's focus chain, from the card on.
QList<QWidget *> chainOf(QWidget *card)
{
    QList<QWidget *> chain;
    if (takesTab(card))
        chain << card;
    for (QWidget *w = card->nextInFocusChain(); w && w != card; w = w->nextInFocusChain()) {
        if (card->isAncestorOf(w) && takesTab(w) && !chain.contains(w))
            chain << w;
    }
    return chain;
}

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

QHModalFocus::QHModalFocus(QWidget *layer, std::function<QWidget *()> card)
    : QObject(layer)
    , m_layer(layer)
    , m_card(std::move(card))
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

QWidget *QHModalFocus::activeCard() const
{
    QWidget *card = m_card ? m_card() : nullptr;
    return card && m_layer->isVisible() ? card : nullptr;
}

bool QHModalFocus::isAllowed(const QWidget *focus, const QWidget *card) const
{
    if (focus == card || card->isAncestorOf(focus))
        return true;
    // What stands above the layer among its siblings (the dialog and popover layers over a card)
    // keeps its focus; the rest of the window lies under the card.
    const QWidget *parent = m_layer->parentWidget();
    if (!parent)
        return false;
    const QWidget *top = focus;
    while (top && top->parentWidget() != parent)
        top = top->parentWidget();
    if (!top || top == m_layer)
        return false;
    const QObjectList &stack = parent->children();
    return stack.indexOf(const_cast<QWidget *>(top)) > stack.indexOf(m_layer);
}

void QHModalFocus::cardChanged()
{
    QWidget *card = activeCard();
    QWidget *focus = QApplication::focusWidget();
    if (card && !m_shownCard) {
        // Where the focus goes back to once the card has gone.
        if (focus && !isAllowed(focus, card))
            m_before = focus;
    }
    m_shownCard = card;
    if (card)
        return;
    m_lastInCard = nullptr;
    const QPointer<QWidget> before = std::exchange(m_before, nullptr);
    // The focus that was in the card (cleared, or moved on as its control hid) returns to where
    // it was; another window's stays there.
    if ((!focus || focus->window() == m_layer->window()) && canTakeFocus(before) && before->window()->isActiveWindow())
        before->setFocus(Qt::OtherFocusReason);
}

bool QHModalFocus::focusNextPrevChild(bool next)
{
    QWidget *card = activeCard();
    if (!card)
        return false;
    const QList<QWidget *> chain = chainOf(card);
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void QHModalFocus::focusChanged(QWidget *now)
{
    QWidget *card = activeCard();
    if (!card)
        return;
    if (now && card->isAncestorOf(now))
        m_lastInCard = now;
    if (now && (now->window() != m_layer->window() || isAllowed(now, card)))
        return;
    // Judged once the change has settled: a dialog that goes clears the focus before its card
    // hides, and the window may be losing the keyboard to another one.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        pullBack();
    });
}

void QHModalFocus::pullBack()
{
    QWidget *card = activeCard();
    if (!card || !m_layer->window()->isActiveWindow())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus->window() != m_layer->window() || isAllowed(focus, card)))
        return;
    QWidget *target = m_lastInCard && card->isAncestorOf(m_lastInCard) && canTakeFocus(m_lastInCard) ? m_lastInCard.data()
                                                                                                   : nullptr;
    if (!target) {
        const QList<QWidget *> chain = chainOf(card);
        target = chain.isEmpty() ? card : chain.constFirst();
    }
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace qh

#include "moc_QHModalFocus.cpp"
