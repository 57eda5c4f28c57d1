#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace qh {

class QHAnimator;

// Holds one content widget and replaces it with a cross-fade, for a part of a view that is built
// afresh when its state changes (a step, a tab, a list whose rows change form): a picture of the
// old content stays where it stood and fades out while the new content fades in, and the frame's
// height goes from the old content's to the new one's with the same animation, so what lies
// below moves instead of jumping. A replacement without an animation is at once; it is a state
// the view shows, so static rendering makes it at once too, and under reduce motion the policy
// decides. The content is pinned to the top at its natural height for the frame's width; outside
// a replacement the frame follows that height at once. The new content is live from the start.
class QHTransitionFrame : public QWidget {
    Q_OBJECT
public:
    explicit QHTransitionFrame(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    QWidget *content() const { return m_content; }
    // Puts `next` in place of the content; the old content is deleted.
    void replace(QWidget *next, const std::optional<QHAnimation> &animation = std::nullopt,
                 QHReducedMotion policy = QHReducedMotion::Fade);
    // The same for a content that its owner changes in place: called just before the change, it
    // keeps a picture of the content as it is, which fades out while the changed content fades in.
    void crossFade(const std::optional<QHAnimation> &animation, QHReducedMotion policy = QHReducedMotion::Fade);
    bool isReplacing() const;
    QHAnimator *animator() const { return m_motion; }
    // The height shown now.
    double shownHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The shown height moved (each frame of a replacement, and when the content's own height
    // changes).
    void shownHeightChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Pictures the content as it shows now, for a change that follows.
    void leaveFrom(QWidget *old);
    void run(const std::optional<QHAnimation> &animation, QHReducedMotion policy);
    double naturalHeight(int width) const;
    void place();
    void apply();
    void finish();

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_leaving;
    bool m_showsLeaving = false; // the picture stands for an old content now
    QPointer<QGraphicsOpacityEffect> m_effect;
    QHAnimator *m_motion; // 0 at the old content, 1 at the new
    double m_fromHeight = 0;
};

} // namespace qh
