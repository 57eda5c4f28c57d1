#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace qh {

// The orders a list page offers, in the order its sort menu lists them.
enum class ListSortOrder { newestFirst, oldestFirst, alphabetical };

inline constexpr std::array<ListSortOrder, 3> allListSortOrders{ListSortOrder::newestFirst, ListSortOrder::oldestFirst,
                                                                 ListSortOrder::alphabetical};

// "Newest first", "Oldest first", "Alphabetical (A–Z)", translated.
QString listSortOrderTitle(ListSortOrder order);

// Sorts entries by the date `dateOf` gives (later first, or earlier first), keeping entries of
// equal dates in the order they came in; alphabetical returns them unchanged, because the store
// already keeps them in its alphabetical order.
template <typename Entry, typename DateOf>
QList<Entry> applySortOrder(ListSortOrder order, QList<Entry> entries, DateOf dateOf)
{
    switch (order) {
    case ListSortOrder::newestFirst:
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry &a, const Entry &b) { return dateOf(b) < dateOf(a); });
        break;
    case ListSortOrder::oldestFirst:
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry &a, const Entry &b) { return dateOf(a) < dateOf(b); });
        break;
    case ListSortOrder::alphabetical:
        break;
    }
    return entries;
}

// The centred column of a list page for the width W it is given: the column is
// min(W − 80, max(W / 2, 800)) wide and at least 40 from either edge.
struct ListColumnLayout {
    double contentWidth = 0;
    double margin = 0;
    static ListColumnLayout forWidth(double width);
    friend bool operator==(const ListColumnLayout &, const ListColumnLayout &) = default;
};

// One entry of a list page as the kit shows it: a Dictionary word (text) or a replacement (what
// is said as text, what is written as detail).
struct ListPageEntry {
    QUuid id;
    QString text;
    QString detail;
    QDateTime dateAdded;
};

// What the scrolling column of a list page shows.
enum class ListContentState {
    intro,     // the page has no entries at all
    noResults, // it has entries, but the search finds none
    rows,
};

// The data side of a list page: its entries (in the store's alphabetical order), the search
// text and the sort order, and from them the rows displayed, top to bottom.
//
// Built for long lists typed into: the entries' search forms (case and diacritics folded, as
// the search highlight compares) are computed once when the entries change and kept end to end
// in one buffer, and so are the order of each sort and its identifiers. A keystroke folds only
// the query, finds its matches in one pass over the buffer and walks the presorted order once;
// a query that extends the previous one only re-tests the rows still shown, and an empty one
// shares the presorted lists. Main thread.
class ListPageModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListPageModel)
public:
    explicit ListPageModel(QObject *parent = nullptr);
    ~ListPageModel() override;

    void setEntries(QList<ListPageEntry> entries);
    const QList<ListPageEntry> &entries() const { return m_entries; }

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ListSortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(ListSortOrder order);

    // The rows displayed.
    qsizetype rowCount() const { return m_rows.size(); }
    const ListPageEntry &row(qsizetype index) const { return m_entries.at(m_rows.at(index)); }
    // Their identifiers, for selection and keyboard handling.
    const QList<QUuid> &order() const { return m_order; }
    std::optional<qsizetype> rowOf(const QUuid &id) const;
    ListContentState contentState() const;

    // The folded form a search compares: case folded, diacritics dropped ("Éclair" → "eclair").
    static QString foldForSearch(const QString &text);

Q_SIGNALS:
    // The displayed rows changed (entries, search or sort).
    void rowsChanged();
    void searchTextChanged(const QString &text);
    void sortOrderChanged(ListSortOrder order);

private:
    void rebuild(bool narrowing);
    // Marks in m_matched the entries whose text or detail contains the query.
    void markMatches(QStringView query);
    bool entryMatches(qsizetype entry, QStringView query) const;

    QList<ListPageEntry> m_entries;
    // Every entry's folded text and folded detail, each followed by a separator: entry i's text
    // starts at m_segments[2i], its detail at m_segments[2i + 1]; the last offset is the end.
    QString m_folded;
    QList<qsizetype> m_segments;
    // Entry indexes in each sort order, and the entries' identifiers in the same order.
    std::array<QList<qsizetype>, 3> m_sorted;
    std::array<QList<QUuid>, 3> m_sortedIds;
    // Scratch for one search: whether entry i matched. Kept to avoid allocating per keystroke.
    std::vector<quint8> m_matched;
    QString m_searchText;
    QString m_foldedQuery;
    ListSortOrder m_sortOrder = ListSortOrder::newestFirst;
    QList<qsizetype> m_rows;
    QList<QUuid> m_order;
};

} // namespace qh
