#pragma once

#include "ui/widget/views/WidgetShapes.h"

#include <QGraphicsOpacityEffect>

class QImage;

namespace qh {

class Clock;
class QHAnimator;

// Pulls every pixel of a premultiplied ARGB image toward its luminance; `amount` 0 leaves the
// image as it is, 1 makes it fully grey.
void widgetGreyscale(QImage &image, double amount);

// The opacity effect of a widget view that also scales its content about the centre and draws
// it in greyscale: a card's body entering, the dimmed meeting pill. At scale 1 without grey it
// is a plain opacity effect. Main thread.
class WidgetContentEffect final : public QGraphicsOpacityEffect {
    Q_OBJECT
public:
    explicit WidgetContentEffect(QObject *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);
    double greyscale() const { return m_greyscale; }
    void setGreyscale(double amount);

protected:
    void draw(QPainter *painter) override;

private:
    double m_scale = 1;
    double m_greyscale = 0;
};

// Eased progress from 0 to 1 over one of the widget's motion values, read from a clock (a test
// moves a ManualClock); frames come from the design system's animator, which runs only while
// the progress moves. Main thread; the owner widget is the QObject parent.
class WidgetFadeRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WidgetFadeRun)
public:
    WidgetFadeRun(QWidget *owner, const Clock &clock);

    // Starts over from 0; a run in flight is abandoned without `finished`.
    void start(const WidgetMotionValue &motion);
    // Ends a run in flight now, at 1, with `finished`.
    void finish();
    bool isRunning() const;
    double progress() const;

Q_SIGNALS:
    void progressed(double eased);
    void finished();

private:
    QHAnimator *m_animator;
    QEasingCurve m_curve;
};

} // namespace qh
