#pragma once

#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"
#include "ui/design/tokens/QHColor.h"

#include <QSyntaxHighlighter>
#include <QTextBlockUserData>

#include <functional>
#include <optional>
#include <utility>

class QTextDocument;

namespace qh {

// Derived, never stored data of one paragraph: the number shown for an ordered-list item.
class ScratchpadBlockData final : public QTextBlockUserData {
public:
    std::optional<qint64> ordinal;
};
std::optional<qint64> scratchpadOrdinal(const QTextBlock &block);

// Everything a paragraph looks like follows from its block style and its runs' marks: fonts,
// colours, underline, strike-through and code background are applied as layout formats (never
// written into the document, so they take no part in undo), re-derived for exactly the paragraphs
// an edit touches; indents and line heights sit on the block format beside the style. Ordered
// lists are renumbered from the start of the list an edit falls in. Main thread.
class ScratchpadRestyler final : public QSyntaxHighlighter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadRestyler)
public:
    explicit ScratchpadRestyler(QTextDocument *document, QHAppearance appearance = QHAppearance::light);
    ~ScratchpadRestyler() override;

    void setAppearance(QHAppearance appearance);
    // Misspelled words of a paragraph (start, length), underlined while `enabled`.
    using Misspellings = std::function<QList<std::pair<int, int>>(const QString &text)>;
    void setMisspellings(Misspellings misspellings, bool enabled);
    // Derives the look of every paragraph again (another look, another dictionary). The
    // document reports that as a change of its contents; it changes no text, and
    // `isRestyling()` tells it apart from an edit meanwhile.
    void restyleAll();
    bool isRestyling() const { return m_restyling; }

    // The look of a run: font, colour, underline, strike-through, code background.
    static QTextCharFormat textFormat(const ScratchpadBlockStyle &style, qint64 marks, bool isLink, QHAppearance appearance);
    // The block format of a paragraph: its style, the 28-point line, and its indentation
    // (24 per indent and 20 per enclosing toggle, plus 24 for list items or 14 for quotes).
    static QTextBlockFormat paragraphFormat(const ScratchpadBlockStyle &style);
    static double headIndent(const ScratchpadBlockStyle &style);
    // What newly typed text carries: its marks (none when 0); the look follows from restyling.
    static QTextCharFormat typingFormat(qint64 marks);

    // Recomputes the ordinals of the whole document; true when one changed.
    static bool renumberOrderedLists(QTextDocument &document);
    // Recomputes the ordinals of the lists around the paragraphs [from, to] (block numbers);
    // true when one changed.
    static bool renumberAround(QTextDocument &document, int from, int to);

Q_SIGNALS:
    // An edit changed the numbers of list items, possibly of items it did not touch, whose
    // lines the text layout therefore does not repaint (Tab on an item above them).
    void ordinalsChanged();

protected:
    void highlightBlock(const QString &text) override;

private:
    void contentsChanged(int position, int removed, int added);

    QHAppearance m_appearance;
    Misspellings m_misspellings;
    bool m_spelling = false;
    bool m_restyling = false;
    QMetaObject::Connection m_contentsChange;
};

} // namespace qh
