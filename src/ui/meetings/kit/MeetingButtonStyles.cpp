#include "ui/meetings/kit/MeetingButtonStyles.h"

#include "ui/design/Hover.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHShapeTokens.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double kChipPadding = 12;
constexpr double kIconSize = 14;
constexpr double kIconGap = 6;

void registerAccessible()
{
    static const bool registered = [] {
        for (const char *name : {"qh::AskPillButton", "qh::PromptChipButton", "qh::InlineRowActionButton"})
            registerControlAccessible(name, [](QObject *o) -> QAccessibleInterface * {
                return new QHButtonAccessible(static_cast<QWidget *>(o));
            });
        return true;
    }();
    Q_UNUSED(registered);
}

QColor mixed(const QHColorValue &rest, const QHColorValue &hovered, double amount, QHAppearance appearance)
{
    return mixColors(rest.resolve(appearance), hovered.resolve(appearance), amount);
}

} // namespace

CapsuleChipColors CapsuleChipColors::askPill()
{
    return {&QHColor::askPill, &QHColor::foreground, &QHColor::backgroundTertiary, &QHColor::mutedHover, &QHColor::border};
}

CapsuleChipColors CapsuleChipColors::promptChip(bool prominent)
{
    if (prominent)
        return {&QHColor::chipTextStrong, &QHColor::chipTextStrong, &QHColor::chipSurfaceStrong,
                &QHColor::backgroundTertiary, &QHColor::chipBorder};
    return {&QHColor::chipText, &QHColor::chipText, &QHColor::chipSurface, &QHColor::backgroundTertiary, &QHColor::chipBorder};
}

// ---- CapsuleChipButton -------------------------------------------------------------------------

CapsuleChipButton::CapsuleChipButton(const QString &text, CapsuleChipColors colors, QHTextStyle style, double height,
                                     QHHoverMotion motion, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_colors(colors), m_style(std::move(style)), m_height(height),
      m_hover(new QHHoverTracker(this, motion, clock))
{
    registerAccessible();
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    QHPointerModifier::attach(this);
}

void CapsuleChipButton::setLeadingIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    m_iconTrails = false;
    updateGeometry();
    update();
}

void CapsuleChipButton::setTrailingIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    m_iconTrails = icon.has_value();
    updateGeometry();
    update();
}

bool CapsuleChipButton::isHovered() const
{
    return m_hover->isHovered();
}

double CapsuleChipButton::labelWidth() const
{
    return QFontMetricsF(m_style.font()).horizontalAdvance(text());
}

QString CapsuleChipButton::shownText() const
{
    const double room = width() - 2 * kChipPadding - (m_icon ? kIconSize + kIconGap : 0);
    return QFontMetricsF(m_style.font()).elidedText(text(), Qt::ElideRight, std::max(0.0, room));
}

QColor CapsuleChipButton::currentTextColor() const
{
    return mixed(*m_colors.text, *m_colors.hoveredText, m_hover->progress(), QHDrawContext::of(this).appearance);
}

QColor CapsuleChipButton::currentFillColor() const
{
    return mixed(*m_colors.fill, *m_colors.hoveredFill, m_hover->progress(), QHDrawContext::of(this).appearance);
}

QSize CapsuleChipButton::sizeHint() const
{
    const double w = labelWidth() + 2 * kChipPadding + (m_icon ? kIconSize + kIconGap : 0);
    return {int(std::ceil(w)), int(std::ceil(m_height))};
}

QSize CapsuleChipButton::minimumSizeHint() const
{
    return {int(std::ceil(m_height)), int(std::ceil(m_height))};
}

bool CapsuleChipButton::hitButton(const QPoint &pos) const
{
    return QHShapeTokens::capsule(QRectF(rect())).contains(QPointF(pos));
}

void CapsuleChipButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - m_height) / 2, width(), m_height);
    painter.fillPath(QHShapeTokens::capsule(box), currentFillColor());
    painter.setPen(QPen(m_colors.border->resolve(context.appearance), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(QHShapeTokens::capsule(box.adjusted(0.5, 0.5, -0.5, -0.5)));
    const QColor ink = currentTextColor();
    double x = kChipPadding;
    const auto paintIcon = [&](double at) {
        QHIcon::paint(painter, QRectF(at, box.top() + (m_height - kIconSize) / 2, kIconSize, kIconSize), *m_icon, ink,
                      {kIconSize, std::nullopt, false});
    };
    if (m_icon && !m_iconTrails) {
        paintIcon(x);
        x += kIconSize + kIconGap;
    }
    const QString shown = shownText();
    painter.setFont(m_style.font());
    painter.setPen(ink);
    const double room = width() - x - kChipPadding - (m_iconTrails ? kIconSize + kIconGap : 0);
    painter.drawText(QRectF(x, box.top(), room, m_height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (m_icon && m_iconTrails)
        paintIcon(x + std::min(room, QFontMetricsF(m_style.font()).horizontalAdvance(shown)) + kIconGap);
}

AskPillButton::AskPillButton(const QString &text, double height, const QHTextStyle &style, QWidget *parent, const Clock &clock)
    : CapsuleChipButton(text, CapsuleChipColors::askPill(), style, height, QHHoverMotion::Ease120, parent, clock)
{
}

const QHTextStyle &PromptChipButton::pillTextStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}, 16, 0, false};
    return style;
}

PromptChipButton::PromptChipButton(const QString &text, bool prominent, QWidget *parent, const Clock &clock)
    : CapsuleChipButton(text, CapsuleChipColors::promptChip(prominent), pillTextStyle(), 28, QHHoverMotion::Ease120,
                        parent, clock),
      m_prominent(prominent)
{
}

// ---- InlineRowActionButton ---------------------------------------------------------------------

InlineRowActionButton::InlineRowActionButton(const QString &text, const QHTextStyle &style, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_style(style), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
{
    registerAccessible();
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    QHPointerModifier::attach(this);
}

void InlineRowActionButton::setRestColor(std::optional<QHDynamicColor> color)
{
    m_rest = color;
    update();
}

bool InlineRowActionButton::isHovered() const
{
    return m_hover->isHovered();
}

QColor InlineRowActionButton::currentTextColor() const
{
    const QHAppearance appearance = QHDrawContext::of(this).appearance;
    const QColor rest = m_rest ? m_rest->resolve(appearance) : palette().color(QPalette::WindowText);
    // Hover follows the pointer even when disabled; only the opacity tells disabled apart.
    return mixColors(rest, QHColor::foreground.resolve(appearance), m_hover->progress());
}

QSize InlineRowActionButton::sizeHint() const
{
    const double w = QFontMetricsF(m_style.font()).horizontalAdvance(text());
    return {int(std::ceil(w)), int(std::ceil(m_style.lineBoxHeight()))};
}

void InlineRowActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    QFont font = m_style.font();
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(currentTextColor());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace qh

#include "moc_MeetingButtonStyles.cpp"
