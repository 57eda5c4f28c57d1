#pragma once

#include "core/Clock.h"
#include "ui/widget/model/WidgetMetrics.h"
#include "ui/widget/model/WidgetPresentation.h"
#include "ui/widget/views/FlowBars.h"
#include "ui/widget/views/WidgetRecordingControls.h"
#include "ui/widget/views/WidgetShapes.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace qh {

class QHAnimator;

// A row (or column) of bars from per-bar scales; 46 by 18 (18 by 46 upright).
class FlowBarBars : public QWidget {
    Q_OBJECT
public:
    explicit FlowBarBars(QWidget *parent = nullptr);
    void setScales(const std::array<double, FlowBars::barCount> &scales);
    void setColor(const QColor &color);
    void setVertical(bool vertical);
    const std::array<double, FlowBars::barCount> &scales() const { return m_scales; }
    QSize sizeHint() const override;
    // Paints the bars into `frame` without a widget, for the pill and the benchmark.
    static void paintBars(QPainter &painter, const QRectF &frame, const std::array<double, FlowBars::barCount> &scales,
                          const QColor &color, bool vertical);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<double, FlowBars::barCount> m_scales;
    QColor m_color{255, 255, 255, 102};
    bool m_vertical = false;
};

// The eight-spoke activity indicator, 16 by 16; still under reduce motion or static rendering.
// Its phase is the clock's wall time since the reference date, so a spinner made anew (a new
// label, another edge's pill) goes on where the last one stood.
class FlowBarSpinner : public QWidget {
    Q_OBJECT
public:
    explicit FlowBarSpinner(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    QSize sizeHint() const override { return {16, 16}; }
    static void paintSpinner(QPainter &painter, const QRectF &frame, double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool isStill() const;
    void updateTimer();
    QTimer m_frames;
    const Clock &m_clock;
};

// Dim dots and the spinner, labelled `label`; in the pill, the pill itself carries the label.
class WidgetProcessingContent : public QWidget {
    Q_OBJECT
public:
    explicit WidgetProcessingContent(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    void setLabel(const QString &label);
    void setVertical(bool vertical);

private:
    FlowBarBars *m_bars;
    FlowBarSpinner *m_spinner;
    bool m_vertical = false;
    void relayout();
};

// Turns meter readings into bar scales: level windows, smoothing and the travelling wave, which
// runs at display rate only while there is a signal and motion is allowed.
class WidgetAudioVisualizer : public FlowBarBars {
    Q_OBJECT
public:
    // `now` gives seconds on a forward-only clock; tests pass their own.
    explicit WidgetAudioVisualizer(QWidget *parent = nullptr, std::function<double()> now = {});
    // The latest meter reading (average power); the first one is not sampled.
    void setAudioLevel(double averagePower);
    void setHasSignal(bool hasSignal);
    // Draws the state at `t` (the display timer calls it with the clock's time).
    void advanceTo(double t);
    const FlowBars::Level &level() const { return m_level; }
    const FlowBars::Dynamics &dynamics() const { return m_dynamics; }
    // How long until the display timer draws the next frame by itself; none while it rests.
    std::optional<std::chrono::milliseconds> nextFrameIn() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool isStill() const;
    void updateTimer();
    // isStill() as of the last show, environment change or reparenting: read at every frame.
    bool m_still = false;
    std::function<double()> m_now;
    FlowBars::Level m_level;
    FlowBars::Dynamics m_dynamics;
    std::optional<double> m_waveStart;
    bool m_hasSignal = false;
    bool m_hasFirstReading = false;
    QTimer m_frames;
};

// The white check of a successful dictation; drawn in stroke by stroke when it is first shown
// (0.35 s), faded in under reduce motion (0.08 s), settled at once under static rendering.
class WidgetSuccessCheck : public QWidget {
    Q_OBJECT
public:
    explicit WidgetSuccessCheck(bool drawsIn, QWidget *parent = nullptr);
    double progress() const { return m_progress; }
    QSize sizeHint() const override { return {16, 16}; }
    static void paintCheck(QPainter &painter, const QRectF &frame, double progress, bool fade);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_drawsIn;
    bool m_shown = false;
    bool m_fades = false;
    double m_progress;
    QPointer<QVariantAnimation> m_animation;
};

// The pill: its outline and surface for a presentation state, with the content of that state.
// Plain setters so the screens and tests can show every form.
class WidgetPillView : public QWidget {
    Q_OBJECT
public:
    explicit WidgetPillView(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setState(const WidgetPresentationState &state);
    void setEdge(WidgetEdge edge);
    void setReduceTransparency(bool on);
    void setIncreasedContrast(bool on);
    // Recording: the scales drawn by the bars (fed by the visualizer in the live widget).
    void setBarScales(const std::array<double, FlowBars::barCount> &scales);
    // Recording: the live meter the bars follow (through the visualizer); none keeps the scales
    // given above.
    void setAudioMeter(class AudioMeterModel *meter);
    // Meeting: the loudness in dBFS the wave reads; a fixed time for still pictures.
    void setMeetingLevelSource(std::function<float()> level);
    void setFixedTime(std::optional<double> t);

    // The cancel and finish controls; shown (and clickable, announced) only in the buttoned form.
    WidgetRecordingControls *recordingControls() const { return m_controls; }
    // Set by a view that draws the meeting stop control in a layer of its own over the pill.
    void setMeetingStopLifted(bool lifted) { m_meetingStopLifted = lifted; }
    // How far they show: they fade in when a held recording turns hands-free and out when it is
    // held again (ease-out, 0.12 s; 0.08 s under reduced motion), taking clicks only while shown.
    double controlsOpacity() const;

    // What assistive technologies may ask of the pill (its accessible button and its custom
    // actions); the label is the accessible name ("Start recording", "Show Notepad").
    void setAccessibleLabel(const QString &label) { setAccessibleName(label); }
    std::function<void()> onPress;
    std::function<void(WidgetEdge)> onMove;
    std::function<void()> onShowMenu;

    const WidgetPresentationState &state() const { return m_state; }
    WidgetEdge edge() const { return m_edge; }
    // The size of the current form; the pill morphs towards it (0.1 s) while shown, and its
    // paint cross-fades to the new surface (0.22 s). `shownSize` is where the morph stands.
    QSizeF pillSize() const;
    QSizeF shownSize() const { return m_shownSize; }
    bool isMorphing() const;
    WidgetSurfaceStyle surfaceStyle() const;
    QSize sizeHint() const override;
    // The microphone glyph's opacity as drawn now: 0 resting, 1 hovered, fading between them
    // with the pill's morph.
    double glyphOpacity() const { return m_glyphOpacity; }

    // One frame of the pill into `painter`, as paintEvent draws it.
    void paintPill(QPainter &painter) const;

Q_SIGNALS:
    // The morph moved the pill's size on.
    void shownSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const Clock &m_clock;
    bool m_meetingStopLifted = false;
    void rebuildContent();
    // Turns the content to the current edge, keeping it.
    void orientContent();
    void placeContent();
    void morphTo(const WidgetSurfaceStyle &previousStyle);
    void fadeSurfaceFrom(const WidgetSurfaceStyle &previousStyle);
    void followPaintSetting(const WidgetSurfaceStyle &previousStyle);
    void fadeGlyph(double to);
    void fadeControls(bool shown);
    void applyControlsFade();
    WidgetPresentationState m_state;
    WidgetEdge m_edge = WidgetEdge::bottom;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
    std::array<double, FlowBars::barCount> m_barScales;
    QPointer<QWidget> m_content;
    WidgetRecordingControls *m_controls = nullptr;
    QHAnimator *m_controlsFade = nullptr;
    QPointer<QGraphicsOpacityEffect> m_controlsEffect;
    bool m_controlsShown = false;
    std::function<float()> m_meetingLevel;
    std::optional<double> m_fixedTime;
    QPointer<class AudioMeterModel> m_meter;
    QSizeF m_shownSize;
    QPointer<QVariantAnimation> m_sizeAnimation;
    // The surface being left and how far the cross-fade has come (1: only the current one).
    WidgetSurfaceStyle m_fromStyle;
    double m_styleProgress = 1;
    QPointer<QVariantAnimation> m_styleAnimation;
    double m_glyphOpacity = 0;
    QPointer<QVariantAnimation> m_glyphAnimation;
    // The outline of the last frame painted: while recording, the bars repaint the pill behind
    // them 60 times a second at the same size.
    mutable QRectF m_outlineFrame;
    mutable QPainterPath m_outline;
};

} // namespace qh
