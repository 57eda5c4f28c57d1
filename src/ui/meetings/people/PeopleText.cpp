/*
 * Draws a plain string in a given style and colour, either wrapped to the widget's width or cut
 * with an ellipsis on one line. The stored text serves the size hints, the painting and the
 * accessible name alike, so a new text has to refresh all three. The layout is built afresh for
 * each measurement and each paint, and nothing is cached that could go stale.
 */
#include "ui/meetings/people/PeopleText.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QFontMetricsF>
#include <QAccessibleWidget>
#include <QPainter>

namespace qh {

QHTextStyle PeopleStyles::figtree(double size, double weight, std::optional<double> lineHeight)
{
    QHTextStyle style;
    style.spec = QHFontSpec{QHFontFamily::figtree, size, weight, false, {}};
    style.lineHeight = lineHeight;
    return style;
}

namespace {

class PeopleTextAccessible final : public QAccessibleWidget {
public:
    explicit PeopleTextAccessible(PeopleText *text) : QAccessibleWidget(text, text->accessibleRole()) {}
    // The interface is made once per text; its role follows the text's.
    QAccessible::Role role() const override { return static_cast<PeopleText *>(widget())->accessibleRole(); }
    QString text(QAccessible::Text t) const override
    {
        // Only the name comes from the text itself; the description and the other kinds are left
        // to the base class.
        return t == QAccessible::Name ? static_cast<PeopleText *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

} // namespace

PeopleText::PeopleText(QString text, QHTextStyle style, const QHColorValue *color, bool oneLine, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_style(std::move(style)), m_color(color), m_oneLine(oneLine)
{
    // A static local is initialised once, so the first text made registers the factory for all
    // later ones. The key has to match the class name with its namespace.
    static const bool registered = [] {
        registerControlAccessible("qh::PeopleText",
                                  [](QObject *o) -> QAccessibleInterface * { return new PeopleTextAccessible(static_cast<PeopleText *>(o)); });
        return true;
    }();
    (void)registered;
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only wrapped text gets taller as it gets narrower; a single line keeps its height at any
    // width.
    policy.setHeightForWidth(!oneLine);
    setSizePolicy(policy);
    // Clicks and hovers go through to the widget underneath, so a text laid over a row doesn't
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PeopleText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // A new text may need another size, so the layout is asked again; a new colour needs only a
    // repaint.
    updateGeometry();
    update();
}

void PeopleText::setColor(const QHColorValue *color)
{
    m_color = color;
    update();
}

QSize PeopleText::sizeHint() const
{
    const QHTextLayout layout(m_text, m_style);
    const QSizeF size = layout.size(-1);
    // A width of -1 means no wrapping. Rounding up keeps the last fraction of a pixel, so 40.2
    // becomes 41, and an empty text still takes the height of one line.
    return QSize(qCeil(size.width()), qCeil(std::max(size.height(), m_style.lineBoxHeight())));
}

QSize PeopleText::minimumSizeHint() const
{
    // A single line may shrink to nothing because it elides, while wrapped text keeps at least 20.
    return QSize(m_oneLine ? 0 : 20, qCeil(m_style.lineBoxHeight()));
}

int PeopleText::heightForWidth(int width) const
{
    const QHTextLayout layout(m_text, m_style);
    return qCeil(std::max(layout.size(width).height(), m_style.lineBoxHeight()));
}

void PeopleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = (m_color ? *m_color : QHColor::foreground).resolve(QHDrawContext::of(this).appearance);
    QString text = m_text;
    if (m_oneLine) {
        // Line breaks and runs of spaces become single spaces first, so "Ana\n Lima" is drawn as
        // "Ana Lima" on the one line.
        text = QFontMetricsF(m_style.font()).elidedText(text.simplified(), Qt::ElideRight, width());
    }
    QHTextLayout(text, m_style).draw(painter, QPointF(0, 0), m_oneLine ? -1 : width(), color);
}

} // namespace qh

#include "moc_PeopleText.cpp"
