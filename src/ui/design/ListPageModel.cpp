#include "ui/design/ListPageModel.h"

#include "ui/design/SearchHighlight.h"

#include <QCoreApplication>

#include <numeric>

namespace qh {

QString listSortOrderTitle(ListSortOrder order)
{
    switch (order) {
    case ListSortOrder::newestFirst:
        return QCoreApplication::translate("ListSortOrder", "Newest first");
    case ListSortOrder::oldestFirst:
        return QCoreApplication::translate("ListSortOrder", "Oldest first");
    case ListSortOrder::alphabetical:
        return QCoreApplication::translate("ListSortOrder", "Alphabetical (A\u2013Z)");
    }
    return {};
}

ListColumnLayout ListColumnLayout::forWidth(double width)
{
    ListColumnLayout layout;
    layout.contentWidth = std::min(width - 80, std::max(width * 0.5, 800.0));
    layout.margin = std::max((width - layout.contentWidth) * 0.5, 40.0);
    return layout;
}

ListPageModel::ListPageModel(QObject *parent)
    : QObject(parent)
{
}

ListPageModel::~ListPageModel() = default;

QString ListPageModel::foldForSearch(const QString &text)
{
    // Plain ASCII, the common case, folds by lowering its letters.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return searchFolded(text);
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

void ListPageModel::setEntries(QList<ListPageEntry> entries)
{
    m_entries = std::move(entries);
    const qsizetype n = m_entries.size();
    m_foldedText.resize(n);
    m_foldedDetail.resize(n);
    QList<qint64> dates(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ListPageEntry &e = m_entries.at(i);
        m_foldedText[i] = foldForSearch(e.text);
        m_foldedDetail[i] = e.detail.isEmpty() ? QString() : foldForSearch(e.detail);
        dates[i] = e.dateAdded.toMSecsSinceEpoch();
    }
    QList<qsizetype> alphabetical(n);
    std::iota(alphabetical.begin(), alphabetical.end(), qsizetype(0));
    QList<qsizetype> newest = alphabetical;
    std::stable_sort(newest.begin(), newest.end(), [&](qsizetype a, qsizetype b) { return dates[b] < dates[a]; });
    QList<qsizetype> oldest = alphabetical;
    std::stable_sort(oldest.begin(), oldest.end(), [&](qsizetype a, qsizetype b) { return dates[a] < dates[b]; });
    m_sorted[std::size_t(ListSortOrder::newestFirst)] = std::move(newest);
    m_sorted[std::size_t(ListSortOrder::oldestFirst)] = std::move(oldest);
    m_sorted[std::size_t(ListSortOrder::alphabetical)] = std::move(alphabetical);
    rebuild(false);
}

void ListPageModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    const QString folded = foldForSearch(text.trimmed());
    // A query that extends the last one can only keep fewer of the rows already shown.
    const bool narrowing = !m_foldedQuery.isEmpty() && folded.contains(m_foldedQuery);
    m_foldedQuery = folded;
    rebuild(narrowing);
    Q_EMIT searchTextChanged(text);
}

void ListPageModel::setSortOrder(ListSortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    rebuild(false);
    Q_EMIT sortOrderChanged(order);
}

void ListPageModel::rebuild(bool narrowing)
{
    const QString &query = m_foldedQuery;
    const auto matches = [&](qsizetype i) {
        return m_foldedText.at(i).contains(query) || m_foldedDetail.at(i).contains(query);
    };
    if (query.isEmpty()) {
        m_rows = m_sorted[std::size_t(m_sortOrder)];
    } else if (narrowing) {
        m_rows.removeIf([&](qsizetype i) { return !matches(i); });
    } else {
        const QList<qsizetype> &sorted = m_sorted[std::size_t(m_sortOrder)];
        m_rows.clear();
        m_rows.reserve(sorted.size());
        for (qsizetype i : sorted) {
            if (matches(i))
                m_rows.append(i);
        }
    }
    m_order.resize(m_rows.size());
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        m_order[r] = m_entries.at(m_rows.at(r)).id;
    Q_EMIT rowsChanged();
}

std::optional<qsizetype> ListPageModel::rowOf(const QUuid &id) const
{
    const qsizetype index = m_order.indexOf(id);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

ListContentState ListPageModel::contentState() const
{
    if (m_entries.isEmpty())
        return ListContentState::intro;
    return m_rows.isEmpty() ? ListContentState::noResults : ListContentState::rows;
}

} // namespace qh
