/*
 * Paints a miniature week card in the middle of whatever area the widget is given, from a list of
 * events fixed at construction. The size hint and cardRect() share the measure of 280 by 168, and
 * paintEvent() derives the bars, hour lines, blocks and badge from that rectangle, so the drawing
 * moves as one on a resize. Colours are resolved again at each paint and none is kept.
 */
#include "ui/meetings/setup/CalendarSkipHero.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace qh {

namespace {
// Room round the card for the badge (10 out) and the shadow below.
constexpr double kMargin = 24;
} // namespace

QList<CalendarSkipHero::Event> CalendarSkipHero::placeholderEvents()
{
    return {{0, 0.18, 0.22, false}, {1, 0.52, 0.18, false}, {2, 0.30, 0.26, true}, {3, 0.12, 0.18, false}, {4, 0.58, 0.22, false}};
}

CalendarSkipHero::CalendarSkipHero(QList<Event> events, QWidget *parent) : QWidget(parent), m_events(std::move(events))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It fills the band it is placed in, with the week card in its middle.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize CalendarSkipHero::sizeHint() const { return {int(280 + 2 * kMargin), int(168 + 2 * kMargin)}; }

QRectF CalendarSkipHero::cardRect() const
{
    return QRectF((width() - 280) / 2.0, (height() - 168) / 2.0, 280, 168);
}

void CalendarSkipHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF card = cardRect();
    const QPainterPath shape = QHShapeTokens::roundedRect(card, 12);
    QHShadows::paint(p, shape, QHShadow::lg, look);
    p.fillPath(shape, QHColor::card.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(shape);

    const QColor mutedTint = QHColor::backgroundSecondary.resolve(look);
    const QColor mutedBar = QHColor::neutral300.resolve(look);
    const QColor emphasisTint = QHColor::setupDoneFill.resolve(look);
    const QColor emphasisBar = QHColor::setupProgress.resolve(look);

    const QRectF inner = card.adjusted(16, 16, -16, -16);
    // Five columns share what four gaps of 6 leave: (248 - 24) / 5 = 44.8, so day 2 starts 2 *
    // 50.8 = 101.6 from the left. The blocks below use the same step, which keeps them under their
    // bars.
    const double column = (inner.width() - 24) / 5;
    p.setPen(Qt::NoPen);
    for (int day = 0; day < 5; ++day) {
        p.setBrush(day == 2 ? emphasisBar : mutedTint);
        p.drawRoundedRect(QRectF(inner.left() + day * (column + 6), inner.top(), column, 5), 2.5, 2.5);
    }
    const QRectF grid(inner.left(), inner.top() + 5 + 10, inner.width(), inner.height() - 15);
    for (double f : {0.0, 0.25, 0.5, 0.75})
        p.fillRect(QRectF(grid.left(), grid.top() + f * grid.height(), grid.width(), 1), QHColor::border.resolve(look));
    for (const Event &event : m_events) {
        // The grid is 121 high, so top 0.30 and height 0.26 give a block 36.3 down and 31.46 high.
        // Nothing is clamped: day must be 0 to 4 and top + height at most 1 to stay inside.
        const QRectF block(grid.left() + event.day * (column + 6), grid.top() + event.top * grid.height(), column,
                           event.height * grid.height());
        const QPainterPath blockShape = QHShapeTokens::roundedRect(block, 4);
        p.fillPath(blockShape, event.emphasised ? emphasisTint : mutedTint);
        // The clip cuts the 2-wide edge strip to the block's rounded corners; restoring lifts it
        // before the next block and the badge.
        p.save();
        p.setClipPath(blockShape);
        p.fillRect(QRectF(block.left(), block.top(), 2, block.height()), event.emphasised ? emphasisBar : mutedBar);
        p.restore();
    }

    const QRectF badge(card.right() - 28 + 10, card.top() - 10, 28, 28);
    p.setBrush(emphasisTint);
    p.drawPath(QHShapeTokens::roundedRect(badge, 8));
    QHIcon::paint(p, badge, QHIconName::bell, emphasisBar, QHIcon::Options{14, 1.5, false});
}

} // namespace qh

#include "moc_CalendarSkipHero.cpp"
