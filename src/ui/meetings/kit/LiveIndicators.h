#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace qh {

class MeetingCoordinator;
class QHAnimator;
class QHBreathing;

// The numbers behind the live recording indicators, kept apart from the views so they can be
// checked without a display.
namespace LiveIndicatorMath {
// (dB + 55) / 30 in single precision, clamped to 0...1; no reading shows a mid level.
float waveformLevel(std::optional<float> levelDBFS);
// The height of bar `index` at `t` seconds: a wave travelling along the row, scaled by the level
// and never shorter than 3.
double barHeight(int index, double t, float level, double height);
// 2.5 wide bars, 2 apart.
double waveformWidth(int bars);
// The phrase shown after `index` advances; empty without phrases.
QString shimmerPhrase(const QStringList &phrases, int index);
// The recording clock's text, "%02d:%02d" or "%d:%02d:%02d"; anything not finite reads 00:00.
QString clockText(double seconds);
// The level the recording cluster shows: -160 without a session, the louder track when system
// audio is recorded, else the microphone alone.
float clusterLevel(bool hasSession, float microphone, float system, bool capturesSystemAudio);
} // namespace LiveIndicatorMath

// A row of thin bars in the live colour that ripple with the recording level. Redraws at most
// 30 times a second while shown; still (drawn once at t = 0) under reduce motion or static
// rendering. Hidden from accessibility. Main thread.
class LiveWaveform final : public QWidget {
    Q_OBJECT
public:
    LiveWaveform(int bars, double height, std::function<float()> levelDBFS = {}, QWidget *parent = nullptr,
                 const Clock &clock = SystemClock::monotonic());

    bool isStill() const;
    bool isTicking() const;
    // The level and time this frame is drawn with.
    float currentLevel() const;
    double currentTime() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateTimer();

    int m_bars;
    double m_height;
    std::function<float()> m_level;
    const Clock &m_clock;
    QTimer *m_timer;
};

// A breathing dot in the live colour, `size` across. Hidden from accessibility.
class LiveDot final : public QWidget {
    Q_OBJECT
public:
    explicit LiveDot(double size, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    QHBreathing *breathing() const { return m_breathing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    QHBreathing *m_breathing;
};

// A one-line progress caption that moves through its phrases, one per `interval`, with a sheen
// sweeping across the glyphs at the start of each. Under reduce motion or static rendering the
// sheen is gone; a cycle that was never started (still when shown) keeps the first phrase.
// Read as plain text. Main thread; delays run on the injected clock.
class ShimmerText final : public QWidget {
    Q_OBJECT
public:
    ShimmerText(QStringList phrases, Duration interval, QHTextStyle style, std::optional<QHDynamicColor> color = {},
                QWidget *parent = nullptr, Clock &clock = SystemClock::monotonic());
    ~ShimmerText() override;

    // A new list restarts the cycle; the count of advances carries on.
    void setPhrases(const QStringList &phrases);
    const QStringList &phrases() const { return m_phrases; }
    QString currentPhrase() const;
    int index() const { return m_index; }
    double sweep() const;
    QHAnimator *sweepAnimator() const { return m_sweep; }
    bool isCycling() const { return m_cycling; }
    bool showsSheen() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void start();
    void stop();
    void cycle();

    QStringList m_phrases;
    Duration m_interval;
    QHTextStyle m_style;
    std::optional<QHDynamicColor> m_color;
    Clock &m_clock;
    int m_index = 0;
    QString m_previous;
    bool m_cycling = false;
    QHAnimator *m_sweep;
    QHAnimator *m_change; // 0 -> 1 as a new phrase replaces the previous one
    std::shared_ptr<void> m_pending;
};

// The elapsed recording time of the current meeting, in tabular figures; follows the
// coordinator's recorded seconds when given one.
class MeetingClockText final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingClockText(MeetingCoordinator *coordinator = nullptr, QWidget *parent = nullptr);

    void setSeconds(double seconds);
    void setColor(std::optional<QHDynamicColor> color);
    QString text() const { return m_text; }
    static const QHTextStyle &textStyle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QHDynamicColor> m_color;
};

// The colour content is drawn in: the given one, else the inherited (palette) text colour.
QColor optionalForeground(const std::optional<QHDynamicColor> &color, const QWidget *widget);

// The live waveform beside the recording clock, fed from the coordinator's recording.
class LiveRecordingCluster final : public QWidget {
    Q_OBJECT
public:
    explicit LiveRecordingCluster(MeetingCoordinator *coordinator, QWidget *parent = nullptr,
                                  const Clock &clock = SystemClock::monotonic());

    LiveWaveform *waveform() const { return m_waveform; }
    MeetingClockText *clockText() const { return m_clock; }
    // What the waveform reads on each frame.
    float level() const;

private:
    QPointer<MeetingCoordinator> m_coordinator;
    LiveWaveform *m_waveform;
    MeetingClockText *m_clock;
};

} // namespace qh
