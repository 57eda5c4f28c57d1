#include "ui/onboarding/container/OnboardingSpeedCard.h"

#include "ui/design/controls/QHCountText.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}

constexpr double padding = 20;
constexpr double radius = 12;
constexpr double numberHeight = 36;
constexpr double lineHeight = 20;
constexpr double spacing = 8;

const QHTextStyle &numberStyle()
{
    static const QHTextStyle style = [] {
        QHTextStyle s = QHTextStyle::serifTitle;
        s.lineHeight = numberHeight;
        s.spec.features = QStringList{QStringLiteral("lnum"), QStringLiteral("tnum")};
        return s;
    }();
    return style;
}

const QHTextStyle &captionStyle()
{
    return QHTextStyle::bodyLarge;
}

void drawLine(QPainter &p, const QHTextStyle &style, const QRectF &box, const QString &text, const QColor &color)
{
    p.setFont(style.font());
    p.setPen(color);
    p.drawText(box.translated(0, style.textShift()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

QList<int> OnboardingSpeedCard::countUpSequence(int target)
{
    const int start = target / 3;
    const int rest = target - start;
    QList<int> values{start};
    for (int k = 1; k <= 12; ++k)
        values.append(start + (k * rest) / 12);
    return values;
}

QString OnboardingSpeedCard::factorText(const PracticeSpeed &speed)
{
    return trText("That’s %1× faster than typing.").arg(PracticeSpeed::formattedMultiplier(speed.timesTyping));
}

OnboardingSpeedCard::OnboardingSpeedCard(const PracticeSpeed &speed, QWidget *parent)
    : QWidget(parent)
    , m_speed(speed)
    , m_sequence(countUpSequence(speed.wordsPerMinute))
    , m_timer(new QTimer(this))
    , m_roll(new QHAnimator(this, 1))
    , m_entrance(new QHAnimator(this, 1))
{
    connect(m_roll, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The room the card takes grows with its entrance, so the step around it, centred in the
    // window, makes way as the card springs in instead of jumping.
    connect(m_entrance, &QHAnimator::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    m_timer->setInterval(stepMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &OnboardingSpeedCard::step);
    setSpeed(speed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OnboardingSpeedCard::setSpeed(const PracticeSpeed &speed)
{
    // The count-up follows the number it counts to: a new factor alone is shown as it is.
    const bool same = speed.wordsPerMinute == m_speed.wordsPerMinute;
    m_speed = speed;
    m_sequence = countUpSequence(speed.wordsPerMinute);
    // A new result often rounds to the same words: a reader on the card hears only a change.
    if (const QString name = countText(speed.wordsPerMinute, trText("You speak at %1 word per minute"),
                                       trText("You speak at %1 words per minute"));
        accessibleName() != name)
        setAccessibleName(name);
    if (const QString description = factorText(speed); accessibleDescription() != description)
        setAccessibleDescription(description);
    if (!same && isVisible())
        startCountUp();
}

int OnboardingSpeedCard::displayedValue() const
{
    return m_shown ? m_sequence.at(*m_shown) : m_speed.wordsPerMinute;
}

QHAnimation OnboardingSpeedCard::stepAnimation(bool reduceMotion)
{
    return reduceMotion ? QHAnimation::timingCurve(QHMotion::easeOut, 0.12) : QHAnimation::spring(0.07905, 1);
}

double OnboardingSpeedCard::rollProgress() const
{
    return m_roll->value();
}

bool OnboardingSpeedCard::isCounting() const
{
    return m_timer->isActive();
}

void OnboardingSpeedCard::enter()
{
    m_entrance->setValue(0);
    m_entrance->animateTo(1, QHMotion::spring350(), QHReducedMotion::Fade);
}

void OnboardingSpeedCard::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_timer->stop();
    connect(m_entrance, &QHAnimator::finished, this, &QObject::deleteLater);
    m_entrance->animateTo(0, QHMotion::spring350(), QHReducedMotion::Fade);
    // Static rendering, or already out of sight: nothing runs, so it goes now.
    if (!m_entrance->isRunning())
        deleteLater();
}

QHTransitionState OnboardingSpeedCard::transitionState() const
{
    const bool reduce = m_entrance->reduceMotion();
    const QHTransitionState from = reducedMotionTransition({0.9, 0, 0}, QHTransitionPhase::AboutToAppear, reduce);
    return QHTransitionState::interpolate(from, {}, m_entrance->value());
}

namespace {

constexpr int restingHeight = int(padding * 2 + numberHeight + spacing + lineHeight + spacing + lineHeight);

} // namespace

void OnboardingSpeedCard::setLeadingGap(int gap)
{
    m_gap = gap;
    updateGeometry();
    update();
}

double OnboardingSpeedCard::roomShare() const
{
    // Under reduce motion the card only fades, so its room is there at once.
    return m_entrance->reduceMotion() ? 1.0 : std::clamp(m_entrance->value(), 0.0, 1.0);
}

QSize OnboardingSpeedCard::sizeHint() const
{
    return QSize(360, int(std::lround((m_gap + restingHeight) * roomShare())));
}

void OnboardingSpeedCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once as it appears, not again when its window comes back from minimised; a count its
    // window's minimising stopped goes on from where it was.
    if (!event->spontaneous())
        startCountUp();
    else if (m_shown && !m_leaving && !m_timer->isActive())
        m_timer->start();
}

void OnboardingSpeedCard::startCountUp()
{
    m_shown.reset();
    if (env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering)) {
        update();
        return;
    }
    m_previous = 0;
    m_shown = 0;
    m_roll->setValue(0);
    m_roll->run(1, stepAnimation(env::value(this, qhReduceMotion)));
    m_timer->start();
    update();
}

void OnboardingSpeedCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A card that went away mid-count counts up again when it comes back; one whose window was
    // minimised goes on counting, as it does not count again when the window comes back.
    if (!event->spontaneous())
        m_timer->stop();
}

void OnboardingSpeedCard::step()
{
    if (!m_shown)
        return;
    m_previous = displayedValue();
    if (*m_shown + 1 < m_sequence.size()) {
        m_shown = *m_shown + 1;
    } else {
        // One more wait after the last step, then the final value stays.
        m_shown.reset();
        m_timer->stop();
    }
    if (displayedValue() != m_previous) {
        m_roll->setValue(0);
        m_roll->run(1, stepAnimation(env::value(this, qhReduceMotion)));
    }
    update();
}

void OnboardingSpeedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QHTransitionState transition = transitionState();
    if (transition.opacity <= 0)
        return;
    // Drawn at its full height about the middle of the room it has so far below its gap.
    const double share = roomShare();
    p.translate(0, m_gap * share + (restingHeight * share - restingHeight) / 2.0);
    const QRectF box(0, 0, width(), restingHeight);
    transition.applyTo(p, box);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillPath(QHShapeTokens::roundedRect(box, radius), QHColor::backgroundTertiary.resolve(look));

    const QLocale locale;
    const QColor foreground = QHColor::foreground.resolve(look);
    double y = padding;
    const double width = this->width() - 2 * padding;
    // The row keeps the final number's width while it counts up.
    const QFontMetricsF numberMetrics(numberStyle().font());
    const double finalWidth = numberMetrics.horizontalAdvance(locale.toString(m_speed.wordsPerMinute));
    const QString number = locale.toString(displayedValue());
    const QRectF numberBox(padding, y, finalWidth + 4, numberHeight);
    const double roll = std::clamp(m_roll->value(), 0.0, 1.0);
    if (roll >= 1) {
        drawLine(p, numberStyle(), numberBox, number, foreground);
    } else {
        // Digits that changed roll: the old one rises and fades as the new one comes up from
        // below. Digits are tabular, so the two numbers line up from the right.
        const QString previous = locale.toString(m_previous);
        p.save();
        p.setClipRect(numberBox.adjusted(0, -2, 0, 2));
        p.setFont(numberStyle().font());
        const double baseline = numberBox.top() + numberStyle().textShift() + numberMetrics.ascent();
        const qsizetype length = std::max(number.size(), previous.size());
        const double right = numberBox.left() + numberMetrics.horizontalAdvance(number);
        const double shift = numberHeight * 0.6;
        for (qsizetype i = 1; i <= length; ++i) {
            const QChar now = i <= number.size() ? number.at(number.size() - i) : QChar();
            const QChar before = i <= previous.size() ? previous.at(previous.size() - i) : QChar();
            const double x = right - numberMetrics.horizontalAdvance(number.right(std::min(i, number.size())));
            const double cx = i <= number.size() ? x : right - numberMetrics.horizontalAdvance(previous.right(i));
            QColor color = foreground;
            if (now == before) {
                p.setPen(color);
                p.drawText(QPointF(cx, baseline), QString(now));
                continue;
            }
            if (!before.isNull()) {
                color.setAlphaF(float(foreground.alphaF() * (1 - roll)));
                p.setPen(color);
                p.drawText(QPointF(cx, baseline - shift * roll), QString(before));
            }
            if (!now.isNull()) {
                color.setAlphaF(float(foreground.alphaF() * roll));
                p.setPen(color);
                p.drawText(QPointF(cx, baseline + shift * (1 - roll)), QString(now));
            }
        }
        p.restore();
    }
    // The caption shares the number's first baseline.
    const double numberBaseline = y + numberStyle().textShift() + numberMetrics.ascent();
    p.setFont(captionStyle().font());
    p.setPen(foreground);
    p.drawText(QPointF(padding + finalWidth + 8, numberBaseline), trText("words per minute"));
    y += numberHeight + spacing;
    drawLine(p, QHTextStyle::bodySemibold, QRectF(padding, y, width, lineHeight), factorText(m_speed), foreground);
    y += lineHeight + spacing;
    drawLine(p, QHTextStyle::caption, QRectF(padding, y, width, lineHeight),
             countText(typingWordsPerMinute, trText("Compared with typing at %1 word per minute."),
                       trText("Compared with typing at %1 words per minute.")),
             QHColor::neutral500.resolve(look));
}

} // namespace qh

#include "moc_OnboardingSpeedCard.cpp"
