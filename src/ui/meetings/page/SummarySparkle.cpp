#include "ui/meetings/page/SummarySparkle.h"

#include "ui/design/controls/QHChoiceRow.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/meetings/kit/KitAccessibility.h"

#include <QPainter>

#include <cmath>

namespace qh {

SummarySparkle::SummarySparkle(bool spinning, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_spinning(spinning)
    , m_timeline(new QHFrameTimeline(
          this, [this] { return !turns(); }, clock))
{
    registerKitDecoration("qh::SummarySparkle");
    setFixedSize(sizeHint());
}

void SummarySparkle::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    m_timeline->refresh();
    update();
}

bool SummarySparkle::turns() const
{
    return m_spinning && !env::value(this, qhReduceMotion) && !env::value(this, qhStaticRendering);
}

bool SummarySparkle::isTicking() const
{
    return m_timeline->isTicking();
}

double SummarySparkle::angle() const
{
    if (!turns())
        return 0;
    return std::fmod(m_timeline->now(), 2.0) / 2.0 * 360.0;
}

void SummarySparkle::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tab's title colour, hover and selection included.
    const auto *tab = qobject_cast<const QHChoiceButton *>(parentWidget());
    const QColor ink = tab ? tab->displayedColor(context.appearance) : QHColor::foreground.resolve(context.appearance);
    const QRectF box(rect());
    painter.translate(box.center());
    painter.rotate(angle());
    painter.translate(-box.center());
    QHIcon::paint(painter, box, QHIconName::sparkles, ink, {13.0, std::nullopt, false}, 13);
}

} // namespace qh

#include "moc_SummarySparkle.cpp"
