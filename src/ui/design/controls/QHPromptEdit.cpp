/*
 * Paints the prompt in the field's own paint event. The input method handler keeps a composing
 * flag, and showsPrompt works out the answer afresh from that flag, the text, the alignment and
 * the focus, so no visibility is stored that could go stale. The base class paints before or after
 * the prompt, depending on whether the base colour is fully transparent.
 */
#include "ui/design/controls/QHPromptEdit.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace qh {

namespace {
// The toolkit's own margins around a line edit's text.
constexpr int horizontalMargin = 2;
constexpr int verticalMargin = 1;
} // namespace

QHPromptEdit::QHPromptEdit(QWidget *parent) : QLineEdit(parent) {}

void QHPromptEdit::setPrompt(const QString &prompt)
{
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    update();
}

bool QHPromptEdit::showsPrompt() const
{
    // As the toolkit's placeholder: a centred one gives way to the caret.
    return !m_prompt.isEmpty() && text().isEmpty() && !m_composing && !((alignment() & Qt::AlignHCenter) && hasFocus());
}

void QHPromptEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Set before the base handler runs, so whatever that triggers already sees the new state.
    // Composed text is not yet part of text(), which would still read as empty.
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
    update();
}

void QHPromptEdit::paintEvent(QPaintEvent *event)
{
    // Under the caret, as the toolkit draws its placeholder, where the field's base lets it show
    // through; over an opaque base.
    const bool under = palette().base().color().alpha() == 0;
    if (!under)
        QLineEdit::paintEvent(event);
    if (showsPrompt()) {
        QPainter painter(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
        painter.setClipRect(contents);
        const QFontMetrics metrics = fontMetrics();
        const int lineHeight = std::max(metrics.boundingRect(m_prompt).height(), metrics.height());
        int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
        const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
        if (vertical == Qt::AlignTop)
            top = contents.y() + verticalMargin;
        else if (vertical == Qt::AlignBottom)
            top = contents.bottom() + 1 - lineHeight - verticalMargin;
        const QRect line(contents.x() + horizontalMargin, top, contents.width() - 2 * horizontalMargin, lineHeight);
        // The prompt's own script picks the side: a right-to-left prompt in a left-aligned field
        // is drawn at the right.
        const Qt::LayoutDirection direction = m_prompt.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        painter.setLayoutDirection(direction);
        painter.setPen(palette().placeholderText().color());
        painter.drawText(line, int(QStyle::visualAlignment(direction, alignment())),
                         metrics.elidedText(m_prompt, Qt::ElideRight, line.width()));
    }
    // The painter above has ended with its block, so the base class can open its own on this
    // widget.
    if (under)
        QLineEdit::paintEvent(event);
}

} // namespace qh

#include "moc_QHPromptEdit.cpp"
