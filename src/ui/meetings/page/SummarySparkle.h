#pragma once

#include "core/Clock.h"

#include <QWidget>

namespace qh {

class QHFrameTimeline;

// The Summary tab's sparkles, 13 px, in the tab's own ink. While spinning they turn once every
// two seconds, clockwise, in step with every other one on screen; under reduce motion or static
// rendering they stand still. Hidden from accessibility. Main thread.
class SummarySparkle final : public QWidget {
    Q_OBJECT
public:
    explicit SummarySparkle(bool spinning, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    // The turn drawn now, in degrees; 0 while still.
    double angle() const;
    bool isTicking() const;
    QSize sizeHint() const override { return {13, 13}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool turns() const;

    bool m_spinning;
    QHFrameTimeline *m_timeline;
};

} // namespace qh
