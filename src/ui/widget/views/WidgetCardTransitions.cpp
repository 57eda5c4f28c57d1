#include "ui/widget/views/WidgetCardTransitions.h"

namespace qh {

QString WidgetCardTransitions::kindName(Kind kind)
{
    switch (kind) {
    case Kind::none: return QStringLiteral("none");
    case Kind::inPlace: return QStringLiteral("inPlace");
    case Kind::appear: return QStringLiteral("appear");
    case Kind::collapseAfterFade: return QStringLiteral("collapseAfterFade");
    case Kind::collapseWithFade: return QStringLiteral("collapseWithFade");
    case Kind::swap: return QStringLiteral("swap");
    case Kind::reducedMotion: return QStringLiteral("reducedMotion");
    }
    return {};
}

WidgetCardTransitions::Kind WidgetCardTransitions::choose(const std::optional<WidgetNotification> &shown,
                                                          const std::optional<WidgetNotification> &next,
                                                          WidgetPresentationState::Kind presentation, bool reduceMotion)
{
    using P = WidgetPresentationState::Kind;
    if (!shown && !next)
        return Kind::none;
    if (shown && next && shown->id == next->id)
        return *shown == *next ? Kind::none : Kind::inPlace;
    if (reduceMotion)
        return Kind::reducedMotion;
    if (!shown)
        return Kind::appear;
    if (!next) {
        // Going back to the resting pill (or another card state) lets the body fade first; any
        // other form morphs the shell while the body fades.
        const bool resting = presentation == P::card || presentation == P::idle || presentation == P::idleHover;
        return resting ? Kind::collapseAfterFade : Kind::collapseWithFade;
    }
    return Kind::swap;
}

void WidgetCardTransitions::setShown(const std::optional<WidgetNotification> &card)
{
    m_shown = card;
    onChange();
}

void WidgetCardTransitions::setContentVisible(bool visible)
{
    if (m_contentVisible == visible)
        return;
    m_contentVisible = visible;
    onChange();
}

void WidgetCardTransitions::showInitially(const std::optional<WidgetNotification> &card)
{
    m_shown = card;
    m_contentVisible = card.has_value();
    m_pending = Pending::nothing;
    onChange();
}

WidgetCardTransitions::Kind WidgetCardTransitions::update(const std::optional<WidgetNotification> &next,
                                                          WidgetPresentationState::Kind presentation, bool reduceMotion)
{
    const Kind kind = choose(m_shown, next, presentation, reduceMotion);
    if (kind == Kind::none || kind == Kind::inPlace) {
        // The same card again must not strand an appear or swap in flight: its reveal still runs
        // (the generation stays). A collapse in flight is called off instead, and so is a swap
        // whose shell still holds this card: left to run, it would put the card that was
        // superseded on screen. The body of the card that stays comes back (it was announced
        // when it first came).
        if (kind == Kind::inPlace)
            setShown(next);
        if (m_pending == Pending::collapse || m_pending == Pending::swapFade) {
            ++m_generation;
            m_pending = Pending::nothing;
            setContentVisible(true);
        }
        return kind;
    }

    const qint64 g = ++m_generation;
    switch (kind) {
    case Kind::none:
    case Kind::inPlace: break;
    case Kind::appear:
        m_pending = Pending::reveal;
        setContentVisible(false);
        setShown(next);
        animate(WidgetMotion::snapSpring(), [this, g] { revealCardContent(g); });
        break;
    case Kind::collapseAfterFade:
        m_pending = Pending::collapse;
        setContentVisible(false);
        animate(WidgetMotion::quickFadeOut(), [this, g] {
            if (g != m_generation)
                return;
            m_pending = Pending::nothing;
            setShown(std::nullopt);
        });
        break;
    case Kind::collapseWithFade:
        m_pending = Pending::nothing;
        setContentVisible(false);
        setShown(std::nullopt);
        break;
    case Kind::swap:
        m_pending = Pending::swapFade;
        setContentVisible(false);
        animate(WidgetMotion::quickFadeOut(), [this, g, next] {
            if (g != m_generation)
                return;
            m_pending = Pending::reveal;
            setShown(next);
            animate(WidgetMotion::snapSpring(), [this, g] { revealCardContent(g); });
        });
        break;
    case Kind::reducedMotion:
        m_pending = Pending::nothing;
        m_shown = next;
        m_contentVisible = next.has_value();
        onChange();
        if (next)
            announce(*next);
        break;
    }
    return kind;
}

void WidgetCardTransitions::revealCardContent(qint64 generation)
{
    if (generation != m_generation)
        return;
    m_pending = Pending::nothing;
    setContentVisible(true);
    if (m_shown)
        announce(*m_shown);
}

} // namespace qh
