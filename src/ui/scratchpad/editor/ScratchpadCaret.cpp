#include "ui/scratchpad/editor/ScratchpadCaret.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimerEvent>

namespace qh {

ScratchpadCaret::ScratchpadCaret(QTextEdit *edit, std::function<QRect()> rect)
    : QObject(edit)
    , m_edit(edit)
    , m_rect(std::move(rect))
{
    edit->setCursorWidth(0);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &ScratchpadCaret::restart);
    connect(edit, &QTextEdit::selectionChanged, this, &ScratchpadCaret::restart);
}

QRect ScratchpadCaret::rect() const
{
    if (m_rect)
        return m_rect();
    const QRect at = m_edit->cursorRect();
    return QRect(at.left(), at.top(), 2, at.height());
}

bool ScratchpadCaret::isShown() const
{
    return m_on && m_edit->hasFocus() && m_edit->isEnabled() && (m_edit->textInteractionFlags() & Qt::TextEditable)
        && !m_edit->textCursor().hasSelection();
}

void ScratchpadCaret::restart()
{
    m_edit->viewport()->update(m_painted);
    m_on = m_edit->hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_on && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    if (m_on)
        m_edit->viewport()->update(rect());
}

void ScratchpadCaret::hide()
{
    m_blink.stop();
    m_on = false;
    m_edit->viewport()->update(m_painted);
}

void ScratchpadCaret::paint(QHAppearance look)
{
    m_painted = QRect();
    if (!isShown())
        return;
    m_painted = rect();
    QPainter painter(m_edit->viewport());
    painter.fillRect(m_painted, QHColor::editorCaret.resolve(look));
}

void ScratchpadCaret::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_on = !m_on;
    m_edit->viewport()->update(m_on ? rect() : m_painted);
}

} // namespace qh
