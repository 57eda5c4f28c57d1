/*
 * Lays out and paints a wrapped block of text. No layout is kept: painting, height for a width,
 * the size hint and the visible lines each build a new QHTextLayout from the same text, style and
 * alignment, so they agree with each other. A new text or line limit asks Qt for new geometry and
 * a repaint, while a new colour only repaints.
 */
#include "ui/main/pagekit/PageText.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

class PageTextAccessible : public QAccessibleWidget {
public:
    // The role is chosen once, when the interface is built, so a heading has to be marked before
    // assistive technology first asks for it.
    explicit PageTextAccessible(QWidget *w)
        : QAccessibleWidget(w, static_cast<PageText *>(w)->isHeading() ? QAccessible::Heading : QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<PageText *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};
} // namespace

PageText::PageText(const QString &text, const QHTextStyle &style, const QHColorValue &color, Qt::Alignment alignment,
                   QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_color(&color)
    , m_alignment(alignment)
{
    registerControlAccessible("qh::PageText", [](QObject *o) -> QAccessibleInterface * {
        return new PageTextAccessible(static_cast<QWidget *>(o));
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PageText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    qhAccessibleNameChanged(this);
    updateGeometry();
    update();
}

void PageText::setColor(const QHColorValue &color)
{
    // Keeps the address, not a copy: the colour value must outlive the widget.
    m_color = &color;
    update();
}

void PageText::setMaxLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update();
}

QStringList PageText::visibleLines() const
{
    return QHTextLayout(m_text, m_style, m_alignment).lines(contentsRect().width(), m_maxLines);
}

// The text stands inside the widget's contents margins: a caller's padding is kept.
int PageText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    const QHTextLayout layout(m_text, m_style, m_alignment);
    // With a limit the height is lines times line box, rounded up so the last line isn't cut: 3
    // lines of 20.5 give 61.5, so 62, plus the margins.
    if (m_maxLines >= 0)
        return int(std::ceil(double(layout.lines(inner, m_maxLines).size()) * m_style.lineBoxHeight())) + m.top() + m.bottom();
    return int(std::ceil(layout.size(inner).height())) + m.top() + m.bottom();
}

QSize PageText::sizeHint() const
{
    const QSizeF ideal = QHTextLayout(m_text, m_style, m_alignment).size(0);
    return QSize(int(std::ceil(ideal.width())), int(std::ceil(ideal.height()))).grownBy(contentsMargins());
}

QSize PageText::minimumSizeHint() const
{
    // No width of its own, so a layout may squeeze the text, but one line's height is kept.
    return QSize(0, int(std::ceil(m_style.lineBoxHeight()))).grownBy(contentsMargins());
}

void PageText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor color = m_color->resolve(QHDrawContext::of(this).appearance);
    const QRect inner = contentsRect();
    QHTextLayout(m_text, m_style, m_alignment).draw(p, QPointF(inner.topLeft()), inner.width(), m_maxLines, color);
}

} // namespace qh

#include "moc_PageText.cpp"
