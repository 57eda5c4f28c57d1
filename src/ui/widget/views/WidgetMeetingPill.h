#pragma once

#include "core/Clock.h"
#include "ui/widget/model/WidgetMeetingPillState.h"
#include "ui/widget/model/WidgetMetrics.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace qh {

// The meeting pill's arithmetic: loudness to bar heights, the pulse, the finishing spinner.
namespace MeetingWave {
// (dB + 55) / 15 within 0…3.
double intensity(double decibels);
// The repeating pulse at x seconds (linear between keyframes).
double motion(double x);
// Bar i's height (2…18) for an intensity and its motion factor.
double barHeight(int bar, double intensity, double motion);
std::array<double, 5> barHeights(double intensity, double t, bool still);
// Petal i's opacity at t seconds.
double petalOpacity(int petal, double t);
} // namespace MeetingWave

// "Notes paused", else the title when it is not empty, else "Show Notepad".
QString meetingTooltipLabel(const WidgetMeetingPillState &state);

// The meeting pill's content: the loudness wave and the stop button (a spinner while the notes
// are being finished). Redraws at most 30 times a second, only while recording with motion on.
class WidgetMeetingPillContent : public QWidget {
    Q_OBJECT
public:
    // The wave's pulse and the spinner's turn follow the clock's wall time (seconds since
    // 2001-01-01 UTC), so a content built anew carries on where the one before it stood.
    explicit WidgetMeetingPillContent(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    void setState(const WidgetMeetingPillState &state);
    void setEdge(WidgetEdge edge);
    // The meeting's loudness in dBFS (−160 is silence), read once per tick while recording.
    void setLevelSource(std::function<float()> level);
    // A fixed time for the wave and spinner (static pictures); none follows the clock.
    void setFixedTime(std::optional<double> t);
    // Whether this content draws the stop button (or the finishing spinner); without it only
    // the wave, for a layer under another that draws the control.
    void setDrawsStop(bool draws);

    QAbstractButton *stopButton() const { return m_stop; }
    // Whether frames are being drawn: only while the wave or the spinner moves on screen.
    bool isAnimating() const { return m_frames.isActive(); }
    std::function<void()> onStop;
    // The pointer over the stop's circle, the part that takes clicks.
    std::function<void(bool)> onStopHover;
    // The pointer over the square the stop takes (before the circle's enter, after its leave),
    // for a parent that lays the stop over a surface of its own.
    std::function<void(bool)> onStopCover;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool isStill() const;
    double now() const;
    void updateTimer();
    void place();
    QRectF waveFrame() const;
    QRectF stopFrame() const;

    WidgetMeetingPillState m_state;
    WidgetEdge m_edge = WidgetEdge::bottom;
    std::function<float()> m_level;
    std::optional<double> m_fixedTime;
    bool m_drawsStop = true;
    QAbstractButton *m_stop;
    QTimer m_frames;
    const Clock &m_clock;
};

// The tooltip bubble over the meeting pill: the label (cut at 300 px with a 20-px fade), a bullet
// and the word count in green.
class WidgetMeetingTooltip : public QWidget {
    Q_OBJECT
public:
    explicit WidgetMeetingTooltip(QWidget *parent = nullptr);
    void setState(const WidgetMeetingPillState &state);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WidgetMeetingPillState m_state;
};

} // namespace qh
