#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace qh {

class QHAnimator;
class QHFrameTimeline;

namespace QHActivityMath {
// The skeleton's opacity at `t` seconds since the reference date: 0.1 rising to 0.2 over one
// second on the (0.4, 0, 0.6, 1) curve and falling back over the next; 0.15 when still.
double skeletonOpacity(double t, bool still);
} // namespace QHActivityMath

// One line of text that rolls to a new value: the old text slides 10 up and fades out while the
// new one rises from 10 below and fades in, with `roll`. Under reduce motion the two only
// cross-fade (easeOut120), unless the policy keeps the roll as it is; without `roll` or under
// static rendering the text swaps at once. The lines keep their leading edge (or the trailing
// one, when aligned so) and never show outside the view.
class QHRollingText : public QWidget {
    Q_OBJECT
public:
    QHRollingText(const QString &text, const QHTextStyle &style, std::optional<QHAnimation> roll = std::nullopt,
                  QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    QString text() const { return m_text; }
    void setText(const QString &text);
    const QHTextStyle &style() const { return m_style; }
    void setStyle(const QHTextStyle &style);
    const std::optional<QHAnimation> &roll() const { return m_roll; }
    void setRoll(std::optional<QHAnimation> roll);
    // What reduce motion does to the roll: a cross-fade (the default), or nothing (Keep).
    void setReducedMotion(QHReducedMotion policy);
    // Qt::AlignLeft (the default) or Qt::AlignRight: the edge the lines keep.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }
    // The text's colour; none: the `foreground` token.
    void setColor(std::optional<QHDynamicColor> color);

    // The line leaving (empty when none) and the state of the change as drawn now.
    QString outgoingText() const;
    // Every line still leaving, oldest first: a change that comes mid-roll sends the arriving
    // line off from where it stands while the earlier ones finish their own way out.
    QStringList leavingTexts() const;
    bool isRolling() const;
    const std::optional<QHAnimation> &runningAnimation() const;
    // Vertical offsets and opacities of the incoming line and of the newest leaving one.
    struct Line {
        double offset = 0;
        double opacity = 1;
    };
    Line incomingLine() const;
    Line outgoingLine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A line on its way out: from where it stood when it was replaced to 10 up (in place when
    // it only fades), fully faded.
    struct LaterDeleter {
        void operator()(QObject *object) const;
    };
    struct Leaving {
        QString text;
        Line from;
        bool slides = true;
        // 0 when it started leaving, 1 when gone; it goes once its own signals are done.
        std::unique_ptr<QHAnimator, LaterDeleter> progress;
    };
    Line leavingLine(const Leaving &leaving) const;

    QString m_text;
    std::vector<Leaving> m_leaving;
    const Clock &m_clock;
    QHTextStyle m_style;
    std::optional<QHAnimation> m_roll;
    std::optional<QHDynamicColor> m_color;
    QHReducedMotion m_reducedMotion = QHReducedMotion::Fade;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_slides = true;
    QHAnimator *m_progress; // 0 at the change, 1 when the new text has arrived
};

// A design-system icon turning continuously, one turn per `period` seconds in step with the wall
// clock; unrotated under static rendering. It does not look at reduce motion: callers show a
// plain icon then. Assistive technologies read "Loading".
class QHSpinningIcon : public QWidget {
    Q_OBJECT
public:
    QHSpinningIcon(QHIconName name, std::optional<double> size, double period, QWidget *parent = nullptr,
                   const Clock &clock = SystemClock::monotonic());

    QHIconName name() const { return m_name; }
    void setName(QHIconName name);
    void setIconSize(std::optional<double> size);
    double period() const { return m_period; }
    void setPeriod(double period);
    void setColor(std::optional<QHDynamicColor> color);

    bool isStatic() const;
    bool isTicking() const;
    // The angle in degrees as drawn now.
    double rotation() const;
    double effectiveSize() const;

    // The icon in `box` turned by `degrees` about the box's centre, as the view draws it: for a
    // control that spins its own glyph (a sync button's) in step with the spinning icons.
    static void paint(QPainter &painter, const QRectF &box, QHIconName name, const QColor &color,
                      const QHIcon::Options &options, double degrees, double iconSize, double iconStroke,
                      double textShift = 0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_name;
    std::optional<double> m_size;
    double m_period;
    std::optional<QHDynamicColor> m_color;
    QHFrameTimeline *m_timeline;
};

// A grey placeholder that breathes between 0.1 and 0.2 opacity of neutral800 every two seconds,
// all skeletons in step; still at 0.15 under reduce motion or static rendering. A capsule
// without `radius`, else a continuous rounded rectangle. Without `width` it takes the width
// offered. Hidden from assistive technologies.
class QHSkeleton : public QWidget {
    Q_OBJECT
public:
    QHSkeleton(std::optional<double> width, double height, std::optional<double> radius = std::nullopt,
               QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setBlockWidth(std::optional<double> width);
    void setBlockHeight(double height);
    void setRadius(std::optional<double> radius);

    bool isStill() const;
    bool isTicking() const;
    double fillOpacity() const;
    // The block as drawn, centred in the view.
    QRectF blockRect() const;
    QPainterPath blockShape() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    std::optional<double> m_width;
    double m_height;
    std::optional<double> m_radius;
    QHFrameTimeline *m_timeline;
};

} // namespace qh
