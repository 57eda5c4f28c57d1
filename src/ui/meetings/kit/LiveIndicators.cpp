/*
 * Draws the signs that a recording is live: level bars, a pulsing dot, a caption with a sheen
 * running over it and a clock, plus a cluster that joins bars and clock. The arithmetic sits in
 * LiveIndicatorMath as functions without state. The bars pull their level through a callback when
 * they paint, driven by their own timer, while the clock is pushed by the coordinator's signal.
 * Under reduce motion or static rendering the bars' wave and the caption stand still; the bars
 * check this again on show, hide and environment changes, the caption when it starts and when it
 * paints its sheen.
 */
#include "ui/meetings/kit/LiveIndicators.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/kit/KitAccessibility.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

namespace LiveIndicatorMath {

float waveformLevel(std::optional<float> levelDBFS)
{
    if (!levelDBFS)
        return 0.5f;
    // Maps -55 to 0 and -25 to 1, so -40 gives 0.5, the same as a missing reading.
    const float level = (*levelDBFS + 55.0f) / 30.0f;
    if (!(level > 0)) // NaN reads as silence
        return 0;
    return std::min(level, 1.0f);
}

// At height 16, silence keeps an amplitude of 0.2, so a bar still moves between 4 and 6.4; from
// level 0.625 on the amplitude is 1 and the bar reaches 16. The 0.9 per index shifts neighbours in
// phase, so a ripple runs along the row. The floor of 3 takes effect for heights under 12.
double barHeight(int index, double t, float level, double height)
{
    const double wave = 0.5 + 0.5 * std::sin(6 * t + 0.9 * index);
    const double amplitude = std::clamp(1.6 * double(level), 0.2, 1.0);
    return std::max(3.0, height * (0.25 + 0.75 * amplitude * wave));
}

// Ten bars take 25 plus nine gaps of 2, 43 in all. The figures must agree with kBarWidth and
// kBarGap, which the paint uses, or the bars would sit off centre.
double waveformWidth(int bars)
{
    return bars <= 0 ? 0 : bars * 2.5 + (bars - 1) * 2.0;
}

QString shimmerPhrase(const QStringList &phrases, int index)
{
    if (phrases.isEmpty())
        return {};
    const int n = int(phrases.size());
    // The second modulo brings negative indexes into range: with 3 phrases, -1 stays -1 after the
    // first and becomes 2 after the second.
    return phrases.at(((index % n) + n) % n);
}

QString clockText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return MeetingMarkdownExporter::timestamp(0);
    // Past a hundred years the integer range is near; the clock stops there.
    return MeetingMarkdownExporter::timestamp(std::min(seconds, 3.15e9));
}

// With both sources the louder one wins, so -30 and -22 give -22. Without system capture the
// system level is ignored and the microphone is floored at -160.
float clusterLevel(bool hasSession, float microphone, float system, bool capturesSystemAudio)
{
    if (!hasSession)
        return -160;
    if (capturesSystemAudio)
        return std::max(microphone, system);
    return std::max(microphone, -160.0f);
}

} // namespace LiveIndicatorMath

namespace {

bool stillFor(const QWidget *widget)
{
    return env::value(widget, qhReduceMotion) || env::value(widget, qhStaticRendering);
}

constexpr double kBarWidth = 2.5;
constexpr double kBarGap = 2;

} // namespace

// ---- LiveWaveform ------------------------------------------------------------------------------

LiveWaveform::LiveWaveform(int bars, double height, std::function<float()> levelDBFS, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_bars(std::max(0, bars)), m_height(height), m_level(std::move(levelDBFS)), m_clock(clock),
      m_timer(new QTimer(this))
{
    registerKitAccessibility();
    // 1000 / 30 is 33 in integers; the extra millisecond makes 34, about 29.4 frames a second,
    // which stays under the limit.
    m_timer->setInterval(1000 / 30 + 1); // at most 30 frames a second
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool LiveWaveform::isStill() const
{
    return stillFor(this);
}

bool LiveWaveform::isTicking() const
{
    return m_timer->isActive();
}

float LiveWaveform::currentLevel() const
{
    // An empty callback counts as no reading and gives 0.5, unlike a callback that reports
    // silence, which gives 0.
    return LiveIndicatorMath::waveformLevel(m_level ? std::optional(m_level()) : std::nullopt);
}

// Time stands at 0 while still, so a repaint draws the same wave; the level is read all the same
// and can change the bars' height.
double LiveWaveform::currentTime() const
{
    return isStill() ? 0 : referenceSeconds(m_clock);
}

QSize LiveWaveform::sizeHint() const
{
    return {int(std::ceil(LiveIndicatorMath::waveformWidth(m_bars))), int(std::ceil(m_height))};
}

void LiveWaveform::updateTimer()
{
    if (isVisible() && !isStill())
        m_timer->start();
    else
        m_timer->stop();
}

void LiveWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void LiveWaveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

bool LiveWaveform::event(QEvent *event)
{
    if (event->type() == EnvironmentChangeEvent::eventType())
        updateTimer();
    return QWidget::event(event);
}

void LiveWaveform::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QHColor::live.resolve(context.appearance);
    const float level = currentLevel();
    const double t = currentTime();
    // The widget can be larger than its bars: in the cluster it is 70 wide for 43 of bars, which
    // leaves 13.5 on the left.
    const double left = (width() - LiveIndicatorMath::waveformWidth(m_bars)) / 2;
    for (int i = 0; i < m_bars; ++i) {
        const double h = LiveIndicatorMath::barHeight(i, t, level, m_height);
        const QRectF bar(left + i * (kBarWidth + kBarGap), (height() - h) / 2, kBarWidth, h);
        painter.fillPath(QHShapeTokens::capsule(bar), fill);
    }
}

// ---- LiveDot -----------------------------------------------------------------------------------

LiveDot::LiveDot(double size, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_size(size), m_breathing(new QHBreathing(this, 0.55, clock))
{
    registerKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_breathing, &QHBreathing::opacityChanged, this, qOverload<>(&QWidget::update));
    m_breathing->setActive(true);
}

QSize LiveDot::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void LiveDot::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_breathing->opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QHColor::live.resolve(context.appearance));
    // Centred with fractions, since sizeHint() rounds up: a dot of 8.5 sits in a square of 9 with
    // 0.25 on either side.
    painter.drawEllipse(QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size));
}

// ---- ShimmerText -------------------------------------------------------------------------------

namespace {
constexpr double kPhraseShift = 10;
const QHAnimation &phraseSpring()
{
    static const QHAnimation spring = QHAnimation::spring(0.4216, 1.0);
    return spring;
}
} // namespace

// The sweep starts at -1, which puts the sheen wholly to the left of the text, and the change
// starts at 1, meaning finished, so a caption that has not begun to cycle is drawn as plain text.
ShimmerText::ShimmerText(QStringList phrases, Duration interval, QHTextStyle style, std::optional<QHDynamicColor> color,
                         QWidget *parent, Clock &clock)
    : QWidget(parent), m_phrases(std::move(phrases)), m_interval(interval), m_style(std::move(style)),
      m_color(color), m_clock(clock), m_sweep(new QHAnimator(this, -1.0, clock)), m_change(new QHAnimator(this, 1.0, clock))
{
    registerKitAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(currentPhrase());
    connect(m_sweep, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_change, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

ShimmerText::~ShimmerText() = default;

QString ShimmerText::currentPhrase() const
{
    return LiveIndicatorMath::shimmerPhrase(m_phrases, m_index);
}

double ShimmerText::sweep() const
{
    return m_sweep->value();
}

bool ShimmerText::showsSheen() const
{
    return !stillFor(this);
}

void ShimmerText::setPhrases(const QStringList &phrases)
{
    if (phrases == m_phrases)
        return;
    // m_index is kept, as shimmerPhrase() wraps it into the new list. Stopping and starting again
    // below gives the new phrases a full interval.
    m_phrases = phrases;
    setAccessibleName(currentPhrase());
    updateGeometry();
    update();
    if (isVisible()) {
        stop();
        start();
    }
}

void ShimmerText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void ShimmerText::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

void ShimmerText::start()
{
    if (m_cycling || stillFor(this))
        return; // still views keep their first phrase
    m_cycling = true;
    cycle();
}

void ShimmerText::stop()
{
    // setPhrases() starts again right after this and sets the flag anew, so the flag alone is not
    // enough: a pending call left in place could run a second cycle beside the new one.
    m_cycling = false;
    m_pending.reset();
}

void ShimmerText::cycle()
{
    // The band is 0.4 of the caption wide, so it starts just outside the left edge and ends beyond
    // the right one: for a caption of 200 it is 80 wide and its left edge runs from -80 to 240.
    m_sweep->setValue(-0.4);
    m_sweep->animate(1.2, QHAnimation::linear(1.6), QHReducedMotion::Fade);
    m_pending = m_clock.callAfter(m_interval, this, [this] {
        if (!m_cycling)
            return;
        // A single phrase has nothing to change to; it gets the sweep again without a cross-fade.
        if (m_phrases.size() > 1) {
            m_previous = currentPhrase();
            ++m_index;
            // setAccessibleName tells a reader itself; a phrase list that comes round to the
            // same words tells nothing.
            if (accessibleName() != currentPhrase())
                setAccessibleName(currentPhrase());
            // The row gives the caption the width it asks for: a longer phrase needs more.
            updateGeometry();
            m_change->setValue(0);
            m_change->animate(1, phraseSpring(), QHReducedMotion::Fade);
        }
        cycle();
    });
}

QSize ShimmerText::sizeHint() const
{
    const QHTextLayout layout(currentPhrase(), m_style);
    return {int(std::ceil(layout.idealWidth())), int(std::ceil(m_style.lineBoxHeight()))};
}

void ShimmerText::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    const QColor color = optionalForeground(m_color, this);
    const QString phrase = currentPhrase();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    // At 0.25 the old phrase is 2.5 above its place at opacity 0.75, and the new one 7.5 below at
    // 0.25. Under reduce motion both stay in place and just fade. The clamp keeps the opacities
    // within 0 and 1.
    const double p = std::clamp(m_change->value(), 0.0, 1.0);
    const bool slides = !m_change->reduceMotion();
    if (p < 1 && !m_previous.isEmpty()) {
        painter.setOpacity(1 - p);
        QHTextLayout(m_previous, m_style).draw(painter, {0, slides ? -kPhraseShift * p : 0}, -1, color);
    }
    painter.setOpacity(p < 1 && !m_previous.isEmpty() ? p : 1);
    const QPointF origin(0, p < 1 && slides && !m_previous.isEmpty() ? kPhraseShift * (1 - p) : 0);
    const QHTextLayout layout(phrase, m_style);
    layout.draw(painter, origin, -1, color);
    painter.setOpacity(1);
    if (!showsSheen() || phrase.isEmpty())
        return;
    // The sheen shows only on the glyphs: draw it into an image masked by the phrase.
    const double dpr = devicePixelRatioF();
    QImage sheen(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    sheen.setDevicePixelRatio(dpr);
    sheen.fill(Qt::transparent);
    {
        QPainter mask(&sheen);
        mask.setRenderHint(QPainter::Antialiasing);
        layout.draw(mask, origin, -1, Qt::white);
        // From here on paint lands just where the glyphs are, scaled by their coverage, so the
        // gradient cannot touch the area around them.
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        const double captionWidth = std::min(double(width()), layout.idealWidth());
        const double band = captionWidth * 0.4;
        const double leftEdge = captionWidth * m_sweep->value();
        // The glow is the background colour, so the glyphs pale towards what lies behind them as
        // the band passes.
        QColor glow = QHColor::background.resolve(context.appearance);
        glow.setAlphaF(0.85f);
        QColor clear = glow;
        clear.setAlphaF(0);
        QLinearGradient gradient(leftEdge, 0, leftEdge + band, 0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.5, glow);
        gradient.setColorAt(1, clear);
        mask.fillRect(QRectF(0, 0, width(), height()), gradient);
    }
    painter.drawImage(QPointF(0, 0), sheen);
}

// ---- MeetingClockText --------------------------------------------------------------------------

MeetingClockText::MeetingClockText(MeetingCoordinator *coordinator, QWidget *parent)
    : QWidget(parent), m_text(LiveIndicatorMath::clockText(0))
{
    registerKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set here because setSeconds() returns early when the text is unchanged, as it is at zero
    // seconds.
    setAccessibleName(m_text);
    if (coordinator) {
        setSeconds(coordinator->recordedSeconds());
        connect(coordinator, &MeetingCoordinator::recordedSecondsChanged, this,
                [this, coordinator] { setSeconds(coordinator->recordedSeconds()); });
    }
}

// The tnum feature gives the digits one width, which setSeconds() relies on when it compares text
// lengths and does not measure.
const QHTextStyle &MeetingClockText::textStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 500, false, {QStringLiteral("tnum")}}, 20, 0, false};
    return style;
}

void MeetingClockText::setSeconds(double seconds)
{
    const QString text = LiveIndicatorMath::clockText(seconds);
    if (text == m_text)
        return;
    // True for a shorter text as well: the layout is asked again when the number of characters
    // changes, such as when a clock starts to show hours.
    const bool wider = text.size() != m_text.size();
    m_text = text;
    setAccessibleName(m_text);
    if (wider)
        updateGeometry();
    update();
}

void MeetingClockText::setColor(std::optional<QHDynamicColor> color)
{
    m_color = color;
    update();
}

QSize MeetingClockText::sizeHint() const
{
    const QHTextLayout layout(m_text, textStyle());
    return {int(std::ceil(layout.idealWidth())), int(std::ceil(textStyle().lineBoxHeight()))};
}

void MeetingClockText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = (height() - textStyle().lineBoxHeight()) / 2;
    QHTextLayout(m_text, textStyle()).draw(painter, {0, y}, -1, optionalForeground(m_color, this));
}

QColor optionalForeground(const std::optional<QHDynamicColor> &color, const QWidget *widget)
{
    if (color)
        return color->resolve(QHDrawContext::of(widget).appearance);
    return widget->palette().color(QPalette::WindowText);
}

// ---- LiveRecordingCluster ----------------------------------------------------------------------

LiveRecordingCluster::LiveRecordingCluster(MeetingCoordinator *coordinator, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_coordinator(coordinator)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_waveform = new LiveWaveform(10, 16, [this] { return level(); }, this, clock);
    // Overrides the size hint of 43 by 16; the paint centres the bars in the larger area.
    m_waveform->setFixedSize(70, 30);
    m_clock = new MeetingClockText(coordinator, this);
    m_clock->setColor(QHDynamicColor(QHColor::live));
    row->addWidget(m_waveform, 0, Qt::AlignVCenter);
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// No coordinator, no session and a session without levels all end at -160, which the bars draw as
// silence and not as the 0.5 of an unknown level. System sound counts when the snapshot says it is
// captured; without a snapshot the microphone decides alone.
float LiveRecordingCluster::level() const
{
    if (!m_coordinator)
        return -160;
    const auto &session = m_coordinator->session();
    const std::optional<MeetingRecorder::Levels> levels = session ? session->levels() : std::nullopt;
    const auto &snapshot = m_coordinator->snapshot();
    const bool system = snapshot && snapshot->capturesSystemAudio;
    if (!levels)
        return LiveIndicatorMath::clusterLevel(false, -160, -160, system);
    return LiveIndicatorMath::clusterLevel(true, levels->microphone, levels->system, system);
}

} // namespace qh

#include "moc_LiveIndicators.cpp"
