#include "ui/design/lists/ListPageModel.h"

#include "ui/design/controls/SearchHighlight.h"

#include <QCoreApplication>

#include <cstring>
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

namespace {

// Ends each folded segment, so that few matches run on from one segment into the next (those
// that do are rejected by their bounds).
constexpr QChar segmentEnd = QChar(0xFFFF);

// Where `query` (not empty) next occurs in `text` at or after `from`, or -1: the vectorised
// character search finds each place its first character stands and the rest is compared in
// place. For the few characters people type this beats a general search (a hash per step).
qsizetype findFolded(QStringView text, QStringView query, qsizetype from)
{
    const QChar first = query.front();
    const qsizetype last = text.size() - query.size();
    const std::size_t restBytes = std::size_t(query.size() - 1) * sizeof(char16_t);
    while (from <= last) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return -1;
        if (std::memcmp(text.utf16() + at + 1, query.utf16() + 1, restBytes) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace

void ListPageModel::setEntries(QList<ListPageEntry> entries)
{
    m_entries = std::move(entries);
    const qsizetype n = m_entries.size();
    m_folded.clear();
    m_segments.resize(2 * n + 1);
    QList<qint64> dates(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ListPageEntry &e = m_entries.at(i);
        m_segments[2 * i] = m_folded.size();
        m_folded += foldForSearch(e.text);
        m_folded += segmentEnd;
        m_segments[2 * i + 1] = m_folded.size();
        if (!e.detail.isEmpty())
            m_folded += foldForSearch(e.detail);
        m_folded += segmentEnd;
        dates[i] = e.dateAdded.toMSecsSinceEpoch();
    }
    m_segments[2 * n] = m_folded.size();
    m_folded.squeeze();
    QList<qsizetype> alphabetical(n);
    std::iota(alphabetical.begin(), alphabetical.end(), qsizetype(0));
    QList<qsizetype> newest = alphabetical;
    std::stable_sort(newest.begin(), newest.end(), [&](qsizetype a, qsizetype b) { return dates[b] < dates[a]; });
    QList<qsizetype> oldest = alphabetical;
    std::stable_sort(oldest.begin(), oldest.end(), [&](qsizetype a, qsizetype b) { return dates[a] < dates[b]; });
    m_sorted[std::size_t(ListSortOrder::newestFirst)] = std::move(newest);
    m_sorted[std::size_t(ListSortOrder::oldestFirst)] = std::move(oldest);
    m_sorted[std::size_t(ListSortOrder::alphabetical)] = std::move(alphabetical);
    for (std::size_t order = 0; order < m_sorted.size(); ++order) {
        QList<QUuid> ids(n);
        for (qsizetype r = 0; r < n; ++r)
            ids[r] = m_entries.at(m_sorted[order].at(r)).id;
        m_sortedIds[order] = std::move(ids);
    }
    m_matched.assign(std::size_t(n), 0);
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

bool ListPageModel::entryMatches(qsizetype entry, QStringView query) const
{
    const QStringView all(m_folded);
    const auto segment = [&](qsizetype s) {
        return all.mid(m_segments.at(s), m_segments.at(s + 1) - m_segments.at(s) - 1);
    };
    return findFolded(segment(2 * entry), query, 0) >= 0 || findFolded(segment(2 * entry + 1), query, 0) >= 0;
}

void ListPageModel::markMatches(QStringView query)
{
    std::fill(m_matched.begin(), m_matched.end(), quint8(0));
    const QStringView all(m_folded);
    const qsizetype length = query.size();
    qsizetype segment = 0;
    qsizetype found = findFolded(all, query, 0);
    while (found >= 0) {
        // Matches come in order, so the segment holding this one is at or after the last.
        while (m_segments.at(segment + 1) <= found)
            ++segment;
        qsizetype next = found + 1;
        if (found + length < m_segments.at(segment + 1)) {
            const qsizetype entry = segment / 2;
            m_matched[std::size_t(entry)] = 1;
            // One match is enough: go on after this entry's detail.
            next = m_segments.at(2 * entry + 2);
        }
        found = findFolded(all, query, next);
    }
}

void ListPageModel::rebuild(bool narrowing)
{
    const QStringView query(m_foldedQuery);
    const std::size_t order = std::size_t(m_sortOrder);
    if (query.isEmpty()) {
        // Shared with the presorted lists: nothing is copied.
        m_rows = m_sorted[order];
        m_order = m_sortedIds[order];
    } else if (narrowing) {
        m_rows.removeIf([&](qsizetype i) { return !entryMatches(i, query); });
    } else {
        markMatches(query);
        const QList<qsizetype> &sorted = m_sorted[order];
        m_rows.clear();
        m_rows.reserve(sorted.size());
        for (qsizetype i : sorted) {
            if (m_matched[std::size_t(i)])
                m_rows.append(i);
        }
    }
    if (!query.isEmpty()) {
        // Still shared with a presorted list after an empty query: start afresh, not from a copy.
        if (!m_order.isDetached())
            m_order = QList<QUuid>();
        m_order.resize(m_rows.size());
        QUuid *ids = m_order.data();
        for (qsizetype i : std::as_const(m_rows))
            *ids++ = m_entries.at(i).id;
    }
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

#include "moc_ListPageModel.cpp"
