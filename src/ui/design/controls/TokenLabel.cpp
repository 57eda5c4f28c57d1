#include "ui/design/controls/TokenLabel.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// A heading label: its text (or the name its owner gives) under the heading role. A plain label
// keeps Qt's own interface.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<const QLabel *>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QAccessibleInterface *headingLabelAccessible(QLabel *label) { return new HeadingAccessible(label); }

TokenLabel::TokenLabel(const QString &text, const QHColorValue &color, QWidget *parent) : QLabel(text, parent), m_color(&color)
{
    setTextFormat(Qt::PlainText);
}

void TokenLabel::setColor(const QHColorValue &color)
{
    m_color = &color;
    update();
}

void TokenLabel::setHeading(bool heading)
{
    static const bool registered = [] {
        registerControlAccessible("qh::TokenLabel", [](QObject *o) -> QAccessibleInterface * {
            auto *label = static_cast<TokenLabel *>(o);
            return label->isHeading() ? new HeadingAccessible(label) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(registered);
    if (heading == m_heading)
        return;
    m_heading = heading;
    // Setting the text may already have made the label's interface: the next one takes the role.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void TokenLabel::setTextStyle(const QHTextStyle &style)
{
    setFont(style.font());
    m_lineBox = int(std::ceil(style.lineBoxHeight()));
    updateGeometry();
}

int TokenLabel::atLeast(int height) const
{
    const QMargins margins = contentsMargins();
    return m_lineBox > 0 ? std::max(height, m_lineBox + margins.top() + margins.bottom()) : height;
}

QSize TokenLabel::sizeHint() const
{
    const QSize size = QLabel::sizeHint();
    return {size.width(), atLeast(size.height())};
}

QSize TokenLabel::minimumSizeHint() const
{
    const QSize size = QLabel::minimumSizeHint();
    return {size.width(), atLeast(size.height())};
}

int TokenLabel::heightForWidth(int width) const
{
    const int height = QLabel::heightForWidth(width);
    return height < 0 ? height : atLeast(height);
}

void TokenLabel::paintEvent(QPaintEvent *event)
{
    const QColor ink = m_color->resolve(QHDrawContext::of(this).appearance);
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ink);
        colours.setColor(QPalette::Text, ink);
        setPalette(colours);
    }
    QLabel::paintEvent(event);
}

} // namespace qh

#include "moc_TokenLabel.cpp"
