#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHMotion.h"

#include <QObject>

#include <array>
#include <optional>

class QWidget;

namespace qh {

class QHAnimator;

// A colour that fades from the token it had to the one it has now, for views that pick a fill,
// border or ink from their state. Tokens are kept, not colours, so the target resolves for the
// look in effect when drawn; no token is no colour (a fill that goes away fades out). A new
// target in the middle of a fade starts from the colour on screen, never from the last target.
// By default it fades with spring150 (a plain fade under reduce motion), as a state the view
// shows: nothing moves under static rendering. A child of the widget it repaints.
class QHColorFade final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHColorFade)
public:
    QHColorFade(QWidget *owner, const QHColorValue &initial);
    QHColorFade(QWidget *owner, const QHColorValue *initial, std::optional<QHAnimation> animation, QHReducedMotion policy,
                const Clock &clock = SystemClock::monotonic());

    // The colour drawn now (transparent for no token).
    QColor displayed(QHAppearance appearance) const;
    const QHColorValue *target() const { return m_to; }
    // Starts a fade when `next` is another token than the current one; repaints the owner.
    void retarget(const QHColorValue &next);
    void retarget(const QHColorValue *next);
    // Takes `next` at once, with no fade (a change the view does not animate).
    void jump(const QHColorValue *next);

private:
    static constexpr int looks = 4;
    QWidget *m_owner;
    std::array<QColor, looks> m_from; // what showed when the fade began, in every look
    const QHColorValue *m_to;
    std::optional<QHAnimation> m_animation;
    QHReducedMotion m_policy;
    QHAnimator *m_fade;
};

} // namespace qh
