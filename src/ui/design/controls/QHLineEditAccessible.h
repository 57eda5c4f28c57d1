#pragma once

#include <QAccessibleWidget>
#include <QString>

class QLineEdit;

namespace qh {

// Whether a placeholder only says again what a reader hears as the field's name: the same words,
// whatever their case or the spaces between them.
bool placeholderRepeatsName(const QString &placeholder, const QString &name);

// A single-line editor for assistive technology, as the toolkit's own line edit is heard (an
// editable text with its value, caret, selection and editing), but for its description. The
// toolkit describes a field that nothing else describes by its placeholder, so a field whose
// placeholder repeats its name is heard saying it twice ("Search, Search, entry"); here such a
// placeholder describes nothing. One that says more than the name (an example of what to type)
// stays the description, and a description or tooltip the owner sets comes first, as before.
class QHLineEditAccessible final : public QAccessibleWidget,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface {
public:
    explicit QHLineEditAccessible(QLineEdit *edit);

    QLineEdit *lineEdit() const;

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // Text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // Editable text
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    // A hidden text (a password) is told only as its length, never its characters.
    bool hidesText() const;
};

} // namespace qh
