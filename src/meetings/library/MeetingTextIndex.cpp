/*
 * Keeps an inverted index per meeting and ranks single documents across all meetings with BM25.
 * replace() folds a text, cuts it into terms, interns them in the shared pool and stores a
 * finished table that is not changed afterwards. search() and prefixSearch() cut the query in the
 * same way and hand it to rank(), which first gathers the matching tables and document frequencies
 * and then scores. The document count and total length must stay equal to the sums over the
 * tables, since rank() derives the average length and the term weights from them. snippet() uses
 * none of this state and works on the text alone.
 */
#include "meetings/library/MeetingTextIndex.h"

#include "core/Graphemes.h"
#include "core/TextFolding.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <queue>

namespace qh {

// Every distinct term of the index once; tables refer to terms by number.
struct MeetingTextIndex::TermPool {
    // The two members are inverses: strings[ids[t]] is t for each interned term. Terms stay when a
    // meeting is removed, so the numbers held by tables of other copies of the index keep their
    // meaning.
    QHash<QString, quint32> ids;
    std::vector<QString> strings;

    quint32 intern(const QString &term)
    {
        const auto it = ids.constFind(term);
        if (it != ids.cend())
            return *it;
        const auto id = quint32(strings.size());
        strings.push_back(term);
        ids.insert(term, id);
        return id;
    }
};

// How often one term occurs in one document; `document` is a position in the same table's
// `documents`.
struct Posting {
    qint32 document = 0;
    qint32 count = 0;
};

// One meeting: its documents, their lengths and its postings. Terms are kept sorted by their
// text so that a prefix is one contiguous range found by binary search.
struct MeetingTextIndex::Table {
    struct Term {
        // Position in the pool's `strings`; the term's text is not repeated here.
        quint32 id = 0;
        quint32 first = 0; // into `postings`
        // Number of postings, which is the number of documents holding the term and not its
        // occurrences. rank() adds it up as the document frequency.
        quint32 count = 0;
    };
    std::vector<Document> documents;
    // Length of each document in terms, parallel to `documents`.
    std::vector<qint32> lengths;
    std::vector<Term> terms;
    std::vector<Posting> postings;
    // Sum of `lengths`, kept so that remove() can take the meeting out of the index's total
    // without going through its documents.
    qint64 length = 0;
};

namespace {

// Splits folded text into maximal runs of letters and numbers. Folding has already dropped
// combining marks, so each remaining code point is its own user-perceived character.
template<typename Sink>
void splitFolded(const QString &folded, Sink sink)
{
    qsizetype start = -1;
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n; ++i) {
        // `i` moves on to the low half of a surrogate pair below, so the position where the
        // character began is kept for the term's bounds.
        const qsizetype at = i;
        char32_t c = folded.at(i).unicode();
        if (folded.at(i).isHighSurrogate() && i + 1 < n && folded.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(folded.at(i), folded.at(i + 1));
            ++i;
        }
        // The ASCII test is a shortcut that gives the same answer as the Unicode lookup for these
        // characters.
        const bool word = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
                                   : QChar::isLetterOrNumber(c);
        if (word) {
            if (start < 0)
                start = at;
        } else if (start >= 0) {
            // The view points into `folded`; a sink that keeps the term has to copy it.
            sink(QStringView(folded).mid(start, at - start));
            start = -1;
        }
    }
    // A term that runs to the end of the text has no separator after it to close it in the loop.
    if (start >= 0)
        sink(QStringView(folded).mid(start));
}

// White space at a snippet's ends: tabs and every space character, not line breaks.
bool isSpaceOrTab(QChar c)
{
    // The category also covers spaces such as the no-break space, which a plain comparison with '
    // ' would miss.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Offsets (UTF-16) of every grapheme boundary of `text`, 0 and the end included.
std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder answers -1 once no boundary is left, which ends the loop. An empty text gives the
    // single bound 0, that is, zero characters.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

using TermRef = const MeetingTextIndex::Table::Term *;

} // namespace

QString MeetingTextIndex::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Title: return QStringLiteral("title");
    case Kind::Notes: return QStringLiteral("notes");
    case Kind::Transcript: return QStringLiteral("transcript");
    }
    return {};
}

// Multiplied into a document's BM25 score by rank(), after its terms are summed: a title scoring
// 1.0 ends at 3.0 and passes a transcript line scoring 2.5.
double MeetingTextIndex::kindWeight(Kind kind)
{
    switch (kind) {
    case Kind::Title: return 3.0;
    case Kind::Notes: return 1.5;
    case Kind::Transcript: return 1.0;
    }
    return 1.0;
}

MeetingTextIndex::MeetingTextIndex() : m_pool(std::make_shared<TermPool>()) {}

QStringList MeetingTextIndex::terms(QStringView text)
{
    QStringList out;
    const QString folded = foldedForSearch(text);
    splitFolded(folded, [&](QStringView term) { out.append(term.toString()); });
    return out;
}

// The old table goes first so that the totals never count the meeting twice. The new one is built
// apart and stored as a whole; copies of the index that share the old table keep it. An empty list
// of documents still stores a table, so contains() is then true.
void MeetingTextIndex::replace(const QUuid &meeting, std::vector<Document> documents)
{
    remove(meeting);
    auto table = std::make_shared<Table>();
    QHash<quint32, std::vector<Posting>> lists;
    std::vector<quint32> ids;
    table->lengths.reserve(documents.size());
    for (size_t d = 0; d < documents.size(); ++d) {
        ids.clear();
        const QString folded = foldedForSearch(documents[d].text);
        splitFolded(folded, [&](QStringView term) { ids.push_back(m_pool->intern(term.toString())); });
        table->lengths.push_back(qint32(ids.size()));
        table->length += qint64(ids.size());
        // Sorting puts equal numbers side by side, so the length of a run is the term's count.
        // Terms 4, 7, 4 become 4, 4, 7 and give the counts 2 for term 4 and 1 for term 7.
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < ids.size();) {
            size_t j = i;
            while (j < ids.size() && ids[j] == ids[i])
                ++j;
            // Documents are visited in rising order and each run is added once, so a list holds
            // one posting per document. The scoring in rank() relies on that.
            lists[ids[i]].push_back(Posting{qint32(d), qint32(j - i)});
            i = j;
        }
    }
    const auto &strings = m_pool->strings;
    table->terms.reserve(size_t(lists.size()));
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        table->terms.push_back(Table::Term{it.key(), 0, 0});
    // Ordered by text and not by number, because numbers follow the order of first interning and
    // would scatter the terms that share a prefix.
    std::sort(table->terms.begin(), table->terms.end(),
              [&](const Table::Term &a, const Table::Term &b) { return strings[a.id] < strings[b.id]; });
    for (auto &term : table->terms) {
        const auto &list = lists[term.id];
        // Taken before the list is appended: lists of 2 and 3 postings get `first` 0 and 2.
        term.first = quint32(table->postings.size());
        term.count = quint32(list.size());
        table->postings.insert(table->postings.end(), list.begin(), list.end());
    }
    table->postings.shrink_to_fit();
    // Moved only now, as the loop above reads the texts. The count below must come from the table,
    // since the parameter no longer holds the documents.
    table->documents = std::move(documents);
    m_documentCount += qint64(table->documents.size());
    m_totalLength += table->length;
    m_tables.insert(meeting, std::move(table));
}

// An unknown meeting changes nothing, which replace() relies on when a meeting is added for the
// first time. The totals are lowered before the erase because `it` is needed to read the table.
void MeetingTextIndex::remove(const QUuid &meeting)
{
    const auto it = m_tables.find(meeting);
    if (it == m_tables.end())
        return;
    m_documentCount -= qint64((*it)->documents.size());
    m_totalLength -= (*it)->length;
    m_tables.erase(it);
}

std::vector<MeetingTextIndex::Hit> MeetingTextIndex::search(QStringView query, int limit) const
{
    // Repeated words are dropped so that a term adds to the score once: "the budget of the team"
    // leaves "the", "budget" and "team", with "of" too short to count.
    QStringList kept;
    for (const QString &term : terms(query)) {
        // Counted as the user sees them: folding spells a Hangul syllable as its letters.
        if (graphemes::count(term) >= 3 && !kept.contains(term))
            kept.append(term);
    }
    // With no documents rank() would divide by zero for the average length.
    if (kept.isEmpty() || m_documentCount <= 0)
        return {};
    return rank(kept, std::nullopt, false, limit);
}

std::vector<MeetingTextIndex::Hit> MeetingTextIndex::prefixSearch(QStringView query, int limit) const
{
    QStringList all = terms(query);
    if (all.isEmpty())
        return {};
    // "budget pl" looks for the full term "budget" and the prefix "pl". A space after the last
    // word does not complete it, as terms() drops separators. Unlike search(), there is no minimum
    // length here.
    const QString prefix = all.takeLast();
    if (m_documentCount <= 0)
        return {};
    return rank(all, prefix, true, limit);
}

// Works in two passes, because a term's weight needs its frequency over all meetings before the
// first document can be scored. Callers must have checked that the index holds documents.
std::vector<MeetingTextIndex::Hit> MeetingTextIndex::rank(const QStringList &queryTerms, const std::optional<QString> &prefix,
                                                          bool requireAll, int limit) const
{
    if (limit <= 0)
        return {};
    const auto &strings = m_pool->strings;
    const size_t fullCount = size_t(queryTerms.size());
    // The prefix counts as one more list after the full terms, at position `fullCount` in
    // `frequency` and `idf`.
    const size_t listCount = fullCount + (prefix ? 1 : 0);
    const double average = double(m_totalLength) / double(m_documentCount);

    // A term absent from the pool is absent from every table.
    std::vector<std::optional<quint32>> ids;
    for (const QString &term : queryTerms) {
        const auto it = m_pool->ids.constFind(term);
        ids.push_back(it == m_pool->ids.cend() ? std::nullopt : std::optional<quint32>(*it));
    }

    struct Match {
        const QUuid *meeting;
        const Table *table;
        std::vector<TermRef> full;                 // one per query term, null for an empty list
        std::pair<size_t, size_t> prefixRange{0, 0}; // terms of the table that begin with the prefix
    };
    std::vector<Match> matches;
    std::vector<qint64> frequency(listCount, 0);
    std::vector<quint32> seen; // document marks for counting distinct documents of the prefix list
    quint32 stamp = 0;

    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        const Table &table = **it;
        Match match{&it.key(), &table, {}, {}};
        bool matched = true;
        match.full.reserve(fullCount);
        for (size_t i = 0; i < fullCount; ++i) {
            TermRef found = nullptr;
            if (ids[i]) {
                const QString &term = queryTerms[qsizetype(i)];
                const auto at = std::lower_bound(table.terms.begin(), table.terms.end(), term,
                                                 [&](const Table::Term &t, const QString &s) { return strings[t.id] < s; });
                // The pool holds each text once, so equal numbers mean equal text and no second
                // string comparison is needed.
                if (at != table.terms.end() && at->id == *ids[i])
                    found = &*at;
            }
            // With `requireAll` a meeting lacking one term is dropped whole. Otherwise a null
            // keeps the place, so that position i in `full` still belongs to query term i.
            if (!found && requireAll) {
                matched = false;
                break;
            }
            match.full.push_back(found);
        }
        if (!matched)
            continue;
        if (prefix) {
            const auto begin = std::lower_bound(table.terms.begin(), table.terms.end(), *prefix,
                                                [&](const Table::Term &t, const QString &s) { return strings[t.id] < s; });
            auto end = begin;
            while (end != table.terms.end() && strings[end->id].startsWith(*prefix))
                ++end;
            if (begin == end)
                continue;
            match.prefixRange = {size_t(begin - table.terms.begin()), size_t(end - table.terms.begin())};
        }
        for (size_t i = 0; i < fullCount; ++i)
            frequency[i] += match.full[i] ? qint64(match.full[i]->count) : 0;
        if (prefix) {
            if (seen.size() < table.documents.size())
                seen.resize(table.documents.size(), 0);
            // A new stamp for each table makes all earlier marks stale without clearing `seen`;
            // marks start at 0 and stamps at 1.
            ++stamp;
            qint64 distinct = 0;
            for (size_t t = match.prefixRange.first; t < match.prefixRange.second; ++t) {
                const auto &term = table.terms[t];
                for (quint32 p = term.first; p < term.first + term.count; ++p) {
                    auto &mark = seen[size_t(table.postings[p].document)];
                    if (mark != stamp) {
                        mark = stamp;
                        ++distinct;
                    }
                }
            }
            // A document holding both "plan" and "planning" counts once for the prefix "plan";
            // adding the term counts would count it twice.
            frequency[fullCount] += distinct;
        }
        matches.push_back(std::move(match));
    }

    std::vector<double> idf(listCount);
    const double n = double(m_documentCount);
    // The 1 inside the logarithm keeps the weight above zero even for a term found everywhere:
    // with 10 documents, a term in one of them weighs about 1.99 and a term in all of them about
    // 0.05.
    for (size_t i = 0; i < listCount; ++i)
        idf[i] = std::log(1.0 + (n - double(frequency[i]) + 0.5) / (double(frequency[i]) + 0.5));

    // The best `limit` candidates in a min-heap; a candidate is copied into a hit only at the end.
    struct Candidate {
        double score;
        const Match *match;
        qint32 document;
    };
    // Reversed on purpose: the queue then has the lowest score on top, the one to give way to a
    // better candidate.
    const auto worse = [](const Candidate &a, const Candidate &b) { return a.score > b.score; };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(worse)> best(worse);

    std::vector<double> scores;
    std::vector<qint32> lists;
    std::vector<qint32> prefixCount;
    std::vector<qint32> touched;
    for (const Match &match : matches) {
        const Table &table = *match.table;
        const size_t docs = table.documents.size();
        scores.assign(docs, 0.0);
        lists.assign(docs, 0);
        touched.clear();
        // Adds one list's share to a document. It must run at most once per list and document,
        // because `lists` counts the query parts found there.
        const auto add = [&](size_t list, qint32 document, qint32 f) {
            const double dl = double(table.lengths[size_t(document)]);
            // At average length `norm` is 1.2, so a single occurrence adds the plain weight (2.2 /
            // 2.2). At twice the average it is 2.1 and the share falls to about 0.71. `average` is
            // above zero here, as a document with a posting has at least one term.
            const double norm = 1.2 * (0.25 + 0.75 * dl / average);
            if (lists[size_t(document)] == 0)
                touched.push_back(document);
            scores[size_t(document)] += idf[list] * f * 2.2 / (f + norm);
            lists[size_t(document)] += 1;
        };
        for (size_t i = 0; i < fullCount; ++i) {
            if (const TermRef term = match.full[i]) {
                for (quint32 p = term->first; p < term->first + term->count; ++p)
                    add(i, table.postings[p].document, table.postings[p].count);
            }
        }
        if (prefix) {
            prefixCount.assign(docs, 0);
            std::vector<qint32> prefixDocs;
            for (size_t t = match.prefixRange.first; t < match.prefixRange.second; ++t) {
                const auto &term = table.terms[t];
                for (quint32 p = term.first; p < term.first + term.count; ++p) {
                    const Posting &posting = table.postings[p];
                    if (prefixCount[size_t(posting.document)] == 0)
                        prefixDocs.push_back(posting.document);
                    // Occurrences of all terms under the prefix are summed before scoring: "plan"
                    // twice and "planning" once score as one term seen 3 times.
                    prefixCount[size_t(posting.document)] += posting.count;
                }
            }
            for (const qint32 document : prefixDocs)
                add(fullCount, document, prefixCount[size_t(document)]);
        }
        for (const qint32 document : touched) {
            // The meeting may hold all the terms but spread over several documents; a hit needs
            // them together in one.
            if (requireAll && size_t(lists[size_t(document)]) != listCount)
                continue;
            const double score = scores[size_t(document)] * kindWeight(table.documents[size_t(document)].kind);
            if (qsizetype(best.size()) < limit) {
                // The address of `match` stays valid because `matches` no longer grows once
                // scoring has begun.
                best.push({score, &match, document});
            } else if (score > best.top().score) {
                best.pop();
                best.push({score, &match, document});
            }
        }
    }

    std::vector<Hit> hits(best.size());
    // The heap gives up its lowest score first, so the hits are filled from the back and end up
    // best first.
    for (size_t i = hits.size(); i-- > 0;) {
        const Candidate &c = best.top();
        hits[i] = Hit{*c.match->meeting, c.match->table->documents[size_t(c.document)], c.score};
        best.pop();
    }
    return hits;
}

QString MeetingTextIndex::snippet(const QString &source, const QString &query, int length)
{
    QString text = source;
    // One character for one, so the length and the offsets of the text do not change.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    const qsizetype characters = qsizetype(bounds.size()) - 1;
    if (characters <= length)
        return text;

    const QString folded = foldedForSearch(text);
    const std::vector<qsizetype> foldedBounds = graphemeBoundaries(folded);
    // A match found in the folded text is carried over by its character number, which needs the
    // same number of characters in both. Otherwise the beginning of the text is shown.
    if (foldedBounds.size() != bounds.size())
        return text.left(bounds[size_t(length)]) + QChar(0x2026);

    qsizetype anchor = 0;
    for (const QString &term : terms(query)) {
        // The first term in the order of the query that occurs wins, not the earliest place in the
        // text, and it may lie inside a longer word.
        const qsizetype at = folded.indexOf(term);
        if (at >= 0) {
            // Turns the offset into the number of the character containing it: with bounds 0, 1,
            // 3, 4, offset 3 is character 2.
            anchor = qsizetype(std::upper_bound(foldedBounds.begin(), foldedBounds.end(), at) - foldedBounds.begin()) - 1;
            break;
        }
    }
    // About a third of the length goes before the match, and the window is held inside the text.
    // For 300 characters and length 110, a match at 200 starts at 164, one at 290 starts at 190
    // and one at 10 starts at 0.
    const qsizetype start = std::max<qsizetype>(0, std::min<qsizetype>(anchor - length / 3, characters - length));
    const qsizetype end = start + length;
    QStringView cut = QStringView(text).mid(bounds[size_t(start)], bounds[size_t(end)] - bounds[size_t(start)]);
    // Trimmed so that the ellipsis stands directly against a word.
    while (!cut.isEmpty() && isSpaceOrTab(cut.front()))
        cut = cut.mid(1);
    while (!cut.isEmpty() && isSpaceOrTab(cut.back()))
        cut.chop(1);
    QString out;
    if (start > 0)
        out += QChar(0x2026);
    out += cut;
    if (end < characters)
        out += QChar(0x2026);
    return out;
}

} // namespace qh
