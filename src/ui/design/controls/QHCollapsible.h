#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace qh {

class QHAnimator;

// Shows or hides one content widget in place by growing its height from zero to the content's
// natural height (top edge pinned, revealed downwards) while fading it in. The content stays
// built and measured while collapsed; a collapsed content takes no clicks, no keyboard focus and
// is absent for assistive technology, also while the closing animation still runs. Only a change
// of `expanded` animates: content that grows while open enlarges the frame at once.
class QHCollapsible : public QWidget {
    Q_OBJECT
public:
    // The style only picks the animations: accordion springs the height and eases the fade over
    // 0.25 s; reveal glides both over 0.25 s.
    enum class Style { accordion, reveal };
    Q_ENUM(Style)
    // How a change of `expanded` moves: the height and the opacity, each with its reduce-motion
    // policy. A style's: the height snaps under reduce motion and only the fade remains.
    struct Motion {
        QHAnimation height;
        QHReducedMotion heightPolicy = QHReducedMotion::Instant;
        QHAnimation opacity;
        QHReducedMotion opacityPolicy = QHReducedMotion::Fade;
    };
    static Motion motion(Style style);

    QHCollapsible(QWidget *content, bool expanded, Style style = Style::accordion, QWidget *parent = nullptr,
                  const Clock &clock = SystemClock::monotonic());
    ~QHCollapsible() override;

    QWidget *content() const { return m_content; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    Style style() const { return m_style; }
    void setStyle(Style style)
    {
        m_style = style;
        m_motion = motion(style);
    }
    // For a part that comes and goes with a motion of its own (a notice entering with the
    // spring of its view): replaces the style's.
    void setMotion(const Motion &motion) { m_motion = motion; }

    // The content's last measured natural height at the current width.
    double naturalHeight() const { return m_naturalHeight; }
    // The height shown now (0 collapsed, naturalHeight open, between while animating).
    double visibleHeight() const;
    double contentOpacity() const;
    // The animations a change of `expanded` runs with, before the reduced-motion rules.
    static QHAnimation heightAnimation(Style style);
    static QHAnimation opacityAnimation(Style style);
    // The animations the last change ran with, after them (none: it jumped).
    std::optional<QHAnimation> runningHeightAnimation() const;
    std::optional<QHAnimation> runningOpacityAnimation() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The application-wide focus watch, let go before the children go: deleting a focused child
    // moves the focus while this is no longer a collapsible.
    QMetaObject::Connection m_focusWatch;
    double measure(int width) const;
    void remeasure();
    void placeContent();
    void applyOpacity();
    void applyReachability();

    QPointer<QWidget> m_content;
    bool m_expanded;
    Style m_style;
    Motion m_motion;
    double m_naturalHeight = 0;
    QHAnimator *m_openness; // 0 collapsed, 1 open: the frame is openness × naturalHeight high
    QHAnimator *m_opacity;
    QGraphicsOpacityEffect *m_effect;
};

} // namespace qh
