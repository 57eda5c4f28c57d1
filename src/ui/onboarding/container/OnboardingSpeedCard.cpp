#include "ui/onboarding/container/OnboardingSpeedCard.h"

#include "ui/design/AppAppearance.h"
#include "ui/design/Environment.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/design/QHTextStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTimer>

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
{
    m_timer->setInterval(stepMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &OnboardingSpeedCard::step);
    setAccessibleName(trText("You speak at %1 words per minute").arg(speed.wordsPerMinute));
    setAccessibleDescription(factorText(speed));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int OnboardingSpeedCard::displayedValue() const
{
    return m_shown ? m_sequence.at(*m_shown) : m_speed.wordsPerMinute;
}

bool OnboardingSpeedCard::isCounting() const
{
    return m_timer->isActive();
}

QSize OnboardingSpeedCard::sizeHint() const
{
    return QSize(360, int(padding * 2 + numberHeight + spacing + lineHeight + spacing + lineHeight));
}

void OnboardingSpeedCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown.reset();
    if (env::value(this, qhReduceMotion) || env::value(this, qhStaticRendering)) {
        update();
        return;
    }
    m_shown = 0;
    m_timer->start();
    update();
}

void OnboardingSpeedCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A card that went away mid-count shows the final value when it comes back.
    m_timer->stop();
}

void OnboardingSpeedCard::step()
{
    if (!m_shown)
        return;
    if (*m_shown + 1 < m_sequence.size()) {
        m_shown = *m_shown + 1;
    } else {
        // One more wait after the last step, then the final value stays.
        m_shown.reset();
        m_timer->stop();
    }
    update();
}

void OnboardingSpeedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), radius), QHColor::backgroundTertiary.resolve(look));

    const QLocale locale;
    const QColor foreground = QHColor::foreground.resolve(look);
    double y = padding;
    const double width = this->width() - 2 * padding;
    // The row keeps the final number's width while it counts up.
    const QFontMetricsF numberMetrics(numberStyle().font());
    const double finalWidth = numberMetrics.horizontalAdvance(locale.toString(m_speed.wordsPerMinute));
    const QString number = locale.toString(displayedValue());
    drawLine(p, numberStyle(), QRectF(padding, y, finalWidth + 4, numberHeight), number, foreground);
    // The caption shares the number's first baseline.
    const double numberBaseline = y + numberStyle().textShift() + numberMetrics.ascent();
    p.setFont(captionStyle().font());
    p.setPen(foreground);
    p.drawText(QPointF(padding + finalWidth + 8, numberBaseline), trText("words per minute"));
    y += numberHeight + spacing;
    drawLine(p, QHTextStyle::bodySemibold, QRectF(padding, y, width, lineHeight), factorText(m_speed), foreground);
    y += lineHeight + spacing;
    drawLine(p, QHTextStyle::caption, QRectF(padding, y, width, lineHeight),
             trText("Compared with typing at %1 words per minute.").arg(typingWordsPerMinute),
             QHColor::neutral500.resolve(look));
}

} // namespace qh
