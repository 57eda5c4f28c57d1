#include "ui/design/controls/QHLineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>

#include <cmath>

namespace qh {

bool placeholderRepeatsName(const QString &placeholder, const QString &name)
{
    const QString words = placeholder.simplified();
    return !words.isEmpty() && words.compare(name.simplified(), Qt::CaseInsensitive) == 0;
}

QHLineEditAccessible::QHLineEditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText)
{
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

QLineEdit *QHLineEditAccessible::lineEdit() const
{
    return static_cast<QLineEdit *>(widget());
}

bool QHLineEditAccessible::hidesText() const
{
    return lineEdit()->echoMode() != QLineEdit::Normal;
}

QString QHLineEditAccessible::text(QAccessible::Text t) const
{
    QLineEdit *edit = lineEdit();
    if (t == QAccessible::Value) {
        if (edit->echoMode() == QLineEdit::NoEcho)
            return {};
        return hidesText() ? QString(edit->text().size(), QLatin1Char('*')) : edit->text();
    }
    QString said = QAccessibleWidget::text(t);
    if (t == QAccessible::Description && said.isEmpty()
        && !placeholderRepeatsName(edit->placeholderText(), QAccessibleWidget::text(QAccessible::Name)))
        said = edit->placeholderText();
    return said;
}

void QHLineEditAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    QString value = text;
    if (const QValidator *validator = lineEdit()->validator()) {
        int at = 0;
        if (validator->validate(value, at) != QValidator::Acceptable)
            return;
    }
    lineEdit()->setText(value);
}

QAccessible::State QHLineEditAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // The toolkit keeps a read-only line edit editable too, with readOnly beside it.
    s.editable = true;
    s.readOnly = lineEdit()->isReadOnly();
    if (hidesText())
        s.passwordEdit = true;
    s.selectableText = true;
    return s;
}

void *QHLineEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    switch (t) {
    case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface *>(this);
    case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface *>(this);
    default:
        return QAccessibleWidget::interface_cast(t);
    }
}

void QHLineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0)
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = *startOffset + int(lineEdit()->selectedText().size());
}

int QHLineEditAccessible::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void QHLineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void QHLineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void QHLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int QHLineEditAccessible::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void QHLineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString QHLineEditAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset || hidesText())
        return {};
    return lineEdit()->text().mid(startOffset, endOffset - startOffset);
}

namespace {

// A hidden text has no words, lines or characters to walk; -2 asks from the caret. `walk` is the
// toolkit's own walk from an offset.
template <typename Walk>
QString walkUnlessHidden(bool hidden, int offset, int caret, int *startOffset, int *endOffset, Walk walk)
{
    if (hidden) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return walk(offset == -2 ? caret : offset);
}

} // namespace

QString QHLineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                               int *endOffset) const
{
    return walkUnlessHidden(hidesText(), offset, cursorPosition(), startOffset, endOffset, [&](int from) {
        return QAccessibleTextInterface::textBeforeOffset(from, boundaryType, startOffset, endOffset);
    });
}

QString QHLineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                              int *endOffset) const
{
    return walkUnlessHidden(hidesText(), offset, cursorPosition(), startOffset, endOffset, [&](int from) {
        return QAccessibleTextInterface::textAfterOffset(from, boundaryType, startOffset, endOffset);
    });
}

QString QHLineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                           int *endOffset) const
{
    return walkUnlessHidden(hidesText(), offset, cursorPosition(), startOffset, endOffset, [&](int from) {
        return QAccessibleTextInterface::textAtOffset(from, boundaryType, startOffset, endOffset);
    });
}

int QHLineEditAccessible::characterCount() const
{
    return int(lineEdit()->text().size());
}

QRect QHLineEditAccessible::characterRect(int offset) const
{
    const QString character = text(offset, offset + 1);
    if (character.isEmpty())
        return {};
    QLineEdit *edit = lineEdit();
    // The line edit tells where its caret stands and nothing about any other character: each is
    // found from the caret along the line as the edit lays it out, scrolled as it is.
    QTextLayout layout(edit->text(), edit->font());
    QTextOption option = layout.textOption();
    option.setTextDirection(edit->layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QRectF caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const double x = caret.center().x() + line.cursorToX(offset) - line.cursorToX(edit->cursorPosition());
    const QFontMetrics metrics(edit->font());
    const QRect local(int(std::lround(x)), int(caret.top()), metrics.horizontalAdvance(character), metrics.height());
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

int QHLineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
}

void QHLineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // To the end first, then back to the start: the whole stretch comes into view where it fits.
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

QString QHLineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

void QHLineEditAccessible::deleteText(int startOffset, int endOffset)
{
    lineEdit()->setText(lineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void QHLineEditAccessible::insertText(int offset, const QString &text)
{
    lineEdit()->setText(lineEdit()->text().insert(offset, text));
}

void QHLineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    lineEdit()->setText(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}

} // namespace qh
