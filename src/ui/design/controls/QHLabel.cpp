#include "ui/design/controls/QHLabel.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

namespace {

constexpr double iconToTitle = 6;

class IconLabelAccessible final : public QAccessibleWidget {
public:
    explicit IconLabelAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QHLabel *>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QHLabel::QHLabel(const QString &title, QHIconName icon, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_icon(icon)
    , m_style(&style)
    , m_color(&color)
{
    registerControlAccessible("qh::QHLabel", [](QObject *o) -> QAccessibleInterface * {
        return new IconLabelAccessible(static_cast<QWidget *>(o));
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QHLabel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    qhAccessibleNameChanged(this);
    updateGeometry();
    update();
}

double QHLabel::iconSide() const
{
    return env::value(this, qhIconSize);
}

QRectF QHLabel::iconRect() const
{
    const double side = iconSide();
    const double line = std::max(m_style->lineBoxHeight(), side);
    return {0, (line - side) / 2, side, side};
}

void QHLabel::setWrapping(Qt::Alignment lines)
{
    m_lines = lines;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

double QHLabel::titleWidth(double width) const
{
    const double whole = QHTextLayout(m_title, *m_style).idealWidth();
    if (!m_lines)
        return whole;
    return std::min(whole, std::max(1.0, width - iconSide() - iconToTitle));
}

QRectF QHLabel::titleRectAt(double width) const
{
    const double side = iconSide();
    const double line = m_style->lineBoxHeight();
    // The icon stands centred on the first line.
    const double top = (std::max(line, side) - line) / 2;
    const double wide = titleWidth(width);
    const double high = m_lines ? std::max(line, QHTextLayout(m_title, *m_style, *m_lines).size(wide).height()) : line;
    return {side + iconToTitle, top, wide, high};
}

QRectF QHLabel::titleRect() const
{
    return titleRectAt(width());
}

QSize QHLabel::sizeHint() const
{
    // The whole title on one line: a wrapping label asks for that much and takes less.
    const QRectF title = titleRectAt(std::numeric_limits<double>::max());
    return {int(std::ceil(title.right())), int(std::ceil(std::max(title.bottom(), iconRect().bottom())))};
}

QSize QHLabel::minimumSizeHint() const
{
    if (!m_lines)
        return sizeHint();
    return {int(std::ceil(iconSide() + iconToTitle + 1)), sizeHint().height()};
}

int QHLabel::heightForWidth(int width) const
{
    const QRectF title = titleRectAt(width);
    return int(std::ceil(std::max(title.bottom(), iconRect().bottom())));
}

bool QHLabel::event(QEvent *event)
{
    // The icon's size comes from the views around: a new one resizes the label. Any other
    // change around it leaves its size, and its layout, alone.
    if (event->type() == EnvironmentChangeEvent::eventType()) {
        const double side = iconSide();
        if (side != m_laidOutIconSide) {
            m_laidOutIconSide = side;
            updateGeometry();
        }
    }
    return QWidget::event(event);
}

void QHLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color->resolve(QHDrawContext::of(this).appearance);
    // The icon's frame is laid out apart from the title's shifted letters: nothing to undo.
    QHIcon::paint(painter, iconRect(), m_icon, color, {}, iconSide(), env::value(this, qhIconStroke));
    const QRectF title = titleRect();
    if (m_lines)
        QHTextLayout(m_title, *m_style, *m_lines).draw(painter, title.topLeft(), title.width(), color);
    else
        QHTextLayout(m_title, *m_style).draw(painter, title.topLeft(), std::ceil(title.width()) + 1, color);
}

} // namespace qh

#include "moc_QHLabel.cpp"
