#include "ui/meetings/kit/SelectableText.h"

#include "insertion/paste/UserClipboard.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>

namespace qh {

SelectableText::SelectableText(const QString &text, const QHTextStyle &style, const QHColorValue &color, Pasteboard &clipboard,
                               QWidget *parent)
    : SelectableText(text, style, color, &clipboard, parent)
{
}

SelectableText::SelectableText(const QString &text, const QHTextStyle &style, const QHColorValue &color, Pasteboard *clipboard,
                               QWidget *parent)
    : QLabel(parent), m_lineHeight(int(std::lround(style.lineBoxHeight()))), m_color(color), m_clipboard(clipboard)
{
    // Rich text only for the line height: the text itself is escaped, so nothing in it is markup.
    setTextFormat(Qt::RichText);
    setPlainText(text);
    setWordWrap(true);
    setFont(style.font());
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label's own menu would copy the markup too.
    setContextMenuPolicy(Qt::NoContextMenu);
    setMinimumHeight(int(style.lineBoxHeight()));
}

void SelectableText::setPlainText(const QString &text)
{
    if (text == m_text && !QLabel::text().isEmpty())
        return;
    m_text = text;
    QString body = text.toHtmlEscaped();
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    setText(QStringLiteral("<div style=\"line-height: %1px\">%2</div>").arg(m_lineHeight).arg(body));
    setAccessibleName(text);
}

void SelectableText::copySelection() const
{
    const QString selected = hasSelectedText() ? selectedText() : m_text;
    if (m_clipboard)
        copyText(*m_clipboard, selected);
    else
        QGuiApplication::clipboard()->setText(selected);
}

void SelectableText::paintEvent(QPaintEvent *event)
{
    QPalette p = palette();
    const QColor ink = m_color.resolve(QHDrawContext::of(this).appearance);
    if (p.color(QPalette::WindowText) != ink) {
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

void SelectableText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace qh

#include "moc_SelectableText.cpp"
