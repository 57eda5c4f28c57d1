#include "ui/meetings/mynotes/NotesText.h"

#include "ui/design/QHDrawContext.h"

#include <QFontMetricsF>

#include <cmath>

namespace qh {

NotesText::NotesText(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QLabel(parent), m_style(style), m_color(&color)
{
    setTextFormat(Qt::PlainText); // notes and additions come from the user and the AI
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(text);
    applyStyle();
}

void NotesText::setColor(const QHColorValue &color)
{
    if (m_color == &color)
        return;
    m_color = &color;
    update();
}

void NotesText::setStruck(bool struck)
{
    if (m_struck == struck)
        return;
    m_struck = struck;
    applyStyle();
}

void NotesText::setTextStyle(const QHTextStyle &style)
{
    m_style = style;
    applyStyle();
}

void NotesText::setHugsText(bool hugs)
{
    m_hugs = hugs;
    applyStyle();
}

void NotesText::applyStyle()
{
    QFont f = m_style.font();
    f.setStrikeOut(m_struck);
    setFont(f);
    const double natural = QFontMetricsF(f).height();
    const double box = m_style.lineBoxHeight();
    const int pad = box > natural ? int(std::floor((box - natural) / 2)) : 0;
    setContentsMargins(0, pad, 0, pad);
    if (m_hugs)
        setMaximumWidth(int(std::ceil(QFontMetricsF(f).horizontalAdvance(text()))) + 2);
    else
        setMaximumWidth(QWIDGETSIZE_MAX);
    updateGeometry();
}

void NotesText::paintEvent(QPaintEvent *event)
{
    const QColor ink = m_color->resolve(QHDrawContext::of(this).appearance);
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

} // namespace qh
