/*
 * Chooses the end-of-day line from the date and the count, and paints it beside a badge whose
 * check mark draws itself once. line() is the single source of the words: painting and the
 * accessible name both go through text(). The first show starts the animator, each of its values
 * asks for a repaint, and paintEvent() draws as much of the stroke as checkProgress() gives.
 */
#include "ui/meetings/upcoming/UpcomingWrapUp.h"

#include "ui/design/controls/QHCountText.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/tokens/QHTimingCurve.h"
#include "ui/meetings/kit/KitAccessibility.h"

#include <QPainter>
#include <QPainterPath>

namespace qh {

namespace {
constexpr int kPadding = 16;
constexpr int kBadge = 32;
constexpr int kCheck = 18;
constexpr int kSpacing = 12;
} // namespace

QString UpcomingWrapUp::countText(int count)
{
    // The qh:: is needed: inside the class the plain name finds this member, not the shared
    // function.
    return qh::countText(count, tr("%1 meeting finished today. Nice work."), tr("%1 meetings finished today. Nice work."));
}

QString UpcomingWrapUp::line(int count, const QDate &date)
{
    if (!date.isValid())
        return countText(count);
    // 1 January is day 1 and gives the first fixed line; 1 February is day 32, remainder 0, and
    // gives the count.
    switch (date.dayOfYear() % 4) {
    case 1:
        return tr("That’s a wrap for today’s meetings.");
    case 2:
        return tr("Nothing left on the calendar today.");
    case 3:
        return tr("Your meetings are done for the day.");
    default:
        return countText(count);
    }
}

UpcomingWrapUp::UpcomingWrapUp(int count, const QDate &date, QWidget *parent, const Clock &clock)
    : QWidget(parent), m_count(count), m_date(date), m_draw(new QHAnimator(this, 0, clock))
{
    connect(m_draw, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The badge and the line are one element, read as its line.
    static const bool registered = (registerKitCaption("qh::UpcomingWrapUp"), true);
    // The constant exists for its initialiser, which registers the class once per process, when
    // the first line is made.
    Q_UNUSED(registered);
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UpcomingWrapUp::setCount(int count, const QDate &date)
{
    m_count = count;
    m_date = date;
    // The accessible name is a stored copy of the text, so it has to be set again. The check mark
    // is not replayed.
    setAccessibleName(text());
    update();
}

double UpcomingWrapUp::checkProgress() const
{
    // Asked at each paint and ahead of the animator, so a still picture has the full check even
    // before the widget was shown.
    if (env::value(this, qhStaticRendering) || env::value(this, qhReduceMotion))
        return 1;
    return m_draw->value();
}

void UpcomingWrapUp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps the drawing to the
    // first.
    if (m_started)
        return;
    m_started = true;
    // The check draws itself a moment after the line appears; at once under reduce motion or
    // static rendering.
    const QHAnimation draw = QHAnimation::timingCurve(QHTimingCurve{0.4, 0, 0.2, 1}, 0.3).delayed(0.6);
    // The delay of 0.6 s and the drawing of 0.3 s end about 0.9 s after the first show.
    m_draw->animateTo(1, draw, QHReducedMotion::Instant);
}

QSize UpcomingWrapUp::sizeHint() const { return QSize(320, kBadge + 2 * kPadding); }

void UpcomingWrapUp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF badge(kPadding, (height() - kBadge) / 2.0, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(QHColor::successFill.resolve(look));
    p.drawEllipse(badge);
    const QRectF check(badge.center() - QPointF(kCheck / 2.0, kCheck / 2.0), QSizeF(kCheck, kCheck));
    const QPainterPath stroke = QHIcon::strokeReveal(QHIconName::check, check, checkProgress());
    QPen pen(QHColor::successStrong.resolve(look), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);
    const QHTextStyle &style = QHTextStyle::body;
    p.setFont(style.font());
    p.setPen(QHColor::foreground.resolve(look));
    // The text starts at 16 + 32 + 12 = 60, which leaves it 244 at the hinted width of 320.
    const double x = badge.right() + kSpacing;
    p.drawText(QRectF(x, 0, width() - x - kPadding, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               text());
}

} // namespace qh

#include "moc_UpcomingWrapUp.cpp"
