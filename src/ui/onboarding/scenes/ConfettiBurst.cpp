/*
 * Plays one burst of confetti over whatever the widget covers. Showing the widget generates the
 * strips once from a seed; they are not changed afterwards, and each paint works out where they
 * are from the time since the start. A frame timeline runs until the burst's lifetime is over.
 * With scene animation off, a fixed seed and a fixed time give the same still picture, and with
 * reduced motion nothing is generated or drawn.
 */
#include "ui/onboarding/scenes/ConfettiBurst.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHConfettiPhysics.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/onboarding/scenes/ScenePieces.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>

namespace qh {

namespace {
// A 64-bit draw times the range in closedRange needs more than 64 bits; __extension__ keeps
// pedantic builds from warning about the type.
__extension__ using Wide = unsigned __int128;
} // namespace

// Resolved for the light appearance whatever the current one is, so the paper keeps its colours in
// dark mode.
QList<QColor> ConfettiBurst::palette()
{
    return {QColor(0xF9, 0x73, 0x16), QHColor::dawn200.resolve(QHAppearance::light),
            QHColor::lumen.resolve(QHAppearance::light), QColor(0x10, 0xB9, 0x81), QColor(0xFF, 0xBC, 0xF2)};
}

// Picks k evenly from 0 to 2^53, both included, and maps it onto a to b, so b itself can come up:
// for 0.15 to 0.85, k = 2^52 gives 0.5. The high half of the product is k. Draws whose low half is
// under the threshold, 2^53 - 2047, are repeated, as they would favour some values; that is about
// one in 2048.
double ConfettiBurst::closedRange(SplitMix64 &random, double a, double b)
{
    constexpr std::uint64_t range = (std::uint64_t(1) << 53) + 1;
    constexpr std::uint64_t threshold = (0 - range) % range; // (2^64 − range) mod range
    Wide m = static_cast<Wide>(random.next()) * range;
    while (std::uint64_t(m) < threshold)
        m = static_cast<Wide>(random.next()) * range;
    const std::uint64_t k = std::uint64_t(m >> 64);
    return a + (b - a) * (double(k) * 0x1.0p-53);
}

// The same seed gives the same strips as long as the draws keep their number and order; a draw
// added or moved changes the still picture too.
QList<ConfettiBurst::Particle> ConfettiBurst::generate(int count, int colorCount, std::uint64_t seed)
{
    QList<Particle> particles;
    if (count <= 0)
        return particles;
    particles.reserve(count);
    SplitMix64 random(seed);
    const int colors = std::max(colorCount, 1);
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.x = closedRange(random, 0.15, 0.85);
        p.velocityX = closedRange(random, -220, 220);
        p.velocityY = closedRange(random, -760, -380);
        p.spin = closedRange(random, -9, 9);
        // Drawn in statements of their own, because C++ does not fix the order in which a call's
        // arguments are evaluated.
        const double width = closedRange(random, 5, 9);
        const double height = closedRange(random, 8, 14);
        p.size = QSizeF(width, height);
        // Colours are dealt in turn and take no draw. With no colours the divisor is 1, and each
        // index is 0.
        p.colorIndex = i % colors;
        p.delay = closedRange(random, 0, 0.25);
        particles.append(p);
    }
    return particles;
}

void ConfettiBurst::paint(QPainter &painter, const QSizeF &size, const QList<Particle> &particles,
                          const QList<QColor> &colors, double t)
{
    if (t >= lifetime || colors.isEmpty())
        return;
    const double launch = 0.35 * size.height();
    // Fades out over the last 0.6 seconds: with 0.3 left the strips are at half opacity.
    const double alpha = std::min(1.0, std::max(0.0, (lifetime - t) / 0.6));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(painter.opacity() * alpha);
    // setTransform replaces the painter's transform, so the one it came with is kept and
    // multiplied back in for each strip.
    const QTransform base = painter.transform();
    for (const Particle &p : particles) {
        // Each strip runs on its own clock, which starts after its delay: with a delay of 0.2 it
        // is not drawn at t = 0.1.
        const double tau = t - p.delay;
        if (tau <= 0)
            continue;
        // The strip turns about its own centre, then is moved. Up is negative: launched at -450,
        // it rises for 0.5 seconds to 112.5 above the launch line, then falls.
        const QTransform transform = QTransform()
                                         .translate(size.width() * p.x + p.velocityX * tau,
                                                    launch + p.velocityY * tau + 450 * tau * tau)
                                         .rotateRadians(p.spin * tau);
        painter.setTransform(transform * base);
        // The modulo keeps the index in range even when the list is shorter than the count the
        // strips were generated for.
        painter.setBrush(colors.at(p.colorIndex % colors.size()));
        const QRectF strip(-p.size.width() / 2, -p.size.height() / 2, p.size.width(), p.size.height());
        painter.drawPath(QHShapeTokens::roundedRect(strip, p.size.width() / 4));
    }
    painter.restore();
}

ConfettiBurst::ConfettiBurst(int particleCount, QList<QColor> colors, const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_count(std::max(particleCount, 0))
    , m_colors(std::move(colors))
    , m_clock(clock)
    // Strips fly hundreds of points a second: drawn on every display frame, not at the scenes'
    // slower pace, and only until the burst is over.
    , m_frames(new QHFrameTimeline(this, [this] { return !animates() || reduceMotion() || elapsed() >= lifetime; }, clock))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    // Only paper in the air over whatever it covers: no element of a reader's tree, wherever it
    // is placed (a factory installed now comes too late for the interface its base made).
    qhLeaveOutOfAccessibleTree(this);
}

bool ConfettiBurst::animates() const
{
    return env::value(this, onboardingScenesAnimate);
}

bool ConfettiBurst::reduceMotion() const
{
    return env::value(this, qhReduceMotion);
}

// Without animation, time stands at stillTime, so each paint draws the same moment.
double ConfettiBurst::elapsed() const
{
    if (!animates())
        return stillTime;
    return std::chrono::duration<double>(m_clock.now() - m_start).count();
}

void ConfettiBurst::startBurst()
{
    // Cleared first, so that with reduced motion a burst from an earlier showing does not remain.
    m_particles.clear();
    if (reduceMotion())
        return;
    m_start = m_clock.now();
    std::uint64_t seed = stillSeed;
    if (animates()) {
        // A zero from the generator is drawn again, so an animated burst does not start from seed
        // 0.
        do
            seed = QRandomGenerator::system()->generate64();
        while (seed == 0);
    }
    m_particles = generate(m_count, int(m_colors.size()), seed);
}

void ConfettiBurst::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once as it appears, not again when its window comes back from minimised.
    if (!event->spontaneous())
        startBurst();
    // Runs for a restored window too. The start time is unchanged there, so the burst goes on from
    // where the clock now is.
    m_frames->refresh();
}

void ConfettiBurst::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames->refresh();
}

void ConfettiBurst::paintEvent(QPaintEvent *)
{
    if (reduceMotion() || m_particles.isEmpty())
        return;
    QPainter painter(this);
    // Read once, so that the picture and the test for the end below use the same moment.
    const double t = elapsed();
    paint(painter, size(), m_particles, m_colors, t);
    // The burst is over: the frames stop (with one more, empty, paint), and nothing asks again.
    if (t >= lifetime && m_frames->isTicking())
        m_frames->refresh();
}

} // namespace qh

#include "moc_ConfettiBurst.cpp"
