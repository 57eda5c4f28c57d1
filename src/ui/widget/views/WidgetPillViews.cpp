#include "ui/widget/views/WidgetPillViews.h"

#include "audio/AudioMeter.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/widget/views/WidgetMeetingPill.h"
#include "ui/widget/views/WidgetPillAccessibility.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qh {

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool motionStill(const QWidget *widget)
{
    return env::value(widget, qhReduceMotion) || env::value(widget, qhStaticRendering);
}

// Forms that share one content: the resting and hovered pill, the held and buttoned recording.
// Between them the content stays (the live bars keep their windows and smoothing); any other
// change replaces it.
int contentIdentity(WidgetPresentationState::Kind kind)
{
    using Kind = WidgetPresentationState::Kind;
    switch (kind) {
    case Kind::idleHover: return int(Kind::idle);
    case Kind::recordingButtoned: return int(Kind::recordingHeld);
    default: return int(kind);
    }
}

// The paint `t` of the way from one surface to another, as the cross-fade draws it.
WidgetSurfaceStyle mixedStyle(const WidgetSurfaceStyle &from, const WidgetSurfaceStyle &to, double t)
{
    WidgetSurfaceStyle style = to;
    style.fill = mixColors(from.fill, to.fill, t);
    style.border = mixColors(from.border, to.border, t);
    style.borderWidth = from.borderWidth + (to.borderWidth - from.borderWidth) * t;
    return style;
}

constexpr auto frameInterval = std::chrono::milliseconds(16);
constexpr auto readingFrameGap = frameInterval * 3 / 2;

} // namespace

// ---- Bars ---------------------------------------------------------------------------------------

FlowBarBars::FlowBarBars(QWidget *parent)
    : QWidget(parent)
{
    m_scales.fill(1);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize FlowBarBars::sizeHint() const { return m_vertical ? QSize(18, 46) : QSize(46, 18); }

void FlowBarBars::setScales(const std::array<double, FlowBars::barCount> &scales)
{
    if (scales == m_scales)
        return;
    m_scales = scales;
    update();
}

void FlowBarBars::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FlowBarBars::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    setFixedSize(sizeHint());
    update();
}

void FlowBarBars::paintBars(QPainter &painter, const QRectF &frame, const std::array<double, FlowBars::barCount> &scales,
                            const QColor &color, bool vertical)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.translate(frame.topLeft());
    for (int i = 0; i < FlowBars::barCount; ++i) {
        const double s = scales[size_t(i)];
        const QRectF bar = FlowBars::barRect(i, s, frame.size(), vertical);
        // Corners: 0.5 across the bar, s/2 along it, so a taller bar has longer rounded ends.
        const double along = s / 2;
        painter.drawRoundedRect(bar, vertical ? along : 0.5, vertical ? 0.5 : along);
    }
    painter.restore();
}

void FlowBarBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBars(painter, rect(), m_scales, m_color, m_vertical);
}

// ---- Spinner ------------------------------------------------------------------------------------

FlowBarSpinner::FlowBarSpinner(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_clock(clock)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool FlowBarSpinner::isStill() const { return motionStill(this); }

void FlowBarSpinner::updateTimer()
{
    if (isVisible() && !isStill())
        m_frames.start();
    else
        m_frames.stop();
}

void FlowBarSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void FlowBarSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

bool FlowBarSpinner::event(QEvent *event)
{
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        updateTimer();
        update();
    }
    return QWidget::event(event);
}

void FlowBarSpinner::paintSpinner(QPainter &painter, const QRectF &frame, double t)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 8; ++i) {
        painter.save();
        painter.translate(frame.center());
        painter.rotate(i * 45.0);
        painter.translate(0, -6);
        QColor color = FlowBars::spinnerColor;
        color.setAlphaF(float(FlowBars::spokeOpacity(i, t)));
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(-1, -2.5, 2, 5), 1, 1);
        painter.restore();
    }
    painter.restore();
}

void FlowBarSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSpinner(painter, rect(), isStill() ? 0.0 : referenceSeconds(m_clock));
}

// ---- Processing ---------------------------------------------------------------------------------

WidgetProcessingContent::WidgetProcessingContent(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_bars(new FlowBarBars(this))
    , m_spinner(new FlowBarSpinner(this, clock))
{
    m_bars->setColor(FlowBars::barColor(false));
    relayout();
}

void WidgetProcessingContent::setLabel(const QString &label) { setAccessibleName(label); }

void WidgetProcessingContent::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    m_bars->setVertical(vertical);
    relayout();
}

void WidgetProcessingContent::relayout()
{
    // One layout switched as a whole keeps the children (and the spinner's phase).
    delete layout();
    auto *box = new QBoxLayout(m_vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(m_bars, 0, Qt::AlignCenter);
    box->addWidget(m_spinner, 0, Qt::AlignCenter);
}

// ---- Visualizer ---------------------------------------------------------------------------------

WidgetAudioVisualizer::WidgetAudioVisualizer(QWidget *parent, std::function<double()> now)
    : FlowBarBars(parent)
    , m_now(now ? std::move(now) : std::function<double()>(steadySeconds))
{
    setColor(FlowBars::barColor(false));
    m_still = isStill();
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        if (m_frames.intervalAsDuration() != frameInterval)
            m_frames.setInterval(frameInterval);
        advanceTo(m_now());
    });
}

void WidgetAudioVisualizer::setAudioLevel(double averagePower)
{
    if (!m_hasFirstReading) {
        // The value present when the view appears is not a reading.
        m_hasFirstReading = true;
        return;
    }
    const double now = m_now();
    FlowBars::addReading(m_level, m_dynamics, averagePower, now);
    advanceTo(now);
    // That drew a frame: the display timer waits a frame and a half from here, so a meter that
    // reports about as often as the display refreshes (the recorder's 17 ms) draws every frame
    // itself and the timer only fills the gaps of a slower one.
    if (m_frames.isActive())
        m_frames.start(readingFrameGap);
}

std::optional<std::chrono::milliseconds> WidgetAudioVisualizer::nextFrameIn() const
{
    if (!m_frames.isActive())
        return std::nullopt;
    return m_frames.remainingTimeAsDuration();
}

void WidgetAudioVisualizer::setHasSignal(bool hasSignal)
{
    m_hasSignal = hasSignal;
    m_waveStart = hasSignal ? std::optional(m_now()) : std::nullopt;
    updateTimer();
    advanceTo(m_now());
}

void WidgetAudioVisualizer::advanceTo(double t)
{
    const double elapsed = m_waveStart ? t - *m_waveStart : 0;
    setScales(FlowBars::scales(m_dynamics.value, m_hasSignal, elapsed, m_still));
    setColor(FlowBars::barColor(m_hasSignal));
}

bool WidgetAudioVisualizer::isStill() const { return motionStill(this); }

void WidgetAudioVisualizer::updateTimer()
{
    m_still = isStill();
    if (isVisible() && m_hasSignal && !m_still)
        m_frames.start();
    else
        m_frames.stop();
}

void WidgetAudioVisualizer::showEvent(QShowEvent *event)
{
    FlowBarBars::showEvent(event);
    updateTimer();
}

void WidgetAudioVisualizer::hideEvent(QHideEvent *event)
{
    FlowBarBars::hideEvent(event);
    updateTimer();
}

bool WidgetAudioVisualizer::event(QEvent *event)
{
    if (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::ParentChange) {
        updateTimer();
        advanceTo(m_now());
    }
    return FlowBarBars::event(event);
}

// ---- Success check ------------------------------------------------------------------------------

WidgetSuccessCheck::WidgetSuccessCheck(bool drawsIn, QWidget *parent)
    : QWidget(parent)
    , m_drawsIn(drawsIn)
    , m_progress(drawsIn ? 0 : 1)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(16, 16);
}

void WidgetSuccessCheck::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (!m_drawsIn)
        return;
    if (env::value(this, qhStaticRendering)) {
        m_progress = 1;
        update();
        return;
    }
    m_fades = env::value(this, qhReduceMotion);
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(m_fades ? 80 : 350);
    animation->setEasingCurve(easingCurve(QHMotion::easeOut));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WidgetSuccessCheck::paintCheck(QPainter &painter, const QRectF &frame, double progress, bool fade)
{
    if (progress <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = 12;
    const QRectF box(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    QPen pen(WidgetPalette::paper, side * 3.0 / 24.0 * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (fade) {
        painter.setOpacity(painter.opacity() * progress);
        painter.drawPath(QHIcon::scaledOutline(QHIconName::check, box));
    } else {
        painter.drawPath(QHIcon::strokeReveal(QHIconName::check, box, progress));
    }
    painter.restore();
}

void WidgetSuccessCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCheck(painter, rect(), m_progress, m_fades);
}

// ---- Pill ---------------------------------------------------------------------------------------

WidgetPillView::WidgetPillView(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_clock(clock)
{
    m_barScales.fill(1);
    setAttribute(Qt::WA_TranslucentBackground);
    WidgetPillAccessible::install();
    m_controls = new WidgetRecordingControls(this);
    m_controls->hide();
    m_controlsFade = new QHAnimator(this, 0, clock);
    m_controlsFade->setObjectName(QStringLiteral("controlsFade"));
    connect(m_controlsFade, &QHAnimator::valueChanged, this, &WidgetPillView::applyControlsFade);
    m_shownSize = pillSize();
    rebuildContent();
}

bool WidgetPillView::isMorphing() const
{
    return m_sizeAnimation && m_sizeAnimation->state() == QAbstractAnimation::Running;
}

void WidgetPillView::morphTo(const WidgetSurfaceStyle &previousStyle)
{
    const QSizeF target = pillSize();
    // The size is motion: under reduced motion it changes at once. The paint's cross-fade is
    // none, so it stays; a still picture (or one off screen) takes both at once.
    const bool fades = isVisible() && !env::value(this, qhStaticRendering);
    const bool animated = fades && !motionStill(this);
    if (m_sizeAnimation)
        m_sizeAnimation->stop();
    if (!fades) {
        if (m_styleAnimation)
            m_styleAnimation->stop();
        m_styleProgress = 1;
    }
    if (!animated) {
        m_shownSize = target;
        Q_EMIT shownSizeChanged();
    } else if (target != m_shownSize) {
        auto *size = new QVariantAnimation(this);
        const WidgetMotionValue &motion = WidgetMotion::quickEase();
        size->setDuration(int(motion.duration.count()));
        size->setEasingCurve(motion.curve);
        size->setStartValue(m_shownSize);
        size->setEndValue(target);
        connect(size, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_shownSize = v.toSizeF();
            Q_EMIT shownSizeChanged();
        });
        m_sizeAnimation = size;
        size->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (fades)
        fadeSurfaceFrom(previousStyle);
}

// A form with the same paint lets a cross-fade in flight towards it finish; stopped, it would
// leave the pill in the paint it was fading from.
void WidgetPillView::fadeSurfaceFrom(const WidgetSurfaceStyle &previousStyle)
{
    if (!(previousStyle == surfaceStyle())) {
        // Cross-fades from what was drawn, also from the middle of an earlier cross-fade.
        if (m_styleAnimation)
            m_styleAnimation->stop();
        m_fromStyle = m_styleProgress < 1 ? mixedStyle(m_fromStyle, previousStyle, m_styleProgress) : previousStyle;
        m_styleProgress = 0;
        auto *style = new QVariantAnimation(this);
        const WidgetMotionValue &motion = WidgetMotion::surfaceChange();
        style->setDuration(int(motion.duration.count()));
        style->setEasingCurve(motion.curve);
        style->setStartValue(0.0);
        style->setEndValue(1.0);
        connect(style, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_styleProgress = v.toDouble();
            update();
        });
        m_styleAnimation = style;
        style->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// The glyph fades with the pill's morph (quick ease), at once under reduced motion or off screen.
void WidgetPillView::fadeGlyph(double to)
{
    if (m_glyphAnimation)
        m_glyphAnimation->stop();
    if (!isVisible() || motionStill(this)) {
        m_glyphOpacity = to;
        return;
    }
    auto *fade = new QVariantAnimation(this);
    const WidgetMotionValue &motion = WidgetMotion::quickEase();
    fade->setDuration(int(motion.duration.count()));
    fade->setEasingCurve(motion.curve);
    fade->setStartValue(m_glyphOpacity);
    fade->setEndValue(to);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_glyphOpacity = v.toDouble();
        update();
    });
    m_glyphAnimation = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// A held recording that becomes hands-free fades its controls in, and one held again fades them
// out (ease-out, 0.12 s; 0.08 s under reduced motion): they take clicks from the start of the
// fade in and none from the start of the fade out.
void WidgetPillView::fadeControls(bool shown)
{
    m_controlsShown = shown;
    m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown)
        m_controls->show();
    if (!isVisible()) {
        m_controlsFade->setValue(shown ? 1 : 0);
    } else {
        const QHAnimation &motion = env::value(this, qhReduceMotion) ? QHMotion::easeOut80() : QHMotion::easeOut120();
        m_controlsFade->animateTo(shown ? 1 : 0, motion, QHReducedMotion::Keep);
    }
    applyControlsFade();
}

void WidgetPillView::applyControlsFade()
{
    const double opacity = controlsOpacity();
    if (opacity >= 1) {
        if (m_controlsEffect)
            m_controls->setGraphicsEffect(nullptr);
    } else {
        if (!m_controlsEffect) {
            m_controlsEffect = new QGraphicsOpacityEffect(m_controls);
            m_controls->setGraphicsEffect(m_controlsEffect);
        }
        m_controlsEffect->setOpacity(opacity);
    }
    if (!m_controlsShown && opacity <= 0)
        m_controls->hide();
}

double WidgetPillView::controlsOpacity() const
{
    return std::clamp(m_controlsFade->value(), 0.0, 1.0);
}

QSizeF WidgetPillView::pillSize() const
{
    const auto kind = m_state.pillKind().value_or(FloatingWidgetMetrics::PillKind::idle);
    return FloatingWidgetMetrics::size(kind, m_edge);
}

QSize WidgetPillView::sizeHint() const
{
    const QSizeF size = pillSize();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

WidgetSurfaceStyle WidgetPillView::surfaceStyle() const
{
    return widgetSurfaceStyle({m_state, false, m_reduceTransparency, m_increasedContrast});
}

void WidgetPillView::setState(const WidgetPresentationState &state)
{
    if (state == m_state)
        return;
    const auto before = m_state.kind;
    const WidgetSurfaceStyle previousStyle = surfaceStyle();
    const QString labelBefore = m_state.label;
    m_state = state;
    using Kind = WidgetPresentationState::Kind;
    // A new processing label is a new content; the same one keeps the spinner turning.
    if (contentIdentity(before) != contentIdentity(state.kind) || (state.kind == Kind::processing && state.label != labelBefore)) {
        rebuildContent();
    } else {
        if (auto *meeting = qobject_cast<WidgetMeetingPillContent *>(m_content.data()); meeting && state.meeting) {
            meeting->setDrawsStop(!m_meetingStopLifted || state.meeting->isNotepadInFront);
            meeting->setState(*state.meeting);
        }
        m_controls->setGeometry(QRect(QPoint(0, 0), sizeHint()));
        m_controls->place();
        if (before != state.kind && (state.kind == Kind::recordingButtoned || state.kind == Kind::recordingHeld))
            fadeControls(state.kind == Kind::recordingButtoned);
        if (contentIdentity(state.kind) == int(Kind::idle))
            fadeGlyph(state.kind == Kind::idleHover ? 1 : 0);
    }
    morphTo(previousStyle);
    updateGeometry();
    update();
}

void WidgetPillView::setEdge(WidgetEdge edge)
{
    if (edge == m_edge)
        return;
    const WidgetSurfaceStyle previousStyle = surfaceStyle();
    m_edge = edge;
    // Another edge turns the content, it does not replace it: the live bars keep their windows
    // and smoothing, the spinner its phase.
    orientContent();
    morphTo(previousStyle);
    updateGeometry();
    update();
}

// The desktop's settings change the paint as a new form does: with the same cross-fade.
void WidgetPillView::setReduceTransparency(bool on)
{
    if (on == m_reduceTransparency)
        return;
    const WidgetSurfaceStyle previousStyle = surfaceStyle();
    m_reduceTransparency = on;
    followPaintSetting(previousStyle);
}

void WidgetPillView::setIncreasedContrast(bool on)
{
    if (on == m_increasedContrast)
        return;
    const WidgetSurfaceStyle previousStyle = surfaceStyle();
    m_increasedContrast = on;
    followPaintSetting(previousStyle);
}

void WidgetPillView::followPaintSetting(const WidgetSurfaceStyle &previousStyle)
{
    if (isVisible() && !env::value(this, qhStaticRendering)) {
        fadeSurfaceFrom(previousStyle);
    } else {
        if (m_styleAnimation)
            m_styleAnimation->stop();
        m_styleProgress = 1;
    }
    update();
}

void WidgetPillView::setMeetingLevelSource(std::function<float()> level)
{
    m_meetingLevel = std::move(level);
    if (auto *meeting = qobject_cast<WidgetMeetingPillContent *>(m_content.data()))
        meeting->setLevelSource(m_meetingLevel);
}

void WidgetPillView::setFixedTime(std::optional<double> t)
{
    m_fixedTime = t;
    if (auto *meeting = qobject_cast<WidgetMeetingPillContent *>(m_content.data()))
        meeting->setFixedTime(t);
}

void WidgetPillView::setAudioMeter(AudioMeterModel *meter)
{
    if (meter == m_meter)
        return;
    m_meter = meter;
    rebuildContent();
}

void WidgetPillView::setBarScales(const std::array<double, FlowBars::barCount> &scales)
{
    if (scales == m_barScales)
        return;
    m_barScales = scales;
    update();
}

void WidgetPillView::rebuildContent()
{
    // Child widgets only for the content that animates on its own (spinner, check); the rest is
    // painted with the surface.
    delete m_content;
    using Kind = WidgetPresentationState::Kind;
    const bool vertical = m_edge != WidgetEdge::bottom;
    QWidget *content = nullptr;
    if (m_state.kind == Kind::processing) {
        auto *processing = new WidgetProcessingContent(this, m_clock);
        processing->setVertical(vertical);
        processing->setLabel(m_state.label);
        content = processing;
    } else if (m_state.kind == Kind::success) {
        content = new WidgetSuccessCheck(true, this);
    } else if ((m_state.kind == Kind::recordingHeld || m_state.kind == Kind::recordingButtoned) && m_meter) {
        // The live bars: the meter's readings through the level windows and the wave.
        auto *bars = new WidgetAudioVisualizer(this);
        bars->setVertical(vertical);
        bars->setHasSignal(m_meter->hasSignal());
        bars->setAudioLevel(m_meter->level().averagePower);
        connect(m_meter, &AudioMeterModel::levelChanged, bars, [bars](AudioMeterLevel level) { bars->setAudioLevel(level.averagePower); });
        connect(m_meter, &AudioMeterModel::hasSignalChanged, bars, &WidgetAudioVisualizer::setHasSignal);
        bars->setAttribute(Qt::WA_TransparentForMouseEvents);
        content = bars;
    } else if (m_state.kind == Kind::meeting && m_state.meeting) {
        auto *meeting = new WidgetMeetingPillContent(this, m_clock);
        meeting->setEdge(m_edge);
        meeting->setState(*m_state.meeting);
        // The root view's stop layer draws the stop button and spinner over the pill; drawn here
        // too they would hide its press and spin a second spinner on another clock. With the
        // notepad in front that layer draws nothing and the pill's own, dimmed with it, shows.
        meeting->setDrawsStop(!m_meetingStopLifted || m_state.meeting->isNotepadInFront);
        meeting->setLevelSource(m_meetingLevel);
        meeting->setFixedTime(m_fixedTime);
        meeting->resize(sizeHint());
        content = meeting;
    }
    m_content = content;
    // The pill says what it shows (its accessible name is the form's label): its pictures are
    // no second element a reader meets. The meeting content here is only the wave layer: the
    // stop control a reader presses is the root view's stop layer over it.
    if (content)
        qhLeaveOutOfAccessibleTree(content);
    // The controls keep their identity across held and buttoned; only the buttoned form shows
    // them, so the held form's controls take no clicks and are not announced.
    m_controls->setVertical(vertical);
    m_controls->setGeometry(QRect(QPoint(0, 0), sizeHint()));
    m_controls->place();
    // A new content starts in its form's look: the controls show at once or not at all.
    m_controlsShown = m_state.kind == Kind::recordingButtoned;
    m_controls->setAttribute(Qt::WA_TransparentForMouseEvents, !m_controlsShown);
    m_controls->setVisible(m_controlsShown);
    m_controlsFade->setValue(m_controlsShown ? 1 : 0);
    applyControlsFade();
    // A new content starts in its form's look: the glyph shows only on the hovered pill.
    if (m_glyphAnimation)
        m_glyphAnimation->stop();
    m_glyphOpacity = m_state.kind == Kind::idleHover ? 1 : 0;
    if (content) {
        if (!qobject_cast<WidgetMeetingPillContent *>(content))
            content->adjustSize();
        content->show();
    }
    placeContent();
}

void WidgetPillView::orientContent()
{
    const bool vertical = m_edge != WidgetEdge::bottom;
    if (auto *processing = qobject_cast<WidgetProcessingContent *>(m_content.data())) {
        processing->setVertical(vertical);
        processing->adjustSize();
    } else if (auto *bars = qobject_cast<FlowBarBars *>(m_content.data())) {
        bars->setVertical(vertical);
    } else if (auto *meeting = qobject_cast<WidgetMeetingPillContent *>(m_content.data())) {
        meeting->setEdge(m_edge);
        meeting->resize(sizeHint());
    }
    m_controls->setVertical(vertical);
    m_controls->setGeometry(QRect(QPoint(0, 0), sizeHint()));
    m_controls->place();
    placeContent();
}

// The content stays centred in the pill while it morphs.
void WidgetPillView::placeContent()
{
    if (!m_content)
        return;
    const QSizeF pill = size().isEmpty() ? pillSize() : QSizeF(size());
    m_content->move(int(std::round((pill.width() - m_content->width()) / 2)), int(std::round((pill.height() - m_content->height()) / 2)));
}

void WidgetPillView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
    // The root view lifts the controls out into a layer of its own and places that itself.
    if (m_controls->parentWidget() == this) {
        m_controls->setGeometry(rect());
        m_controls->place();
    }
}

void WidgetPillView::paintPill(QPainter &painter) const
{
    using Kind = WidgetPresentationState::Kind;
    const QRectF frame(QPointF(0, 0), m_shownSize.isEmpty() ? pillSize() : m_shownSize);
    const WidgetSurfaceStyle style = m_styleProgress < 1 ? mixedStyle(m_fromStyle, surfaceStyle(), m_styleProgress) : surfaceStyle();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (frame != m_outlineFrame || m_outline.isEmpty()) {
        m_outlineFrame = frame;
        m_outline = WidgetMorphShape{}.path(frame);
    }
    painter.fillPath(m_outline, style.fill);

    const bool vertical = m_edge != WidgetEdge::bottom;
    const QSizeF barsSize = vertical ? QSizeF(18, 46) : QSizeF(46, 18);
    const QRectF barsFrame(frame.center() - QPointF(barsSize.width() / 2, barsSize.height() / 2), barsSize);
    switch (m_state.kind) {
    case Kind::recordingHeld:
    case Kind::recordingButtoned:
        if (!qobject_cast<WidgetAudioVisualizer *>(m_content.data())) // else the live bars draw themselves
            FlowBarBars::paintBars(painter, barsFrame, m_barScales, WidgetPalette::white, vertical);
        break;
    case Kind::error: {
        std::array<double, FlowBars::barCount> dots;
        dots.fill(1);
        FlowBarBars::paintBars(painter, barsFrame, dots, FlowBars::barColor(false), vertical);
        break;
    }
    case Kind::idle:
    case Kind::idleHover: {
        if (m_glyphOpacity <= 0)
            break;
        const double size = 20.2;
        painter.save();
        painter.setOpacity(painter.opacity() * m_glyphOpacity);
        QHIcon::paint(painter, QRectF(frame.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), QHIconName::msMic,
                      WidgetPalette::white, QHIcon::Options{size, std::nullopt, false});
        painter.restore();
        break;
    }
    default:
        break;
    }

    if (style.borderWidth > 0) {
        // Stroked inside the outline: the shape inset by half the line.
        QPen pen(style.border, style.borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(WidgetMorphShape{style.borderWidth / 2}.path(frame));
    }
    painter.restore();
}

void WidgetPillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPill(painter);
}

} // namespace qh

#include "moc_WidgetPillViews.cpp"
