#include "ui/meetings/ask/AskPill.h"

#include "ui/design/Hover.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh {

namespace {
constexpr double kPadding = 12;
constexpr double kIconSize = 14;
constexpr double kIconGap = 4;
} // namespace

AskPill::AskPill(const QString &text, double height, std::optional<QHIconName> icon, IconSide side, QWidget *parent)
    : QAbstractButton(parent), m_height(height), m_icon(icon), m_side(side), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease120))
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool AskPill::isHovered() const { return m_hover->isHovered(); }

QSize AskPill::sizeHint() const
{
    double w = QFontMetricsF(QHTextStyle::chip.font()).horizontalAdvance(text());
    if (m_icon)
        w += kIconSize + kIconGap;
    return QSize(int(std::ceil(w + 2 * kPadding)), int(m_height));
}

bool AskPill::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void AskPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const double t = m_hover->progress();
    const QRectF r(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, mixColors(QHColor::backgroundTertiary.resolve(look), QHColor::mutedHover.resolve(look), t));
    QPainterPath edge;
    edge.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2 - 0.5, r.height() / 2 - 0.5);
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(edge);

    const QColor ink = mixColors(QHColor::askPill.resolve(look), QHColor::foreground.resolve(look), t);
    const QFont font = QHTextStyle::chip.font();
    const QFontMetricsF metrics(font);
    double x = kPadding;
    const double available = r.width() - 2 * kPadding - (m_icon ? kIconSize + kIconGap : 0);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, available);
    if (m_icon && m_side == IconSide::leading) {
        QHIcon::paint(p, QRectF(x, (r.height() - kIconSize) / 2, kIconSize, kIconSize), *m_icon, ink, {kIconSize, {}, false});
        x += kIconSize + kIconGap;
    }
    p.setFont(font);
    p.setPen(ink);
    const double textWidth = metrics.horizontalAdvance(label);
    p.drawText(QRectF(x, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    x += textWidth;
    if (m_icon && m_side == IconSide::trailing)
        QHIcon::paint(p, QRectF(x + kIconGap, (r.height() - kIconSize) / 2, kIconSize, kIconSize), *m_icon, ink,
                      {kIconSize, {}, false});
}

} // namespace qh
