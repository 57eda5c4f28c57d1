#pragma once

#include "ui/design/controls/QHBanner.h"
#include "ui/design/tokens/QHColor.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractScrollArea;
class QAccessibleInterface;
class QKeyEvent;

namespace qh {

class QHAnimator;
class QHIconButton;

// What a bordered list shows: its rows, by position, and how one row's content is drawn. A row
// is as tall as its content (a word alone, or a word with a badge); the list keeps the rows'
// tops, so a position is found by a search and only the rows in view are ever drawn.
class ListRowDelegate {
public:
    virtual ~ListRowDelegate() = default;
    virtual qsizetype rowCount() const = 0;
    virtual QUuid rowId(qsizetype row) const = 0;
    virtual std::optional<qsizetype> rowOf(const QUuid &id) const = 0;
    // The height of a row's content; rowContentHeight gives one row's where rows differ.
    virtual double contentHeight() const = 0;
    virtual double rowContentHeight(qsizetype row) const
    {
        Q_UNUSED(row);
        return contentHeight();
    }
    virtual void paintContent(QPainter &painter, const QRectF &rect, qsizetype row, QHAppearance appearance) const = 0;
    // What assistive technology reads for the row.
    virtual QString accessibleText(qsizetype row) const = 0;
};

// A row as assistive technology reads it when the page names it itself: its name, its value
// and the actions it offers after Press (titles, in order). The bus carries no text value for
// a list item, so the row's description, which a reader says after the name, is its value, or
// `description` where the row has no value (a painted mark's tooltip).
struct ListRowAccess {
    QString name;
    QString value;
    QStringList actions;
    QString description;

    QString heardDescription() const { return value.isEmpty() ? description : value; }
};

// The bordered list of a list page: rows of the delegate stacked without gaps, a divider between
// each two, clipped to a rounded rectangle (radius 16, continuous corners) with a 1-px border.
// A row is inset 16 px (8 px trailing) around its content, filled with rowSelected while
// selected, else rowCursor while hovered; the hovered row shows the edit and delete buttons at
// its trailing end (one pair of real buttons that moves to the hovered row; their space is kept
// on every row). The list is as tall as all its rows and draws only those inside the area being
// painted, so inside a scroll area a long list costs what the visible rows cost. It keeps only
// the hover state; selection, clicks and keys go to the page. Main thread.
class QHBorderedList : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 16;
    static constexpr double actionsWidth = 62;

    explicit QHBorderedList(const ListRowDelegate *delegate, QWidget *parent = nullptr);
    ~QHBorderedList() override;

    // The delegate's rows changed: resize, hover the row now under the pointer, refresh
    // assistive technology.
    void rowsChanged();

    void setSelectedIds(const QSet<QUuid> &ids);
    const QSet<QUuid> &selectedIds() const { return m_selected; }
    // Rows draw as selected only while the list has keyboard focus (or renders statically).
    void setSelectionRequiresFocus(bool required);
    bool showsSelection() const;
    bool isRowSelected(qsizetype row) const;
    // The row the keyboard is on (the page's anchor): while the list has the focus, assistive
    // technology hears it as the focused row, at each move and as the focus comes in.
    void setCurrentRow(const std::optional<QUuid> &id);
    const std::optional<QUuid> &currentRow() const { return m_current; }

    // A plain setter for the hovered row (screens, tests); the pointer sets it too.
    void setHoveredRow(std::optional<qsizetype> row);
    std::optional<qsizetype> hoveredRow() const { return m_hovered; }

    // A row whose content is the delegate's contentHeight(), and one row as it is laid out.
    double rowHeight() const;
    double rowHeight(qsizetype row) const;
    QRectF rowRect(qsizetype row) const;
    // The rectangle of a row's content, inside its insets and before its actions.
    QRectF contentRect(qsizetype row) const;
    std::optional<qsizetype> rowAt(const QPointF &point) const;
    // Scrolls the enclosing scroll area the least distance that shows the row.
    void scrollToRow(qsizetype row);
    // The number of rows the last paint drew.
    qsizetype paintedRowCount() const { return m_paintedRows; }

    QHIconButton *editButton() const { return m_edit; }
    QHIconButton *deleteButton() const { return m_delete; }
    const ListRowDelegate *delegate() const { return m_delegate; }

    // A click on a row: its id, the modifiers held, and whether the list had the keyboard focus
    // before the click gave it.
    std::function<void(const QUuid &id, Qt::KeyboardModifiers modifiers, bool hadFocus)> onClick;
    std::function<void(const QUuid &id)> onEdit;
    std::function<void(const QUuid &id)> onDelete;
    // Keys while the list has focus; true when used.
    std::function<bool(QKeyEvent *event)> onKey;
    // Set, a row reads its name, value and actions from it (its action names untranslated),
    // and the actions besides Press go to performRowAction; unset, a row is named by the
    // delegate's text and offers Press alone.
    std::function<ListRowAccess(const QUuid &id)> rowAccess;
    std::function<void(const QUuid &id, const QString &action)> performRowAction;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Paints the rows that meet `area` (for benchmarks and screens).
    void paintRows(QPainter &painter, const QRect &area);

Q_SIGNALS:
    void hoveredRowChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A row action's click counts as a click on its row too, with what its press carried.
    void clickThroughAction(const QUuid &id);
    void placeActions();
    // Hovers the row now under the resting pointer (rows published, or scrolled under it).
    void hoverUnderPointer();
    // Follows the scrolling of the area the list is in: a scroll moves rows under a pointer that
    // sends no move.
    void followScrolling();
    void syncAccessibleRows();
    QAccessibleInterface *accessibleRow(const QUuid &id);
    // The current row, when the list has the focus and shows it.
    QAccessibleInterface *focusedAccessibleRow();
    void sendRowFocus();
    // Tells assistive technology of each row it knows whose shown selection changed; with
    // `tell` false only notes what is shown now.
    void announceSelection(bool tell = true);
    // Each row's top and, last, the list's height plus the one divider it does not have; made
    // again after rowsChanged or when the number of rows moved.
    const std::vector<double> &rowTops() const;
    // The row whose pitch (the row and its divider) holds `y`, clamped to the rows there are.
    qsizetype rowIndexAt(double y) const;

    const ListRowDelegate *m_delegate;
    mutable std::vector<double> m_rowTops;
    mutable bool m_rowTopsValid = false;
    QSet<QUuid> m_selected;
    std::optional<QUuid> m_current;
    bool m_selectionRequiresFocus = false;
    std::optional<qsizetype> m_hovered;
    std::optional<qsizetype> m_left; // the row the hover fill is fading out of
    std::optional<QPoint> m_pointer; // global, while the pointer is over the list
    QPointer<QAbstractScrollArea> m_scrollArea;
    QHAnimator *m_hoverIn;
    QHAnimator *m_hoverOut;
    QHIconButton *m_edit;
    QHIconButton *m_delete;
    bool m_focusByClick = false;
    struct ActionPress {
        Qt::KeyboardModifiers modifiers;
        bool hadFocus = false;
        // The row the buttons stood on at the press.
        std::optional<QUuid> row;
    };
    // Whether a click of a row action acts on `id`, the row under the buttons now: not when
    // another row stood there at the press.
    bool actionPressIsOn(const QUuid &id);
    std::optional<ActionPress> m_actionPress;
    qsizetype m_paintedRows = 0;

    friend class QHBorderedListAccessible;
    friend class QHListRowAccessible;
    QHash<QUuid, unsigned> m_accessibleRows;
    // The rows assistive technology was last told are selected.
    QSet<QUuid> m_announcedSelection;
    // The description each row a reader has met last said (a rule switched off under the focus).
    QHash<QUuid, QString> m_announcedValues;
};

// The card a list page shows when its search finds nothing: "No results found" over the page's
// message, on a rounded backgroundTertiary panel.
class ListNoResults : public QWidget {
    Q_OBJECT
public:
    explicit ListNoResults(const QString &message, QWidget *parent = nullptr);
    QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class ListText *m_message;
};

// The error banner a list page shows while the Dictionary's file could not be read.
class ListSaveBlockedBanner : public QHBanner {
    Q_OBJECT
public:
    explicit ListSaveBlockedBanner(QWidget *parent = nullptr);
    static QString text();
};

} // namespace qh
