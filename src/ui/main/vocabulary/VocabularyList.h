#pragma once

#include "ui/design/lists/QHBorderedList.h"
#include "ui/design/lists/ListIntroBanner.h"
#include "ui/design/lists/ListKeyboardNavigation.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/lists/ListPageModel.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/controls/QHArrivalPulse.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/main/vocabulary/VocabularyPageContext.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qh {

// Painting helpers of the vocabulary rows.
namespace vocabularypaint {
// One line in `style`, elided at its end, with the query's matches marked; returns its width.
double drawLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QRectF &rect, const QColor &color,
                const QString &query, QHAppearance look);
// The imported mark: the upload icon at 14 in neutral500, at `x`.
void drawImportedMark(QPainter &painter, double x, double centreY, QHAppearance look);

// Where a row's content goes: its text in body, then its badge and its imported mark, 8 px
// apart in the order given; the text gives way to them.
enum class MarksOrder { badgeFirst, markFirst };
struct RowLayout {
    QRectF text;
    std::optional<QRectF> badge;
    std::optional<QRectF> mark;
    MarksOrder order = MarksOrder::badgeFirst;
};
RowLayout layoutRow(const QString &text, const QRectF &rect, const std::optional<QString> &badge, bool imported,
                    MarksOrder order);
// The badge and the imported mark where the layout puts them, drawn in its order.
void drawMarks(QPainter &painter, const RowLayout &layout, const QString &badge, QHBadge::Variant variant,
               QHAppearance look);
} // namespace vocabularypaint

// A page's store entries by identifier: positions taken when the page lists its entries, each
// checked against the entry still there when it is looked up.
template <typename Entry>
class VocabularyIndex {
public:
    void rebuild(const std::vector<Entry> &all)
    {
        m_positions.clear();
        m_positions.reserve(qsizetype(all.size()));
        for (const Entry &entry : all)
            m_positions.insert(entry.id, size_t(m_positions.size()));
    }
    const Entry *find(const std::vector<Entry> &all, const QUuid &id) const
    {
        const auto it = m_positions.constFind(id);
        if (it != m_positions.constEnd() && *it < all.size() && all[*it].id == id)
            return &all[*it];
        return nullptr;
    }

private:
    QHash<QUuid, size_t> m_positions;
};

// The Dictionary and Replacements pages share this frame: the list kit's header (title, Import,
// Add new), the save-blocked banner, the toolbar (only while the store holds entries) and, in the
// scrolling column, the introduction, the no-results card or the bordered list. It keeps the
// view state (search, sort, selection, list focus, arrivals) and leaves entries, rows, menus and
// actions to the page. Main thread.
class VocabularyListPage : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString addHelp;
        QString searchPlaceholder;
        QString noResults;
    };
    struct Intro {
        QString title;
        QString message;
        QList<ListIntroBanner::Example> examples;
        QString actionTitle;
    };

    ~VocabularyListPage() override;

    const VocabularyPageContext &context() const { return m_context; }
    ListPageModel *model() const { return m_model; }
    ListPageLayout *pageLayout() const { return m_layout; }
    ListPageHeader *header() const { return m_header; }
    // None while the store holds no entries.
    ListToolbar *toolbar() const { return m_toolbar->isVisibleTo(this) ? m_toolbar : nullptr; }
    ListToolbar *toolbarWidget() const { return m_toolbar; }
    QHBorderedList *list() const { return m_list; }
    ListNoResults *noResults() const { return m_noResults; }
    ListIntroBanner *introBanner() const { return m_intro; }
    // None while saving works.
    ListSaveBlockedBanner *saveBlockedBanner() const { return m_banner; }
    ListContentState contentState() const { return m_model->contentState(); }

    const ListSelection<QUuid> &selection() const { return m_selection; }
    void setSelection(const ListSelection<QUuid> &selection);
    bool isListFocused() const;
    const ListArrivals<QUuid> &arrivals() const { return m_arrivals; }
    // The identifiers shown, top to bottom.
    const QList<QUuid> &visibleOrder() const { return m_model->order(); }

    void setSearchText(const QString &text);
    void setSortOrder(ListSortOrder order);

    // The toolbar's move-down: the first visible row alone, and the list focused.
    void moveIntoList();
    // The toolbar's Delete N: the selected visible rows.
    void deleteSelection();
    // A click on a row, as the list reports it.
    void handleClick(const QUuid &id, Qt::KeyboardModifiers modifiers, bool hadFocus);
    // The right-click menu of a row.
    virtual QList<QHMenuItem> rowMenu(const QUuid &id) = 0;
    // Shows it at a point of the list (through the window's context-menu registry).
    void showRowMenu(const QUuid &id, const QPoint &listPoint);

    // The glow of an arrived row now (0 to 1; 0 under static rendering, and while it has not
    // come into view).
    double arrivalGlow(const QUuid &id) const;

protected:
    VocabularyListPage(const VocabularyPageContext &context, const Texts &texts, const Intro &intro, QWidget *parent);

    // Called by the page once its own members exist.
    void finishSetup();
    // The store's entries in its order, for the kit's model.
    virtual QList<ListPageEntry> entries() const = 0;
    virtual QString summary() const = 0;
    virtual ListRowAccess rowAccess(const QUuid &id) const = 0;
    virtual void performRowAction(const QUuid &id, const QString &action) = 0;
    virtual void paintRow(QPainter &painter, const QRectF &rect, const QUuid &id, QHAppearance look) const = 0;
    // Whether the row draws a badge beside its text ("Learned", "Off"): the badge is taller
    // than the line, and the row grows with it.
    virtual bool rowHasBadge(const QUuid &id) const = 0;
    virtual void editRow(const QUuid &id) = 0;
    virtual void deleteRows(const QList<QUuid> &ids) = 0;
    virtual void spaceOnRows(const QList<QUuid> &ids) { Q_UNUSED(ids); }
    virtual bool handlesSpace() const { return false; }
    virtual void requestAdd(const ListIntroBanner::Example &draft) = 0;
    virtual void requestImport() = 0;
    virtual bool storeIsEmpty() const = 0;

    // The store changed: entries, summary, banner, arrivals.
    void refresh();
    // Removes the entries with one undo step named by `actionName` and a toast reading
    // `message`, whose Undo puts exactly those entries back. Nothing removed: no step, no toast.
    void removeWithUndo(const QSet<QUuid> &wordIDs, const QSet<QUuid> &replacementIDs,
                        const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &actionName,
                        const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &message);
    // The rectangle a row's content is drawn in (list coordinates).
    QRectF rowContentRect(qsizetype row) const;
    // The row menu's Edit… and, behind a divider, Delete.
    QList<QHMenuItem> editAndDeleteItems(const QUuid &id);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class RowDelegate;
    void selectionChanged();
    void updateContent();
    void updateToolbarSelection();
    // Tells each arrived row's pulse whether the row is in view.
    void updateShownRows();

    VocabularyPageContext m_context;
    ListPageModel *m_model;
    std::unique_ptr<RowDelegate> m_delegate;
    ListSelection<QUuid> m_selection;
    ListSelectionKeyboard<QUuid> m_keyboard;
    ListArrivals<QUuid> m_arrivals;
    QList<QUuid> m_lastIds;
    QHash<QUuid, QHArrivalPulse *> m_pulses;
    ListPageLayout *m_layout;
    QWidget *m_top;
    QVBoxLayout *m_topLayout;
    ListPageHeader *m_header;
    ListToolbar *m_toolbar;
    QPointer<ListSaveBlockedBanner> m_banner;
    QWidget *m_column;
    QHBorderedList *m_list;
    ListNoResults *m_noResults;
    ListIntroBanner *m_intro;
};

} // namespace qh
