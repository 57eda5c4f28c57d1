/*
 * Turns a paragraph's block style and the marks on its text into the formats it is drawn with, and
 * keeps the numbers of ordered lists current. Highlighting reads the style and marks stored in the
 * document and lays derived formats over them. Numbering runs beside it: a change of contents
 * leads to a walk over the lists around it, which stores each number in the block's user data,
 * where the painting code can read it back. Listeners hear of a walk that follows an edit only if
 * it altered a number.
 */
#include "ui/scratchpad/editor/ScratchpadRestyler.h"

#include "ui/design/tokens/QHFont.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <map>

namespace qh {

namespace {

using Case = ScratchpadBlockStyle::Kind::Case;

// The three kinds share one list run when numbering: a bullet or check item between ordered ones
// does not end the run, so ordered items at a shallower indent keep counting past it.
bool isList(const ScratchpadBlockStyle &style)
{
    const Case k = style.kind().kind;
    return k == Case::Ordered || k == Case::Bullet || k == Case::Check;
}

bool isDoneCheck(const ScratchpadBlockStyle &style)
{
    return style.kind().kind == Case::Check && style.kind().checked;
}

// Returns whether the stored number changed. The cast holds only while a block's user data is
// always a ScratchpadBlockData. A block that has none and needs no number gets none allocated;
// otherwise the block takes ownership of the new object.
bool setOrdinal(QTextBlock block, std::optional<qint64> ordinal)
{
    auto *data = static_cast<ScratchpadBlockData *>(block.userData());
    if (!data) {
        if (!ordinal)
            return false;
        data = new ScratchpadBlockData;
        block.setUserData(data);
    }
    if (data->ordinal == ordinal)
        return false;
    data->ordinal = ordinal;
    return true;
}

// Numbers the paragraphs from `start` on, and goes past `to` until the list there has ended.
bool number(QTextBlock start, int to)
{
    // Last number given at each indent of the current list run.
    std::map<qint64, qint64> counters;
    bool changed = false;
    for (QTextBlock block = start; block.isValid(); block = block.next()) {
        const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
        if (!isList(style)) {
            counters.clear();
            changed |= setOrdinal(block, std::nullopt);
            if (block.blockNumber() > to)
                return changed; // every list after here counts on its own
            continue;
        }
        const qint64 indent = style.indent();
        // Dropping the deeper counters makes a nested list begin anew under each parent. With
        // starts of 1, items at indents 0, 1, 1, 0, 1 get 1, 1, 2, 2, 1.
        counters.erase(counters.upper_bound(indent), counters.end());
        if (style.kind().kind == Case::Ordered) {
            const auto it = counters.find(indent);
            // An item's own start counts only when it opens a count at its indent; later items
            // continue from the one before and ignore theirs.
            const qint64 n = it != counters.end() ? it->second + 1 : style.kind().start;
            counters[indent] = n;
            changed |= setOrdinal(block, n);
        } else {
            // A bullet or check item ends the count at its own indent, so the next ordered item
            // there begins at its own start.
            counters.erase(indent);
            changed |= setOrdinal(block, std::nullopt);
        }
    }
    return changed;
}

} // namespace

// Empty for a block that is no ordered item or has not been numbered yet.
std::optional<qint64> scratchpadOrdinal(const QTextBlock &block)
{
    const auto *data = static_cast<const ScratchpadBlockData *>(block.userData());
    return data ? data->ordinal : std::nullopt;
}

ScratchpadRestyler::ScratchpadRestyler(QTextDocument *document, QHAppearance appearance)
    : QSyntaxHighlighter(document)
    , m_appearance(appearance)
{
    // The document reports where it changed only once it has a layout.
    document->documentLayout();
    m_contentsChange = connect(document, &QTextDocument::contentsChange, this, &ScratchpadRestyler::contentsChanged);
    // Text already in the document was set before the connection existed, so it is numbered once
    // here, without a signal.
    renumberOrderedLists(*document);
}

ScratchpadRestyler::~ScratchpadRestyler()
{
    // The base destructor clears the layout formats in an edit of its own, and the document
    // reports that edit while this object is no longer a ScratchpadRestyler.
    disconnect(m_contentsChange);
}

void ScratchpadRestyler::setAppearance(QHAppearance appearance)
{
    if (m_appearance == appearance)
        return;
    m_appearance = appearance;
    restyleAll();
}

// Only a flip of `enabled` restyles at once. A new function under the same flag is first used when
// a paragraph is next highlighted, so a caller that needs it sooner calls restyleAll().
void ScratchpadRestyler::setMisspellings(Misspellings misspellings, bool enabled)
{
    const bool changed = enabled != m_spelling;
    m_misspellings = std::move(misspellings);
    m_spelling = enabled;
    if (changed)
        restyleAll();
}

void ScratchpadRestyler::restyleAll()
{
    // A nested call leaves the flag set, so it drops only when the outermost restyle is done.
    const bool outer = !m_restyling;
    m_restyling = true;
    rehighlight();
    if (outer)
        m_restyling = false;
}

// For example, a bullet at indent 1 inside one toggle gets 24 + 20 + 24 = 68.
double ScratchpadRestyler::headIndent(const ScratchpadBlockStyle &style)
{
    double indent = 24.0 * double(style.indent()) + 20.0 * double(style.owners().size());
    if (isList(style))
        indent += 24;
    else if (style.kind().kind == Case::Quote)
        indent += 14;
    return indent;
}

QTextBlockFormat ScratchpadRestyler::paragraphFormat(const ScratchpadBlockStyle &style)
{
    QTextBlockFormat format;
    setScratchpadBlockStyle(format, style);
    format.setLeftMargin(headIndent(style));
    // An attachment's line has to grow with what it holds, so 28 is its lower bound; a fixed
    // height would not make room for it.
    if (style.kind().kind != Case::Attachment)
        format.setLineHeight(28, QTextBlockFormat::FixedHeight);
    else
        format.setLineHeight(28, QTextBlockFormat::MinimumHeight);
    return format;
}

QTextCharFormat ScratchpadRestyler::typingFormat(qint64 marks)
{
    QTextCharFormat format;
    if (marks)
        format.setProperty(ScratchpadFormat::Marks, marks);
    return format;
}

QTextCharFormat ScratchpadRestyler::textFormat(const ScratchpadBlockStyle &style, qint64 marks, bool isLink, QHAppearance appearance)
{
    QTextCharFormat format;
    // This writes the font's own underline and strike-out too, so the two setters further down
    // have to come after it.
    format.setFont(QHFontSpec::scratchpadInlineFont(int(marks), style.kind().kind == Case::Heading), QTextCharFormat::FontPropertiesAll);
    const QHColorValue *colour = &QHColor::foreground;
    // The first match wins: a link inside a finished check item keeps the link colour, though it
    // is still struck through.
    if (isLink)
        colour = &QHColor::noteLink;
    else if (isDoneCheck(style))
        colour = &QHColor::neutral500;
    else if (style.kind().kind == Case::Quote)
        colour = &QHColor::neutral600;
    format.setForeground(colour->resolve(appearance));
    format.setFontUnderline(isLink || (marks & ScratchpadMarks::Underline));
    format.setFontStrikeOut((marks & ScratchpadMarks::Strikethrough) || isDoneCheck(style));
    if (marks & ScratchpadMarks::Code)
        format.setBackground(QHColor::neutral200.resolve(appearance));
    return format;
}

void ScratchpadRestyler::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    const ScratchpadBlockStyle style = scratchpadBlockStyle(block.blockFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat stored = fragment.charFormat();
        bool ok = false;
        const qint64 marks = stored.property(ScratchpadFormat::Marks).toLongLong(&ok);
        // Fragment positions count from the start of the document, while setFormat() counts from
        // the start of the block.
        setFormat(int(fragment.position() - block.position()), int(fragment.length()),
                  textFormat(style, ok ? marks : 0, stored.isAnchor(), m_appearance));
    }
    // Runs after the loop above because it reads back the formats set there and adds to them. It
    // goes character by character, since one word may span runs of different looks.
    if (m_spelling && m_misspellings && style.kind().kind != Case::Attachment) {
        const QColor red = QHColor::destructive.resolve(m_appearance);
        for (const auto &[start, length] : m_misspellings(text)) {
            for (int i = start; i < start + length; ++i) {
                QTextCharFormat f = format(i);
                if (f.fontFixedPitch() || f.hasProperty(QTextFormat::BackgroundBrush))
                    continue; // code is not spell-checked
                f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                f.setUnderlineColor(red);
                setFormat(i, 1, f);
            }
        }
    }
}

void ScratchpadRestyler::contentsChanged(int position, int removed, int added)
{
    Q_UNUSED(removed);
    QTextDocument *doc = document();
    const int first = doc->findBlock(position).blockNumber();
    // An edit that reaches the end of the document can give a position past the last block. The
    // block found is then invalid and its number is -1, which stands for the last block below.
    const int last = doc->findBlock(position + added).blockNumber();
    if (renumberAround(*doc, first, last < 0 ? doc->blockCount() - 1 : last))
        Q_EMIT ordinalsChanged();
}

bool ScratchpadRestyler::renumberOrderedLists(QTextDocument &document)
{
    // The block count lies past the last block number, so the walk does not stop early.
    return number(document.begin(), document.blockCount());
}

bool ScratchpadRestyler::renumberAround(QTextDocument &document, int from, int to)
{
    // A list counts from its first item: step back to it.
    QTextBlock start = document.findBlockByNumber(std::max(from, 0));
    // With a list in blocks 3 to 9 and an edit in block 5, this stops at 3, and the numbering then
    // runs on to block 10, the first paragraph past the list.
    while (start.isValid() && start.previous().isValid() && isList(scratchpadBlockStyle(start.previous().blockFormat())))
        start = start.previous();
    return start.isValid() && number(start, to);
}

} // namespace qh

#include "moc_ScratchpadRestyler.cpp"
