#pragma once

#include "ui/widget/model/WidgetNotification.h"
#include "ui/widget/model/WidgetPresentation.h"
#include "ui/widget/views/WidgetShapes.h"

#include <functional>
#include <optional>

namespace qh {

// How the root view changes the card it shows, and when the card's body becomes visible. Each
// update picks a transition; its animations report their logical end through `animate`, and a
// completion acts only while the generation it was started with is still current, so a quick
// run of changes settles on the last one. Main thread.
class WidgetCardTransitions {
public:
    enum class Kind { none, inPlace, appear, collapseAfterFade, collapseWithFade, swap, reducedMotion };
    static QString kindName(Kind kind);

    // The transition from `shown` to `next` while the widget presents `presentation`.
    static Kind choose(const std::optional<WidgetNotification> &shown, const std::optional<WidgetNotification> &next,
                       WidgetPresentationState::Kind presentation, bool reduceMotion);

    // Runs `completion` when an animation of `motion` is logically complete.
    std::function<void(const WidgetMotionValue &motion, std::function<void()> completion)> animate =
        [](const WidgetMotionValue &, std::function<void()> completion) { completion(); };
    // Announces a card whose body was revealed.
    std::function<void(const WidgetNotification &)> announce = [](const WidgetNotification &) {};
    // The shell or the body changed.
    std::function<void()> onChange = [] {};

    // The card to show changed (not for the value present when the view first appears).
    Kind update(const std::optional<WidgetNotification> &next, WidgetPresentationState::Kind presentation, bool reduceMotion);
    // Fades the body in and announces the card, if `generation` is still current.
    void revealCardContent(qint64 generation);
    // Shows a card at once with its body, as when the view first appears with it.
    void showInitially(const std::optional<WidgetNotification> &card);

    const std::optional<WidgetNotification> &shownCard() const { return m_shown; }
    bool isCardContentVisible() const { return m_contentVisible; }
    qint64 morphGeneration() const { return m_generation; }

private:
    // What an update in flight still has to do: reveal the body of the card in the shell, put
    // the next card in the shell (a swap's body still fading) and reveal it, or take the shell away.
    enum class Pending { nothing, reveal, swapFade, collapse };
    void setShown(const std::optional<WidgetNotification> &card);
    void setContentVisible(bool visible);

    std::optional<WidgetNotification> m_shown;
    bool m_contentVisible = false;
    qint64 m_generation = 0;
    Pending m_pending = Pending::nothing;
};

} // namespace qh
