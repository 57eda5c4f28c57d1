#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QGraphicsOpacityEffect;
class QWidget;

namespace qh {

class QHAnimator;

// Brings a widget in and out with an opacity transition, for a part of a view that comes and goes
// with its state (a notice, a spinner, a row's buttons). Coming, it is shown at once and fades in
// from the opacity it has; going, it takes no clicks and gives up the keyboard at once, fades out
// and is hidden once it is gone, so it keeps its place in its layout while it fades. The change
// is a state the view shows: under static rendering it is at once, and so is a change nobody sees
// (its window is not shown); under reduce motion the policy decides. A child of the widget; the
// widget's own hide() and show() are for the presence only.
class QHFadePresence final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHFadePresence)
public:
    QHFadePresence(QWidget *widget, bool shown, std::optional<QHAnimation> animation, QHReducedMotion policy,
                   const Clock &clock = SystemClock::monotonic());

    bool isShown() const { return m_shown; }
    // `animated` false: a change the view does not animate, made at once.
    void setShown(bool shown, bool animated = true);
    // 0 gone to 1 fully there.
    double opacity() const;
    QHAnimator *animator() const { return m_opacity; }

Q_SIGNALS:
    void opacityChanged(double opacity);

private:
    void apply();

    QPointer<QWidget> m_widget;
    bool m_shown;
    std::optional<QHAnimation> m_animation;
    QHReducedMotion m_policy;
    QHAnimator *m_opacity;
    QPointer<QGraphicsOpacityEffect> m_effect;
};

} // namespace qh
