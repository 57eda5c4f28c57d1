#pragma once

#include "ui/scratchpad/editor/ScratchpadAttachment.h"
#include "ui/design/tokens/QHColor.h"

#include <QTextEdit>

class QSyntaxHighlighter;

namespace qh {

class ScratchpadCaret;
class ScratchpadTableView;

// One cell of a table: a small rich-text editor of its own. Tab, Shift+Tab and Return move
// between cells; its context menu is the table's cell menu, shown by the host's presenter.
class ScratchpadTableCell final : public QTextEdit {
    Q_OBJECT
public:
    ScratchpadTableCell(ScratchpadTableView *table, int row, int column, QWidget *parent);

    int row() const { return m_row; }
    int column() const { return m_column; }
    std::function<QList<QHMenuItem>()> menuItems;
    void setEditable(bool editable);
    // Shows the host's current look again (colours, spelling marks). The cell's document
    // reports that as a change of its text, which `isRestyling()` tells apart from typing.
    void restyle();
    bool isRestyling() const { return m_restyling; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    ScratchpadTableView *m_table;
    int m_row;
    int m_column;
    QSyntaxHighlighter *m_look = nullptr;
    bool m_restyling = false;
    ScratchpadCaret *m_caret = nullptr; // the note's own caret, not Qt's inverted one
};

// The live view of a table attachment: a grid of cells over the attachment's line. Typing
// writes the cell back into the table (header cells without their implied bold); the cell menu
// inserts and deletes rows and columns or the whole table. Cells follow the host's editable
// state. Main thread.
class ScratchpadTableView final : public ScratchpadAttachmentView {
    Q_OBJECT
public:
    ScratchpadTableView(ScratchpadAttachmentPtr attachment, QWidget *parent = nullptr);

    const QList<QList<ScratchpadTableCell *>> &cells() const { return m_cells; }
    const QList<double> &rowHeights() const { return m_rowHeights; }
    // The table's outline in the view, its 1-point border centred on it (the columns' whole
    // widths, which may stop short of the view's right edge); empty without rows.
    QRectF borderRect() const;

    double heightForWidth(double width) override;
    void editableDidChange(bool editable) override;
    void appearanceDidChange() override;
    // The host's look (light without a host).
    QHAppearance look() const;

    void reloadCells();
    void layoutCells(double width);
    void focusCell(int row, int column);
    QList<QHMenuItem> cellMenu(int row, int column);
    // Tab, Shift+Tab and Return in a cell; true when handled.
    bool moveFrom(ScratchpadTableCell *cell, int key, Qt::KeyboardModifiers modifiers);

    // Table edits (the cell menu's actions).
    void insertRow(int index);
    void insertColumn(int index);
    void deleteRow(int row);
    void deleteColumn(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void writeBack(ScratchpadTableCell *cell);
    void fill(ScratchpadTableCell *cell, const ScratchpadInline &content, bool header);
    bool edit(const std::function<void(ScratchpadTable &)> &change);

    QList<QList<ScratchpadTableCell *>> m_cells;
    QList<double> m_rowHeights;
    bool m_filling = false;
};

} // namespace qh
