#pragma once

#include "core/Clock.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/controls/TooltipRegions.h"
#include "ui/design/lists/ListKeyboardNavigation.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/main/home/HomePageContext.h"
#include "ui/main/home/HomePresentation.h"
#include "vocabulary/history/HistoryTranscript.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <optional>

class QAccessibleInterface;

namespace qh {

class QHAnimator;
class TranscriptHistoryStore;

// The outline of one row of a grouped table: the first row's closed rounded rectangle, later
// rows' open sides and bottom, extended half a point upward to meet the row above.
QPainterPath tableRowOutline(const QRectF &rect, bool isFirst, bool isLast, double cornerRadius);

// The Home page's history: sections of rows, each section one rounded table, the headers
// sticking to the top while their section scrolls by. Rows are drawn, not built: only those in
// view are laid out and painted, so a thousand transcripts cost what a screenful costs. A row's
// buttons (copy, pin, more) show while the pointer is over it; clicks, keys and menus go to the
// page through the callbacks. Main thread.
class HistoryList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        enum class Type { transcript, hidden, kept };
        Type type = Type::transcript;
        HistoryTranscript transcript;
        KeptRecording recording;
        QUuid id() const { return type == Type::kept ? recording.id : transcript.id; }
    };
    struct Section {
        QString title;
        std::optional<QHIconName> icon;
        QList<Row> rows;
    };

    // `clock` times the hover fades.
    HistoryList(TranscriptHistoryStore *store, CopyFeedback *copyFeedback, const Clock &clock = SystemClock::monotonic(),
                QWidget *parent = nullptr);
    ~HistoryList() override;

    void setSections(QList<Section> sections, bool searchMode);
    // A new row at `position` of a listed section (a new dictation in today's group): the rows
    // already listed keep their layout, hover, selection and what assistive technology holds.
    void insertRow(int section, int position, Row row);
    // A listed row's new content (the same id) in its place: only its height is laid again.
    void replaceRow(int section, int position, Row row);
    const QList<Section> &sections() const { return m_sections; }
    bool isSearchMode() const { return m_searchMode; }
    // Transcript identifiers in keyboard order (pinned, then each day), hidden ones included.
    const QList<QUuid> &keyboardOrder() const { return m_keyboard.ids(); }

    const std::optional<QUuid> &selection() const { return m_selection; }
    void select(const std::optional<QUuid> &id);
    bool showsOriginal(const QUuid &id) const { return m_showingOriginal.contains(id); }
    void setShowsOriginal(const QUuid &id, bool original);
    bool isListFocused() const;

    // The pinned count the pin buttons check against.
    void setPinnedCount(qint64 count) { m_pinnedCount = count; }

    std::function<void(const HistoryTranscript &, const QString &)> onCopy;
    std::function<void(const HistoryTranscript &)> onDelete;
    std::function<void(const QUuid &)> onShowAgain;
    std::function<void(const QUuid &)> onRetry;
    std::function<void(const QUuid &)> onDiscard;

    // The row's menu: with copy for the right-click menu, without it for "More options".
    QList<QHMenuItem> menuItems(const Row &row, bool includingCopy);
    void perform(const HistoryTranscript &t, HomePresentation::RowAction action);
    // A row's accessible label ("Transcript, 9:41am").
    QString accessibleLabel(const HistoryTranscript &t) const;
    // The tooltip of what lies at a viewport point, and the part it belongs to.
    std::optional<TooltipRegions::Region> tooltipAt(const QPointF &viewportPoint) const;

    // Geometry, in content coordinates (0 at the top of the first section).
    struct Item {
        enum class Type { header, row, spacer };
        Type type = Type::spacer;
        int section = 0;
        int row = -1;
        double top = 0;
        double height = 0;
    };
    const QList<Item> &items() const { return m_items; }
    double contentHeight() const { return m_contentHeight; }
    std::optional<int> itemAt(const QPointF &viewportPoint) const;
    QRectF itemRect(int item) const; // viewport coordinates
    void scrollToId(const QUuid &id);
    // Sets the hovered row (screens, tests); the pointer sets it too.
    void setHoveredItem(std::optional<int> item);
    std::optional<int> hoveredItem() const { return m_hovered; }
    // A transcript row is highlighted while hovered or while one of its menus is open, and
    // shows its buttons while hovered, copied or its "More options" menu is open.
    bool isRowHighlighted(const QUuid &id) const;
    bool rowShowsButtons(const QUuid &id) const;
    // How far a row's hover fill (spring150) and a hidden or kept row's link colour (ease150)
    // have faded in, 0 to 1.
    double hoverStrength(const QUuid &id) const;
    double linkHoverStrength(const QUuid &id) const;
    // The number of rows the last paint drew.
    int paintedRows() const { return m_paintedRows; }
    // The number of rows the last change of the rows (or of the width) laid out.
    int laidOutRows() const { return m_laidOutRows; }
    // How many texts' measured heights the list keeps.
    qsizetype measuredTexts() const { return m_textHeights.size(); }
    // The copy button's glyph of the row whose copy is being confirmed (or whose check is
    // turning back); none when no row shows one.
    QHCopyGlyph *copyGlyph() const { return m_copyGlyph; }
    // Lays every row out for the width (the heights of wrapped texts).
    void relayout();

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class HistoryListAccessible;
    friend class HistoryItemAccessible;
    enum class Part { none, copy, pin, more, link };
    Part partAt(int item, const QPointF &viewportPoint) const;
    QRectF buttonRect(int item, Part part) const;
    // Where a row's time stands, and the recovered badge after it (empty without one).
    static double timeTopOf(const QRectF &rowRect);
    QRectF recoveredBadgeRect(int item) const;
    double rowHeight(const Row &row) const;
    double textWidth() const;
    void paintRow(QPainter &painter, int item, const QRectF &rect);
    void paintHeader(QPainter &painter, const Section &section, const QRectF &rect);
    void showMenu(const Row &row, const QPointF &viewportPoint, bool includingCopy);
    void showMoreMenu(const Row &row, const QRectF &button);
    void followMoreMenu();
    // Clears the row marks when the menu shown with this token closes.
    std::function<void()> menuClosed(quint64 token);
    const Row *rowAt(int item) const;
    std::optional<int> itemOf(const QUuid &id) const;
    bool buttonsShown(int item) const;
    // How much of the hover buttons shows (and how little of the pin mark): they fade with the
    // row's hover fill; a copy being confirmed or the open "More options" menu holds them.
    double buttonsOpacity(int item) const;
    // Show Original / Show Enhanced: the old text fades out over the new one while the row's
    // height springs from the old text's to the new one's.
    void startTextSwap(const QUuid &id, const QString &from, double fromHeight);
    void textSwapMoved(const QUuid &id);
    void copyConfirmationChanged(const QVariant &confirmed);
    // Points the hover fades at the row and link under the pointer now.
    void hoverChanged(bool byPointer = true);
    void placeCopyGlyph();
    // What names a row (its id) or a header (its title) for assistive technology, and where it
    // is laid now.
    struct AccessibleKey {
        bool header = false;
        QUuid row;
        QString title;
        bool operator==(const AccessibleKey &) const = default;
        friend size_t qHash(const AccessibleKey &key, size_t seed = 0)
        {
            return key.header ? qHash(key.title, seed) : qHash(key.row, seed);
        }
    };
    AccessibleKey accessibleKey(int item) const;
    std::optional<int> itemOfKey(const AccessibleKey &key) const;
    // After the rows changed: the hover kept on its row (or what is under a still pointer), the
    // keyboard order, and what assistive technology hears.
    void rowsChanged(const std::optional<QUuid> &hoveredId, bool readerLost);
    std::optional<QUuid> hoveredRowId() const;
    std::optional<unsigned> readerRow();
    // Moves the items from `from` on by `dy` (and their indices by `shift`).
    void shiftItems(int from, double dy, int shift);
    void updateScrollRange();
    QAccessibleInterface *accessibleItem(int item);
    // The selected row, when the list has the focus: the focused row for assistive technology.
    QAccessibleInterface *focusedAccessibleRow();
    void sendRowFocus();

    QPointer<TranscriptHistoryStore> m_store;
    QPointer<CopyFeedback> m_copyFeedback;
    QList<Section> m_sections;
    bool m_searchMode = false;
    QList<Item> m_items;
    QHash<QUuid, int> m_itemOfId;
    QHash<QString, int> m_itemOfHeader;
    double m_contentHeight = 0;
    int m_laidOutWidth = -1;
    // By the text itself (shared with the row's) and the width; only what the listed rows use.
    mutable QHash<std::pair<QString, int>, double> m_textHeights;
    // While every row is laid again: the heights measured before, for the rows still listed.
    QHash<std::pair<QString, int>, double> m_measuredBefore;
    int m_laidOutRows = 0;
    std::optional<QUuid> m_selection;
    ListKeyboardNavigation<QUuid> m_keyboard;
    QSet<QUuid> m_showingOriginal;
    std::optional<int> m_hovered;
    std::optional<QPointF> m_pointer; // where the pointer last moved over the rows
    Part m_hoveredPart = Part::none;
    std::optional<QUuid> m_menuRow;    // its "More options" menu is open
    std::optional<QUuid> m_contextRow; // its right-click menu is open
    quint64 m_menuToken = 0;           // the menu on screen; a replaced one's dismissal clears nothing
    // The open "More options" popover and the row it was filled from: it hangs from the row's
    // button and holds the row's actions while the rows around it change.
    std::optional<QUuid> m_morePopover;
    HistoryTranscript m_moreShown;
    qint64 m_pinnedCount = 0;
    int m_paintedRows = 0;
    QHash<AccessibleKey, unsigned> m_accessibleItems;
    const Clock &m_clock;
    QHash<QUuid, QHAnimator *> m_rowFades;
    QHash<QUuid, QHAnimator *> m_linkFades;
    struct TextSwap {
        QHAnimator *progress = nullptr; // 0: the old text and height, 1: the new ones
        QString from;
        double fromHeight = 0;
    };
    QHash<QUuid, TextSwap> m_textSwaps;
    QPointer<QHCopyGlyph> m_copyGlyph;
    QUuid m_copyGlyphRow;
};

} // namespace qh
