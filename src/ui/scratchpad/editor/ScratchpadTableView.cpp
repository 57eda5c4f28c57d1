/*
 * Shows an attachment's table as a grid of small text editors and paints the header fill, grid
 * lines and outline beneath them. The attachment's table data is the source: cells are built and
 * filled from it, typing is written back into it, and a change of rows or columns alters it first
 * and then rebuilds the cells. Each of these paths ends by telling the host. Flags for filling and
 * restyling keep the view's own changes to a cell from being taken for typing. Layout computes the
 * row heights that painting and the height request rely on, so it must run after a change of
 * content or width.
 */
#include "ui/scratchpad/editor/ScratchpadTableView.h"

#include "ui/scratchpad/editor/ScratchpadCaret.h"
#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "ui/scratchpad/editor/ScratchpadProjection.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// What a cell shows over its text, as layout formats (never written into its document): the
// colours of the note's current look, so that a change of look reaches the cells, and the
// spelling underline under misspelled words (code is not checked; nothing is marked while the
// host's spell checking is off).
class CellLook final : public QSyntaxHighlighter {
public:
    // The highlighter belongs to the cell's document and goes with it, which also ends the
    // connection below. If no spelling is set yet, nothing is connected, and the cell is checked
    // again only when it is next restyled or edited.
    CellLook(ScratchpadTableCell *cell)
        : QSyntaxHighlighter(cell->document())
        , m_cell(cell)
    {
        // Words typed while the dictionary was still being opened are checked once it is open.
        if (ScratchpadSpelling *spelling = ScratchpadSpelling::current())
            connect(spelling, &ScratchpadSpelling::checkerReady, this, [cell] { cell->restyle(); });
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // Without a text view as host the cell takes the light look, and spelling is still
        // checked.
        auto *view = dynamic_cast<ScratchpadTextView *>(ScratchpadAttachmentHost::find(m_cell));
        const QHAppearance appearance = view ? view->appearance() : QHAppearance::light;
        const qint64 headerMarks = m_cell->row() == 0 ? ScratchpadMarks::Bold : 0;
        const QTextBlock block = currentBlock();
        QList<std::pair<int, int>> code;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qint64 marks = fragment.charFormat().property(ScratchpadFormat::Marks).toLongLong();
            const QTextCharFormat look = ScratchpadRestyler::textFormat(ScratchpadBlockStyle::defaultStyle(),
                                                                        marks | headerMarks, false, appearance);
            // Only the colours are taken over. Font, underline and strike-through stay as fill()
            // stored them in the cell's document.
            QTextCharFormat colours;
            colours.setForeground(look.foreground());
            if (look.hasProperty(QTextFormat::BackgroundBrush))
                colours.setBackground(look.background());
            const int from = fragment.position() - block.position();
            setFormat(from, fragment.length(), colours);
            // Code runs are kept as half-open ranges, so a run of 3 characters at 4 covers 4, 5
            // and 6.
            if (marks & ScratchpadMarks::Code)
                code.append({from, from + fragment.length()});
        }
        // The colours are already set by now; only the underlines are skipped.
        if (!ScratchpadSpelling::current() || (view && !view->spellChecking()))
            return;
        const QColor red = QHColor::destructive.resolve(appearance);
        for (const auto &[start, length] : ScratchpadSpelling::misspelledRanges(text, {})) {
            for (int i = start; i < start + length; ++i) {
                if (std::any_of(code.cbegin(), code.cend(),
                                [i](const auto &r) { return i >= r.first && i < r.second; }))
                    continue;
                // Starts from the format set above, so the character keeps its colour under the
                // spelling line.
                QTextCharFormat f = format(i);
                f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
                f.setUnderlineColor(red);
                setFormat(i, 1, f);
            }
        }
    }

private:
    ScratchpadTableCell *m_cell;
};

} // namespace

// --- cell ------------------------------------------------------------------------------------------

ScratchpadTableCell::ScratchpadTableCell(ScratchpadTableView *table, int row, int column, QWidget *parent)
    : QTextEdit(parent)
    , m_table(table)
    , m_row(row)
    , m_column(column)
{
    setFrameShape(QFrame::NoFrame);
    // A cell never needs to scroll: layoutCells() makes it as tall as its text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    // The padding comes from the cell's place in the grid, so a margin of the document's own would
    // add to it and upset the row heights.
    document()->setDocumentMargin(0);
    // Lets the header fill, which the table paints underneath, show through.
    viewport()->setAutoFillBackground(false);
    setAccessibleName(tr("Table cell"));
    m_look = new CellLook(this);
    m_caret = new ScratchpadCaret(this);
}

// Rehighlighting can make the text edit report a change although its text is the same. writeBack()
// ignores what arrives while the flag is set, and a nested call leaves the flag to the outer one.
void ScratchpadTableCell::restyle()
{
    const bool outer = !m_restyling;
    m_restyling = true;
    m_look->rehighlight();
    if (outer)
        m_restyling = false;
}

void ScratchpadTableCell::setEditable(bool editable)
{
    // A read-only cell takes no typing, so it records nothing; its history stays for when the
    // note is editable again (a transform cancelled), as the note's own does.
    setReadOnly(!editable);
}

void ScratchpadTableCell::keyPressEvent(QKeyEvent *event)
{
    // The table sees the key first, so a Tab or Return that moves between cells never reaches the
    // text.
    if (m_table->moveFrom(this, event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// Tab and Shift+Tab walk the grid in a read-only cell too: a read-only text edit would hand
// them to the window's focus chain, out of the table, before its key handling sees them.
bool ScratchpadTableCell::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false;
}

void ScratchpadTableCell::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // The caret goes on top of the text, so it is painted after the base class.
    m_caret->paint(m_table->look());
}

void ScratchpadTableCell::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    m_caret->restart();
}

void ScratchpadTableCell::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    m_caret->hide();
}

void ScratchpadTableCell::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QHMenuItem> items = menuItems ? menuItems() : QList<QHMenuItem>();
    ScratchpadAttachmentHost *host = ScratchpadAttachmentHost::find(this);
    if (!items.isEmpty() && host && host->menuPresenter())
        host->menuPresenter()(items, event->globalPos());
    // Accepted even when no menu was shown, so that the event does not go on to the parent widget.
    event->accept();
}

// --- table -------------------------------------------------------------------------------------------

ScratchpadTableView::ScratchpadTableView(ScratchpadAttachmentPtr attachment, QWidget *parent)
    : ScratchpadAttachmentView(std::move(attachment), parent)
{
    // The size has to be set before reloadCells(), which lays the cells out for the current width.
    resize(300, 56);
    setAccessibleName(tr("Table"));
    reloadCells();
    if (!host())
        editableDidChange(false);
}

QHAppearance ScratchpadTableView::look() const
{
    if (auto *view = dynamic_cast<ScratchpadTextView *>(host()))
        return view->appearance();
    return QHAppearance::light;
}

// The cells keep their text and only derive their colours again; the repaint covers the fill and
// borders, which the table draws itself.
void ScratchpadTableView::appearanceDidChange()
{
    for (const QList<ScratchpadTableCell *> &row : std::as_const(m_cells)) {
        for (ScratchpadTableCell *cell : row)
            cell->restyle();
    }
    update();
}

void ScratchpadTableView::editableDidChange(bool editable)
{
    for (const QList<ScratchpadTableCell *> &row : m_cells) {
        for (ScratchpadTableCell *cell : row)
            cell->setEditable(editable);
    }
}

// Replaces a cell's text with content from the table. The flag set first makes writeBack() ignore
// the change signals this raises, which matters when writeBack() itself restores a cell that is
// already connected.
void ScratchpadTableView::fill(ScratchpadTableCell *cell, const ScratchpadInline &content, bool header)
{
    m_filling = true;
    QTextDocument *doc = cell->document();
    // What the cell shows of the table is no edit of the user's: Undo in the cell must not take
    // it away, and the emptied cell with it from the note. Turning undo off drops what it held.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor c(doc);
    QTextBlockFormat block;
    // One line of 20 plus the 8 of vertical padding in layoutCells() gives the 28 of a single-line
    // row.
    block.setLineHeight(20, QTextBlockFormat::FixedHeight);
    c.setBlockFormat(block);
    const QHAppearance appearance = look();
    const auto lookOf = [&](qint64 marks, const ScratchpadRun *run) {
        // The look is asked for as no link, so a linked run gets no link colour in a cell; its
        // address is still kept on the format further down.
        QTextCharFormat f = ScratchpadRestyler::textFormat(ScratchpadBlockStyle::defaultStyle(), marks | (header ? ScratchpadMarks::Bold : 0),
                                                           false, appearance);
        // Only the run's own marks are recorded. The header's bold is part of the font alone,
        // because it follows from the row.
        if (marks)
            f.setProperty(ScratchpadFormat::Marks, marks);
        if (run && run->link) {
            f.setAnchor(true);
            f.setAnchorHref(run->link->toString(QUrl::FullyEncoded));
        }
        return f;
    };
    for (const ScratchpadRun &run : content.runs)
        c.insertText(run.text, lookOf(run.marks, &run));
    // Gives text typed into an empty cell the right font, as there is no run to take it from.
    cell->setCurrentCharFormat(lookOf(0, nullptr));
    doc->setUndoRedoEnabled(undo);
    m_filling = false;
}

// Rebuilds the widgets from the table data; pointers to earlier cells are stale afterwards. The
// old ones are deleted later because the call can come from one of their own menus, and
// writeBack() turns away what they still report.
void ScratchpadTableView::reloadCells()
{
    for (const QList<ScratchpadTableCell *> &row : std::as_const(m_cells)) {
        for (ScratchpadTableCell *cell : row)
            cell->deleteLater();
    }
    m_cells.clear();
    const ScratchpadTable &table = attachment()->tableData;
    const bool editable = hostIsEditable();
    for (int r = 0; r < table.rows.size(); ++r) {
        QList<ScratchpadTableCell *> row;
        for (int c = 0; c < table.rows[r].size(); ++c) {
            auto *cell = new ScratchpadTableCell(this, r, c, this);
            fill(cell, table.rows[r][c], r == 0);
            cell->setEditable(editable);
            // The menu function may be called when the view is gone, so it holds a guarded pointer
            // and then gives an empty menu.
            const QPointer<ScratchpadTableView> self(this);
            cell->menuItems = [self, r, c] { return self ? self->cellMenu(r, c) : QList<QHMenuItem>(); };
            // Connected only after the cell is filled, so building the grid writes nothing back.
            connect(cell, &QTextEdit::textChanged, this, [this, cell] { writeBack(cell); });
            cell->show();
            row.append(cell);
        }
        m_cells.append(row);
    }
    layoutCells(width());
}

// Sizes rows to their text and places the cells. Columns are equally wide, in whole pixels, with
// one pixel kept for the right border: width 300 and 3 columns give floor(299 / 3) = 99 each, of
// which 83 are left for text after 8 of padding on either side.
void ScratchpadTableView::layoutCells(double width)
{
    const ScratchpadTable &table = attachment()->tableData;
    if (table.rows.isEmpty() || table.rows.first().isEmpty()) {
        // No heights means an empty border rectangle, so nothing is painted for a table without
        // cells.
        m_rowHeights.clear();
        return;
    }
    const int n = int(table.rows.first().size());
    const double cw = std::floor((width - 1) / n);
    QList<double> heights;
    for (const QList<ScratchpadTableCell *> &row : std::as_const(m_cells)) {
        double rowHeight = row.isEmpty() ? 28 : 0;
        for (ScratchpadTableCell *cell : row) {
            // In a very narrow table the difference falls below zero, and Qt takes a text width of
            // -1 as no wrapping at all.
            cell->document()->setTextWidth(std::max(1.0, cw - 16));
            const double h = std::ceil(cell->document()->size().height());
            // A text height of 20 gives a row of 28 and 40 gives 48; anything lower is raised to
            // 28. The tallest cell decides for the whole row.
            rowHeight = std::max(rowHeight, h >= 20 ? h + 8 : 28);
        }
        heights.append(rowHeight);
    }
    m_rowHeights = heights;
    double top = 0;
    for (int r = 0; r < m_cells.size(); ++r) {
        for (int c = 0; c < m_cells[r].size(); ++c)
            m_cells[r][c]->setGeometry(QRectF(c * cw + 8.5, top + 4.5, cw - 16, m_rowHeights[r] - 8).toRect());
        top += m_rowHeights[r];
    }
    update();
}

// Asking for the height also moves the cells to the layout for that width; resizeEvent() lays them
// out again for the real one. Two single-line rows give 1 + 28 + 28 = 57.
double ScratchpadTableView::heightForWidth(double width)
{
    layoutCells(width);
    double sum = 1; // the bottom border line
    for (double h : std::as_const(m_rowHeights))
        sum += h;
    return sum;
}

void ScratchpadTableView::resizeEvent(QResizeEvent *event)
{
    ScratchpadAttachmentView::resizeEvent(event);
    layoutCells(width());
}

QRectF ScratchpadTableView::borderRect() const
{
    const ScratchpadTable &table = attachment()->tableData;
    if (table.rows.isEmpty() || table.rows.first().isEmpty() || m_rowHeights.isEmpty())
        return {};
    const int n = int(table.rows.first().size());
    double th = 0;
    for (double h : std::as_const(m_rowHeights))
        th += h;
    // The half-pixel offset puts the one-pixel outline on whole pixels. Rounding the columns down
    // can leave the table narrower than the widget: 3 columns in a width of 300 span 297.
    return QRectF(0.5, 0.5, n * std::floor((width() - 1) / n), th);
}

void ScratchpadTableView::paintEvent(QPaintEvent *)
{
    const ScratchpadTable &table = attachment()->tableData;
    const QRectF edge = borderRect();
    // Past this point the table has a first row with columns and at least one row height, which
    // the divisions and first() calls below depend on.
    if (edge.isEmpty())
        return;
    const int n = int(table.rows.first().size());
    const double cw = std::floor((width() - 1) / n);
    const double tw = edge.width();
    const double th = edge.height();
    const QHAppearance appearance = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(edge, 8, 8);
    p.save();
    // Keeps the header fill and the grid lines inside the rounded corners. The clip is lifted
    // before the outline is drawn, as it would cut off the outer half of that line.
    p.setClipPath(outline);
    p.fillRect(QRectF(0, 0, tw + 1, m_rowHeights.first() + 0.5), QHColor::backgroundTertiary.resolve(appearance));
    const QColor border = QHColor::border.resolve(appearance);
    double y = 0;
    // Draws lines between rows only; the outline supplies the bottom edge, just as it supplies the
    // outer sides for the column lines.
    for (int r = 0; r + 1 < m_rowHeights.size(); ++r) {
        y += m_rowHeights[r];
        p.fillRect(QRectF(0, y, tw + 1, 1), border);
    }
    for (int i = 1; i < n; ++i)
        p.fillRect(QRectF(i * cw, 0, 1, th + 1), border);
    p.restore();
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// Carries typed text from a cell into the table data. The order matters: the data is stored first,
// then the rows are laid out, and only then is the host told, so that it finds both up to date.
void ScratchpadTableView::writeBack(ScratchpadTableCell *cell)
{
    if (m_filling || cell->isRestyling())
        return; // only typing changes the cell's text
    const int r = cell->row();
    const int c = cell->column();
    ScratchpadTable &table = attachment()->tableData;
    // A replaced cell lives on until its delayed deletion, and the table may have another shape by
    // then, so both the widget and the indices are checked.
    if (r >= m_cells.size() || c >= m_cells[r].size() || m_cells[r][c] != cell || r >= table.rows.size() || c >= table.rows[r].size())
        return; // a stale cell
    if (!hostIsEditable()) {
        fill(cell, table.rows[r][c], r == 0); // the change is discarded
        return;
    }
    const QTextDocument *doc = cell->document();
    // Qt counts the paragraph end that closes a document as a character; it is no part of the
    // text.
    const ScratchpadRichText text = ScratchpadProjection::richText(*doc, 0, doc->characterCount() - 1);
    QList<ScratchpadRun> runs;
    // A cell holds a single line of runs, so several paragraphs, as from pasted text, are joined
    // with separators: "a" and "b" become the runs "a", separator, "b".
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        if (i > 0)
            runs.append(ScratchpadRun(QString(kScratchpadLineSeparator)));
        runs.append(ScratchpadProjection::runs(text.lines[i]));
    }
    if (r == 0) {
        // Bold in the header comes from the row's place, so it is not stored, not even where the
        // user set it.
        for (ScratchpadRun &run : runs)
            run.marks &= ~ScratchpadMarks::Bold; // header boldness is implied
    }
    table.rows[r][c] = ScratchpadInline{ScratchpadRun::coalesced(runs)};
    // layoutCells() overwrites the heights, so the old ones are copied first. The surrounding
    // layout is asked for new room only if a row really grew or shrank.
    const QList<double> before = m_rowHeights;
    layoutCells(width());
    if (ScratchpadAttachmentHost *h = host())
        h->attachmentDidChange(attachment().get());
    if (before != m_rowHeights)
        updateGeometry();
}

// Positions outside the grid are ignored. The caret lands behind the cell's last character.
void ScratchpadTableView::focusCell(int row, int column)
{
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells[row].size())
        return;
    ScratchpadTableCell *cell = m_cells[row][column];
    cell->setFocus(Qt::TabFocusReason);
    QTextCursor c = cell->textCursor();
    c.movePosition(QTextCursor::End);
    cell->setTextCursor(c);
}

// Returns true when the key is used up, even if the focus stays where it is. In a grid of 2 rows
// and 3 columns, Tab goes from row 0, column 2 to row 1, column 0, and from the last cell to the
// text after the table.
bool ScratchpadTableView::moveFrom(ScratchpadTableCell *cell, int key, Qt::KeyboardModifiers modifiers)
{
    const int rows = int(m_cells.size());
    const int n = rows > 0 ? int(m_cells.first().size()) : 0;
    const int r = cell->row();
    const int c = cell->column();
    const auto leave = [this] {
        if (ScratchpadAttachmentHost *h = host())
            h->moveCaretAfterAttachment(attachment().get());
    };
    if (key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier)) {
        if (c + 1 < n)
            focusCell(r, c + 1);
        else if (r + 1 < rows)
            focusCell(r + 1, 0);
        else
            leave();
        return true;
    }
    // Qt usually reports Shift+Tab as a key of its own, so both forms are handled. In the first
    // cell there is nowhere to go and the key is swallowed.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier))) {
        if (c > 0)
            focusCell(r, c - 1);
        else if (r > 0)
            focusCell(r - 1, n - 1);
        return true;
    }
    // Return goes down the column and leaves the table from the last row. With Shift it is passed
    // on to the text edit, where it breaks the line.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier)) {
        if (r + 1 < rows)
            focusCell(r + 1, c);
        else
            leave();
        return true;
    }
    return false;
}

// The one way rows and columns change. While the host is not editable the change is not run and
// the result is false. Otherwise the cells are rebuilt and the host told, even if the change left
// the table as it was, so true does not mean something changed.
bool ScratchpadTableView::edit(const std::function<void(ScratchpadTable &)> &change)
{
    if (!hostIsEditable())
        return false;
    change(attachment()->tableData);
    reloadCells();
    host()->attachmentDidChange(attachment().get());
    return true;
}

void ScratchpadTableView::insertRow(int index)
{
    edit([index](ScratchpadTable &table) {
        // The lower bound of 1 keeps the header on top: in a table of 3 rows, index 0 becomes 1
        // and index 9 becomes 3, which appends. In an empty table the second limit brings the
        // position back to 0.
        const int at = std::clamp(index, 1, std::max(1, int(table.rows.size())));
        const qsizetype columns = table.rows.isEmpty() ? 0 : table.rows.first().size();
        table.rows.insert(std::min<qsizetype>(at, table.rows.size()), QList<ScratchpadInline>(columns));
    });
}

void ScratchpadTableView::insertColumn(int index)
{
    edit([index](ScratchpadTable &table) {
        if (table.rows.isEmpty())
            return;
        const int at = std::clamp(index, 0, int(table.rows.first().size()));
        // A row shorter than the first gets its new cell at its end.
        for (QList<ScratchpadInline> &row : table.rows)
            row.insert(std::min<qsizetype>(at, row.size()), ScratchpadInline{});
    });
}

void ScratchpadTableView::deleteRow(int row)
{
    edit([row](ScratchpadTable &table) {
        // The header cannot be deleted, nor the last row below it: 3 rows can go down to 2 and no
        // further.
        if (row > 0 && row < table.rows.size() && table.rows.size() > 2)
            table.rows.removeAt(row);
    });
}

void ScratchpadTableView::deleteColumn(int column)
{
    edit([column](ScratchpadTable &table) {
        // The last column stays, so a row is not left without cells by this.
        if (table.rows.isEmpty() || table.rows.first().size() <= 1 || column >= table.rows.first().size())
            return;
        for (QList<ScratchpadInline> &row : table.rows) {
            if (column < row.size())
                row.removeAt(column);
        }
    });
}

// Builds the menu for one cell. The row and column are fixed when it is built, and the conditions
// for the delete entries repeat the limits in deleteRow() and deleteColumn(), so an enabled entry
// has something to delete.
QList<QHMenuItem> ScratchpadTableView::cellMenu(int row, int column)
{
    const bool editable = hostIsEditable();
    const ScratchpadTable &table = attachment()->tableData;
    QList<QHMenuItem> items;
    const auto action = [&](const QString &id, const QString &title, const QString &icon, bool enabled, bool destructive,
                            std::function<void(ScratchpadTableView *)> run) {
        items.append(scratchpadMenuAction(this, id, title, icon, enabled, std::move(run), destructive));
    };
    action(QStringLiteral("row-above"), tr("Insert row above"), QStringLiteral("betweenHorizontalEnd"), editable, false,
           [row](ScratchpadTableView *v) { v->insertRow(std::max(row, 1)); });
    action(QStringLiteral("row-below"), tr("Insert row below"), QStringLiteral("betweenHorizontalStart"), editable, false,
           [row](ScratchpadTableView *v) { v->insertRow(row + 1); });
    action(QStringLiteral("column-left"), tr("Insert column left"), QStringLiteral("betweenVerticalEnd"), editable, false,
           [column](ScratchpadTableView *v) { v->insertColumn(column); });
    action(QStringLiteral("column-right"), tr("Insert column right"), QStringLiteral("betweenVerticalStart"), editable, false,
           [column](ScratchpadTableView *v) { v->insertColumn(column + 1); });
    items.append({QHMenuItem::Divider{QStringLiteral("delete")}});
    action(QStringLiteral("delete-row"), tr("Delete row"), QStringLiteral("trash"), editable && row >= 1 && table.rows.size() > 2, false,
           [row](ScratchpadTableView *v) { v->deleteRow(row); });
    action(QStringLiteral("delete-column"), tr("Delete column"), QStringLiteral("trash"),
           editable && !table.rows.isEmpty() && table.rows.first().size() > 1, false, [column](ScratchpadTableView *v) { v->deleteColumn(column); });
    action(QStringLiteral("delete-table"), tr("Delete table"), QStringLiteral("trash"), editable, true, [](ScratchpadTableView *v) {
        // Whether editing is allowed is asked again when the entry is chosen, as it may have
        // changed since the menu was built.
        if (ScratchpadAttachmentHost *h = v->host(); h && h->isEditable())
            h->removeAttachment(v->attachment().get());
    });
    return items;
}

} // namespace qh

#include "moc_ScratchpadTableView.cpp"
