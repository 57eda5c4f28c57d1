/*
 * Paints the meeting pill's content and its tooltip bubble, turning loudness and time into bar
 * heights and petal opacities. A new state is stored, shows or hides the stop button and decides
 * whether the frame timer runs; the timer merely asks for a repaint. The repaint reads the clock
 * and the loudness and works the picture out afresh, so no animation progress is kept between
 * frames. While the notes are being finished, the button is hidden and a spinner is painted in its
 * place. The tooltip sizes itself from its measured text and must paint with the same spacing.
 */
#include "ui/widget/views/WidgetMeetingPill.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHCountText.h"
#include "ui/design/controls/QHFrameTimeline.h"

#include "ui/design/tokens/Environment.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("WidgetMeetingPill", text); }

// Each bar's share of the height, tallest in the middle: at full intensity 3 and motion 1 the
// middle bar gets 3 * 6 * 1.0 = 18 px, an outer one 3 * 6 * 0.25 = 4.5 px.
constexpr std::array<double, 5> weights = {0.25, 0.625, 1.0, 0.625, 0.25};
// Pairs with keyValues by index. The times must rise strictly from 0 to 1, since motion() divides
// by their differences; equal first and last values let the pulse repeat without a jump.
constexpr std::array<double, 6> keyTimes = {0, 0.2, 0.4, 0.8, 0.9, 1.0};
constexpr std::array<double, 6> keyValues = {1.0, 1.2, 1.5, 1.1, 1.3, 1.0};
const QColor &stopCircle = WidgetPalette::olive;
const QColor &tooltipBorder = WidgetPalette::charcoal;
const QColor &wordsGreen = WidgetPalette::greenAlt;

// The round stop control: a circle with a white rounded square, dimmed while pressed.
// Not a kit control: the floating pill's round stop control, drawn on its dark surface.
class MeetingStopButton : public QAbstractButton {
public:
    explicit MeetingStopButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(19, 19);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QCoreApplication::translate("WidgetMeetingPill", "Stop Notes"));
        // The circle is the button: over the corners it leaves out, where a click stops
        // nothing, the pointer is not over it and its bubble does not show.
        setMouseTracking(true);
    }
    std::function<void(bool)> onHover; // over the circle
    std::function<void(bool)> onCover; // over the square the button takes

protected:
    // The centre of the 19 px square is (9.5, 9.5), so the corner (0, 0) gives 90.25 + 90.25 =
    // 180.5, beyond the squared radius 90.25, and takes no click.
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 9.5 * 9.5;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        QAbstractButton::mouseMoveEvent(event);
        // The pointer can cross the circle's edge while staying in the square, which sends no
        // enter or leave event, so the test is repeated on each move.
        setInside(hitButton(event->position().toPoint()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.8 : 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(stopCircle);
        painter.drawEllipse(QRectF(rect()));
        const QPointF c = QRectF(rect()).center();
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(c.x() - 3.75, c.y() - 3.75, 7.5, 7.5), 2), WidgetPalette::white);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        if (onCover)
            onCover(true);
        setInside(hitButton(event->position().toPoint()));
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        setInside(false);
        if (onCover)
            onCover(false);
    }

private:
    // Passes on changes alone, so moves within the circle do not call onHover again.
    void setInside(bool inside)
    {
        if (inside == m_inside)
            return;
        m_inside = inside;
        if (onHover)
            onHover(inside);
    }

    bool m_inside = false;
};

} // namespace

namespace MeetingWave {

double intensity(double decibels)
{
    // Infinity and NaN are settled before the clamp, which would let NaN through to the bar
    // heights: plus infinity gives 3, minus infinity and NaN give 0.
    if (!std::isfinite(decibels))
        return decibels > 0 ? 3 : 0;
    // −40 dB gives 15 / 15 = 1; −55 dB and below give 0, −10 dB and above give 3.
    return std::clamp((decibels + 55) / 15, 0.0, 3.0);
}

double motion(double x)
{
    // Subtracting the floor also folds negative times into the cycle, which the later bars need
    // near t = 0: −0.1 becomes 0.9.
    const double p = x - std::floor(x);
    size_t k = 1;
    // Finds the segment that ends at or after p. For p = 0.3 that is 0.2 to 0.4, so u = 0.5 and
    // the result is 1.2 + 0.3 * 0.5 = 1.35.
    while (k < keyTimes.size() - 1 && p > keyTimes[k])
        ++k;
    const double u = (p - keyTimes[k - 1]) / (keyTimes[k] - keyTimes[k - 1]);
    return keyValues[k - 1] + (keyValues[k] - keyValues[k - 1]) * u;
}

double barHeight(int bar, double intensity, double motion)
{
    if (intensity <= 0)
        return 2;
    // The bar must be 0 to 4, as it indexes the weights directly. At intensity 1 and motion 1 an
    // outer bar comes to 1.5 and is raised to 2, the height of a silent bar.
    return std::clamp(intensity * 6 * weights[size_t(bar)] * motion, 2.0, 18.0);
}

// Each bar runs 0.1 s behind the one to its left, so the pulse travels rightwards. When still, the
// motion factor is 1 and the heights follow the intensity alone.
std::array<double, 5> barHeights(double intensity, double t, bool still)
{
    std::array<double, 5> heights;
    for (int i = 0; i < 5; ++i)
        heights[size_t(i)] = barHeight(i, intensity, still ? 1.0 : motion(t - 0.1 * i));
    return heights;
}

double petalOpacity(int petal, double t)
{
    // One turn takes 1.1 s, and each petal peaks an eighth of it after the one before. At t = 0
    // petal 0 has 0.88 * 0.3 = 0.264, while petal 4 is half a turn on with (0.88 − 0.365) * 0.3 =
    // 0.1545.
    const double x = t / 1.1 - petal / 8.0;
    return (0.88 - 0.73 * (x - std::floor(x))) * 0.3;
}

} // namespace MeetingWave

QString meetingTooltipLabel(const WidgetMeetingPillState &state)
{
    if (state.phase == WidgetMeetingPillState::Phase::paused)
        return tr("Notes paused");
    if (!state.title.isEmpty())
        return state.title;
    return tr("Show Notepad");
}

// ---- Pill content -------------------------------------------------------------------------------

WidgetMeetingPillContent::WidgetMeetingPillContent(QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_clock(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *stop = new MeetingStopButton(this);
    // The callbacks are looked up when the event happens, so the parent may set or replace them
    // after construction.
    stop->onHover = [this](bool inside) {
        if (onStopHover)
            onStopHover(inside);
    };
    stop->onCover = [this](bool over) {
        if (onStopCover)
            onStopCover(over);
    };
    connect(stop, &QAbstractButton::clicked, this, [this] {
        if (onStop)
            onStop();
    });
    m_stop = stop;
    m_frames.setInterval(std::chrono::milliseconds(33));
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    const QSizeF size = FloatingWidgetMetrics::size(FloatingWidgetMetrics::PillKind::meeting, m_edge);
    resize(int(size.width()), int(size.height()));
}

void WidgetMeetingPillContent::setState(const WidgetMeetingPillState &state)
{
    m_state = state;
    m_stop->setVisible(m_drawsStop && state.phase != WidgetMeetingPillState::Phase::finishing);
    // The state comes again at each change of the meeting's timeline: told only when it changes.
    if (const QString name = state.phase == WidgetMeetingPillState::Phase::finishing ? tr("Finishing the notes") : QString();
        accessibleName() != name)
        setAccessibleName(name);
    place();
    updateTimer();
    update();
}

// Leaves the widget's size alone: the pill view resizes it afterwards where needed, and
// resizeEvent places the button again.
void WidgetMeetingPillContent::setEdge(WidgetEdge edge)
{
    m_edge = edge;
    place();
    update();
}

void WidgetMeetingPillContent::setDrawsStop(bool draws)
{
    if (draws == m_drawsStop)
        return;
    m_drawsStop = draws;
    m_stop->setVisible(m_drawsStop && m_state.phase != WidgetMeetingPillState::Phase::finishing);
    // While finishing, the timer runs for the spinner alone, so giving up or taking over the
    // control can stop or start it.
    updateTimer();
    update();
}

void WidgetMeetingPillContent::setLevelSource(std::function<float()> level) { m_level = std::move(level); }

void WidgetMeetingPillContent::setFixedTime(std::optional<double> t)
{
    m_fixedTime = t;
    update();
}

bool WidgetMeetingPillContent::isStill() const
{
    return env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering);
}

double WidgetMeetingPillContent::now() const { return m_fixedTime.value_or(referenceSeconds(m_clock)); }

void WidgetMeetingPillContent::updateTimer()
{
    // Under reduced motion the wave drops its pulse but still follows the loudness; only the
    // finishing spinner stands still. A still picture draws one frame.
    const bool staticPicture = env::value(this, qhStaticRendering) || m_fixedTime;
    // A layer that leaves the spinner to another draws only the flat wave while finishing.
    const bool ticking = m_state.phase == WidgetMeetingPillState::Phase::recording
        || (m_state.phase == WidgetMeetingPillState::Phase::finishing && m_drawsStop && !isStill());
    if (isVisible() && ticking && !staticPicture)
        m_frames.start();
    else
        m_frames.stop();
}

// Qt has already updated isVisible() when the show and hide events arrive, so updateTimer() sees
// the new visibility in both.
void WidgetMeetingPillContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void WidgetMeetingPillContent::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

bool WidgetMeetingPillContent::event(QEvent *event)
{
    // Reduced motion or static rendering may have changed, which affects both the timer and the
    // picture. The event still goes on to QWidget.
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        updateTimer();
        update();
    }
    return QWidget::event(event);
}

void WidgetMeetingPillContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

QRectF WidgetMeetingPillContent::waveFrame() const
{
    // 7 + 24 + 12 + 19 + 7 along the stack, centred in whatever length the pill gives.
    const bool vertical = m_edge != WidgetEdge::bottom;
    const double length = vertical ? height() : width();
    const double across = vertical ? width() : height();
    // The 69 px stack is centred: a length of 69 starts the wave's slot at 7, a length of 79 at
    // 12. The extra 2 or 3 px below shift the wave without moving the stop.
    const double start = (length - 69) / 2 + 7;
    if (vertical)
        return QRectF((across - 24) / 2, start + 3, 24, 24);
    return QRectF(start + 2, (across - 24) / 2, 24, 24);
}

QRectF WidgetMeetingPillContent::stopFrame() const
{
    const bool vertical = m_edge != WidgetEdge::bottom;
    const double length = vertical ? height() : width();
    const double across = vertical ? width() : height();
    // Must use the same sums as waveFrame(). At a length of 69 the stop starts at 43 and ends at
    // 62, leaving the 7 px margin.
    const double start = (length - 69) / 2 + 7 + 24 + 12;
    return vertical ? QRectF((across - 19) / 2, start, 19, 19) : QRectF(start, (across - 19) / 2, 19, 19);
}

void WidgetMeetingPillContent::place()
{
    const QPointF at = stopFrame().topLeft();
    // Widgets sit on whole pixels, so a frame at 6.5 puts the button at 6; the spinner is painted
    // at the unrounded frame.
    m_stop->move(int(std::floor(at.x())), int(std::floor(at.y())));
}

void WidgetMeetingPillContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double t = now();
    const bool live = m_state.phase == WidgetMeetingPillState::Phase::recording;
    // The source is called while recording and not otherwise. Without one, −160 gives intensity 0
    // and the bars rest as 2 px dots.
    const double level = live && m_level ? double(m_level()) : -160.0;
    const auto heights = MeetingWave::barHeights(live ? MeetingWave::intensity(level) : 0, t, isStill());

    // Wave: five 2-px bars, spacing 2, centred in the wave's padded frame.
    const bool vertical = m_edge != WidgetEdge::bottom;
    QRectF wave = waveFrame();
    // Both insets take 6 px off the 24, leaving 18: the width of the row of bars, or the tallest
    // bar's height when vertical. Being uneven, they also shift the centre.
    wave = vertical ? wave.adjusted(0, 3.5, 0, -2.5) : wave.adjusted(4.5, 0, -1.5, 0);
    painter.setOpacity(m_state.phase == WidgetMeetingPillState::Phase::finishing ? 0.4 : 1);
    painter.setBrush(WidgetPalette::white);
    const double rowWidth = 5 * 2 + 4 * 2;
    for (int i = 0; i < 5; ++i) {
        const double h = heights[size_t(i)];
        const double x = wave.center().x() - rowWidth / 2 + i * 4;
        painter.drawRoundedRect(QRectF(x, wave.center().y() - h / 2, 2, h), 1, 1);
    }
    // Without this reset the finishing wave's 0.4 would dim the spinner's petals too.
    painter.setOpacity(1);

    if (m_drawsStop && m_state.phase == WidgetMeetingPillState::Phase::finishing) {
        const QRectF frame = stopFrame();
        painter.translate(frame.center());
        painter.scale(0.76, 0.76);
        // A fixed time wins over stillness, so a static picture can show a chosen turn; otherwise
        // a still spinner stands at 0.
        const double spin = isStill() && !m_fixedTime ? 0 : t;
        for (int i = 0; i < 8; ++i) {
            painter.save();
            painter.rotate(i * 45.0);
            QColor white = WidgetPalette::whiteAlt;
            white.setAlphaF(float(MeetingWave::petalOpacity(i, spin)));
            // The petal reaches from 8 to 3 units above the centre, about 6.1 to 2.3 px after the
            // scaling. The save and restore around it keep the 45-degree turns from adding up.
            painter.fillPath(QHShapeTokens::roundedRect(QRectF(-1, -5.5 - 2.5, 2, 5), 1), white);
            painter.restore();
        }
    }
}

// ---- Tooltip ------------------------------------------------------------------------------------

namespace {
QFont tooltipFont() { return WidgetNotification::widgetFont(15, 400); }
QString wordsText(int words) { return countText(words, tr("%1 word"), tr("%1 words")); }
} // namespace

WidgetMeetingTooltip::WidgetMeetingTooltip(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void WidgetMeetingTooltip::setState(const WidgetMeetingPillState &state)
{
    m_state = state;
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize WidgetMeetingTooltip::sizeHint() const
{
    const QFont font = tooltipFont();
    const QFontMetricsF metrics(font);
    // The 300 px cap, the 6 px gaps and the words >= 1 test must match paintEvent(), or the text
    // would not fit its bubble.
    double width = std::min<double>(WidgetNotification::textWidth(meetingTooltipLabel(m_state), font), 300);
    if (m_state.words >= 1)
        width += 6 + WidgetNotification::textWidth(QStringLiteral("•"), font) + 6 + WidgetNotification::textWidth(wordsText(m_state.words), font);
    const double height = std::max(20.0, std::ceil(metrics.height()));
    // 14 px of padding on each side and 6 px above and below: a 120 px label without words gives a
    // bubble 148 px wide.
    return QSize(int(std::ceil(width + 28)), int(std::ceil(height + 12)));
}

void WidgetMeetingTooltip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(bubble, 16, 16);
    painter.setPen(QPen(tooltipBorder, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel in, the 1 px line lies wholly inside the bubble instead of being cut at the
    // widget's edge; the radius shrinks by the same half.
    painter.drawRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);

    const QFont font = tooltipFont();
    painter.setFont(font);
    const QString label = meetingTooltipLabel(m_state);
    const int labelWidth = WidgetNotification::textWidth(label, font);
    const QRectF labelFrame(14, 0, std::min(labelWidth, 300), height());
    if (labelWidth > 300) {
        // Cut at 300 px, its last 20 px fading out.
        QImage cut(QSize(300, height()) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        cut.setDevicePixelRatio(devicePixelRatioF());
        cut.fill(Qt::transparent);
        QPainter text(&cut);
        text.setFont(font);
        text.setPen(WidgetPalette::white);
        text.drawText(QRectF(0, 0, 300, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        // Keeps what is already drawn, multiplied by the alpha of what is painted next. The
        // gradient's black therefore never shows, and text left of 280 stays untouched because the
        // fill does not reach it.
        text.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(280, 0, 300, 0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        text.fillRect(QRectF(280, 0, 20, height()), fade);
        // Drawing on the image must end before the image is itself drawn.
        text.end();
        painter.drawImage(labelFrame.topLeft(), cut);
    } else {
        painter.setPen(WidgetPalette::white);
        painter.drawText(labelFrame, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    if (m_state.words >= 1) {
        double x = labelFrame.right() + 6;
        painter.setPen(WidgetPalette::whiteVeil40);
        const QString bullet = QStringLiteral("•");
        painter.drawText(QRectF(x, 0, 40, height()), Qt::AlignLeft | Qt::AlignVCenter, bullet);
        // Steps by the bullet's measured width, not its roomy 40 px frame. After a 100 px label
        // the bullet starts at 120; if it is 5 px wide, the words start at 131.
        x += WidgetNotification::textWidth(bullet, font) + 6;
        painter.setPen(wordsGreen);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, wordsText(m_state.words));
    }
}

} // namespace qh

#include "moc_WidgetMeetingPill.cpp"
