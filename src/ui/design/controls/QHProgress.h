#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"

#include <QLocale>
#include <QWidget>

#include <optional>

namespace qh {

class QHAnimator;
class QHFrameTimeline;

// The arithmetic of the progress indicators, apart from their widgets.
namespace QHProgressMath {
// The spinner's turn in degrees (clockwise, 0 at three o'clock) at `t` seconds since the
// reference date for a turn of `period` seconds.
double rotation(double t, double period);
// The indeterminate bar's eased phase (0 to 1) at `t`: 1.5 s cycles on the ease-in-out curve.
double indeterminatePhase(double t);
// The accent segment of an indeterminate bar `width` wide, as its left edge and width: a still
// third in the middle when `still`, else sweeping from wholly before the bar to wholly past it.
struct Segment {
    double x = 0;
    double width = 0;
};
Segment indeterminateSegment(double width, bool still, double phase);
// A progress value clamped to 0…1 for drawing.
double fraction(double value);
// The value as a whole percentage in the pattern of `locale` ("42%", "42 %" in French), from the
// unclamped value.
QString percentText(double value, const QLocale &locale = QLocale());
// The number of segments of a step progress (at least one) and whether step `i` is filled.
qint64 stepSegments(qint64 count);
bool stepFilled(qint64 i, qint64 current);
// "Step 2 of 4", the numbers formatted in `locale`.
QString stepLabel(qint64 current, qint64 count, const QLocale &locale = QLocale());
} // namespace QHProgressMath

// A turning ring with a bright head and a fading tail, `size` square, in the foreground colour
// (or the colour given). All spinners of one period turn in step with the wall clock. It fades
// in over 0.3 s each time it is shown, also under reduce motion; under static rendering it is
// still (head at three o'clock) and opaque at once. Assistive technologies read "Loading".
class QHSpinner : public QWidget {
    Q_OBJECT
public:
    enum class Period { standard, sync };
    static double periodSeconds(Period period);

    explicit QHSpinner(double size = 16, Period period = Period::standard, QWidget *parent = nullptr,
                       const Clock &clock = SystemClock::monotonic());

    double spinnerSize() const { return m_size; }
    void setSpinnerSize(double size);
    Period period() const { return m_period; }
    void setPeriod(Period period);
    // The ring's colour; none: the `foreground` token.
    void setColor(std::optional<QHDynamicColor> color);

    bool isStatic() const;
    // The turn and opacity as drawn now.
    double rotation() const;
    double opacity() const;
    bool isTicking() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double m_size;
    Period m_period;
    std::optional<QHDynamicColor> m_color;
    QHFrameTimeline *m_timeline;
    QHAnimator *m_appear; // 0 before the first appearance, 1 once faded in
};

// A determinate bar 6 high and as wide as offered: a capsule track and a capsule fill as wide as
// the clamped value. A change of value moves the fill with the bar's animation (none: a jump),
// under the fade policy. Assistive technologies read the value as a percentage; the caller
// gives the name (setAccessibleName).
class QHProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit QHProgressBar(double value = 0, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    double value() const { return m_value; }
    void setValue(double value);
    const QHDynamicColor &tint() const { return m_tint; }
    void setTint(const QHDynamicColor &tint);
    const QHDynamicColor &track() const { return m_track; }
    void setTrack(const QHDynamicColor &track);
    const std::optional<QHAnimation> &animation() const { return m_animation; }
    void setAnimation(std::optional<QHAnimation> animation);
    // What reduce motion makes of the fill's move (a fade unless set).
    void setReducedMotion(QHReducedMotion policy) { m_reducedMotion = policy; }

    // The fill's fraction of the width as drawn now, and the animation moving it.
    double displayedFraction() const;
    const std::optional<QHAnimation> &runningAnimation() const;
    QRectF fillRect() const;

    QSize sizeHint() const override { return {120, 6}; }
    QSize minimumSizeHint() const override { return {6, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value;
    QHDynamicColor m_tint = QHColor::primary;
    QHDynamicColor m_track = QHColor::neutral200;
    std::optional<QHAnimation> m_animation;
    QHReducedMotion m_reducedMotion = QHReducedMotion::Fade;
    QHAnimator *m_fill;
};

// A bar `width` wide and 4 high whose accent segment sweeps across the track every 1.5 s,
// easing in and out. Under reduce motion or static rendering a still third sits in the middle.
// Assistive technologies read "Loading".
class QHIndeterminateBar : public QWidget {
    Q_OBJECT
public:
    explicit QHIndeterminateBar(double width = 160, QWidget *parent = nullptr,
                                const Clock &clock = SystemClock::monotonic());

    double barWidth() const { return m_width; }
    void setBarWidth(double width);
    bool isStill() const;
    bool isTicking() const;
    // The accent segment as drawn now.
    QHProgressMath::Segment segment() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_width;
    QHFrameTimeline *m_timeline;
};

// A row of 42 × 4 capsules 10 apart, one per step: the steps up to the current one dark, the
// rest light. A change of the current step cross-fades the colours over 0.3 s (also under reduce
// motion). Assistive technologies read "Step 2 of 4".
class QHStepProgress : public QWidget {
    Q_OBJECT
public:
    explicit QHStepProgress(qint64 current = 1, qint64 count = 1, QWidget *parent = nullptr,
                            const Clock &clock = SystemClock::monotonic());

    qint64 current() const { return m_current; }
    void setCurrent(qint64 current);
    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    QString label() const;

    // Segment `i` (from 1) as drawn now.
    QRectF segmentRect(qint64 i) const;
    QColor segmentColor(qint64 i, QHAppearance appearance) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_current;
    qint64 m_previous;
    qint64 m_count;
    QHAnimator *m_change; // 0 at the previous step's colours, 1 at the current one's
};

} // namespace qh
