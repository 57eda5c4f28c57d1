/*
 * Checks how a list page's entries are sorted, filtered and reported, and how its column is sized,
 * without a window. The entries() helper turns word and day pairs into dated entries, setEntries()
 * hands them to the model, and texts() reads back the rows it would show. Qt Test runs a test once
 * for each row of the function with the same name plus _data. The typing test compares a
 * long-lived model with a new one at each step, so stale filter state shows up as a difference.
 */
#include "ui/design/lists/ListPageModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

using Words = QList<std::pair<QString, int>>;

// Noon UTC, n days after 1 January 2024, so day(3) is 4 January. Equal numbers give equal
// timestamps, which is how the sort tests make ties.
QDateTime day(int n)
{
    return QDateTime(QDate(2024, 1, 1).addDays(n), QTime(12, 0), Qt::UTC);
}

// Entries as the store keeps them: alphabetical. The number after each word is its day.
QList<ListPageEntry> entries(const QList<std::pair<QString, int>> &words)
{
    QList<ListPageEntry> out;
    for (const auto &[word, d] : words) {
        // The first '>' parts text from detail: "Zebra>zèbre" gives "Zebra" and "zèbre". Without
        // one, indexOf returns -1 and the whole word becomes the text, with an empty detail. Ids
        // are new on each call, so models can be compared by id only when they share one returned
        // list.
        const qsizetype split = word.indexOf(QLatin1Char('>'));
        out.append({QUuid::createUuid(), split < 0 ? word : word.left(split), split < 0 ? QString() : word.mid(split + 1),
                    day(d)});
    }
    return out;
}

QStringList texts(const ListPageModel &model)
{
    QStringList out;
    for (qsizetype i = 0; i < model.rowCount(); ++i)
        out.append(model.row(i).text);
    return out;
}

} // namespace

class tst_ListPageModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titles()
    {
        QCOMPARE(listSortOrderTitle(ListSortOrder::newestFirst), QStringLiteral("Newest first"));
        QCOMPARE(listSortOrderTitle(ListSortOrder::oldestFirst), QStringLiteral("Oldest first"));
        QCOMPARE(listSortOrderTitle(ListSortOrder::alphabetical), QStringLiteral("Alphabetical (A\u2013Z)"));
    }

    void column_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("margin");
        // In each row the content plus two margins makes up the width: 620 + 2 * 40 = 700. From
        // 880 to 1600 the content stays at 800 and the margins take the rest; at 2000 it is 1000,
        // half the width.
        QTest::newRow("700") << 700.0 << 620.0 << 40.0;
        QTest::newRow("880") << 880.0 << 800.0 << 40.0;
        QTest::newRow("1000") << 1000.0 << 800.0 << 100.0;
        QTest::newRow("1600") << 1600.0 << 800.0 << 400.0;
        QTest::newRow("2000") << 2000.0 << 1000.0 << 500.0;
    }
    void column()
    {
        QFETCH(double, width);
        QFETCH(double, content);
        QFETCH(double, margin);
        // The outer brackets keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(ListColumnLayout::forWidth(width), (ListColumnLayout{content, margin}));
    }

    // The free sort and the model's presorted orders agree, and both are stable.
    void sort_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<ListSortOrder>("order");
        QTest::addColumn<QStringList>("expected");
        // banana and date share day 1 and must keep their given order both ways. Reversing the
        // oldest-first result would give date before banana, so newest first can't be a plain
        // reversal.
        const QList<std::pair<QString, int>> mixed{{"apple", 3}, {"banana", 1}, {"cherry", 5}, {"date", 1}};
        QTest::newRow("newest") << mixed << ListSortOrder::newestFirst << QStringList{"cherry", "apple", "banana", "date"};
        QTest::newRow("oldest") << mixed << ListSortOrder::oldestFirst << QStringList{"banana", "date", "apple", "cherry"};
        // Alphabetical does no comparing of its own: b, a, c comes out unchanged, because the
        // entries are expected to arrive in that order.
        QTest::newRow("alphabetical is as given")
            << QList<std::pair<QString, int>>{{"b", 1}, {"a", 9}, {"c", 4}} << ListSortOrder::alphabetical
            << QStringList{"b", "a", "c"};
        const QList<std::pair<QString, int>> same{{"x", 2}, {"a", 2}, {"m", 2}};
        QTest::newRow("newest, one date") << same << ListSortOrder::newestFirst << QStringList{"x", "a", "m"};
        QTest::newRow("oldest, one date") << same << ListSortOrder::oldestFirst << QStringList{"x", "a", "m"};
    }
    void sort()
    {
        // QFETCH is a macro, so the pair type's comma would split its arguments; the Words alias
        // hides it.
        QFETCH(Words, words);
        QFETCH(ListSortOrder, order);
        QFETCH(QStringList, expected);
        const QList<ListPageEntry> list = entries(words);
        QStringList free;
        for (const ListPageEntry &e : applySortOrder(order, list, [](const ListPageEntry &e) { return e.dateAdded; }))
            free.append(e.text);
        QCOMPARE(free, expected);
        ListPageModel model;
        model.setSortOrder(order);
        model.setEntries(list);
        QCOMPARE(texts(model), expected);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<ListContentState>("state");
        QTest::newRow("empty") << QString() << QStringList{"apple", "Café", "cafeteria", "Zebra"} << ListContentState::rows;
        QTest::newRow("blank") << QStringLiteral(" \n ") << QStringList{"apple", "Café", "cafeteria", "Zebra"}
                               << ListContentState::rows;
        QTest::newRow("trimmed, any case") << QStringLiteral("  CAF ") << QStringList{"Café", "cafeteria"}
                                           << ListContentState::rows;
        QTest::newRow("without accents") << QStringLiteral("cafe") << QStringList{"Café", "cafeteria"}
                                         << ListContentState::rows;
        QTest::newRow("with accents") << QStringLiteral("café") << QStringList{"Café", "cafeteria"}
                                      << ListContentState::rows;
        // Found through the detail alone, yet the expected row reads "Zebra", since texts()
        // collects just the text.
        QTest::newRow("what is written") << QStringLiteral("zèbre") << QStringList{"Zebra"} << ListContentState::rows;
        QTest::newRow("end of the last detail") << QStringLiteral("bre") << QStringList{"Zebra"} << ListContentState::rows;
        QTest::newRow("start of the first text") << QStringLiteral("app") << QStringList{"apple"} << ListContentState::rows;
        QTest::newRow("not across entries") << QStringLiteral("applecafe") << QStringList{} << ListContentState::noResults;
        QTest::newRow("not across text and detail") << QStringLiteral("zebrazebre") << QStringList{}
                                                    << ListContentState::noResults;
        // Trimming touches the ends of the query; a space inside it is searched for as typed.
        QTest::newRow("inner space must match") << QStringLiteral("ap ple") << QStringList{} << ListContentState::noResults;
        QTest::newRow("nothing") << QStringLiteral("xyz") << QStringList{} << ListContentState::noResults;
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(ListContentState, state);
        ListPageModel model;
        model.setSortOrder(ListSortOrder::alphabetical);
        model.setEntries(entries({{"apple", 1}, {"Café", 2}, {"cafeteria", 3}, {"Zebra>zèbre", 4}}));
        // Attached after the entries are set, so it counts just the signal caused by the search
        // text.
        QSignalSpy changed(&model, &ListPageModel::rowsChanged);
        model.setSearchText(query);
        QCOMPARE(texts(model), expected);
        QCOMPARE(model.contentState(), state);
        QCOMPARE(model.order().size(), expected.size());
        // rowOf() must undo row() on the filtered rows, so positions count what is shown, not the
        // full list.
        for (qsizetype i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.rowOf(model.row(i).id), std::optional<qsizetype>(i));
        // Setting an empty text on a model that has none is no change and stays silent. The blank
        // query is not an empty string, so one signal is expected although the same four rows
        // remain.
        QCOMPARE(changed.count(), query.isEmpty() ? 0 : 1);
    }

    // Typing narrows from the rows shown; deleting, pasting and re-sorting start over. Every
    // step must equal a fresh model given the same text.
    void typingMatchesAFreshFilter()
    {
        const QList<ListPageEntry> list =
            entries({{"cab", 4}, {"cabin", 2}, {"Cabinet", 9}, {"café", 1}, {"scab", 3}, {"tab", 5}});
        ListPageModel typed;
        typed.setEntries(list);
        // "cab" to "cabi" can narrow, but "cab" to "ab" can't: "tab" matches "ab" and was not
        // among the rows for "cab". The empty step must bring back the whole list.
        const QStringList steps{"c", "ca", "cab", "cabi", "cab", "ab", "tab", "", "é", "e", "ca"};
        for (const QString &step : steps) {
            typed.setSearchText(step);
            // Changes the order while a filter is active; the later steps then run oldest first,
            // and the fresh model copies that order.
            if (step == QLatin1String("ab"))
                typed.setSortOrder(ListSortOrder::oldestFirst);
            ListPageModel fresh;
            fresh.setSortOrder(typed.sortOrder());
            fresh.setEntries(list);
            fresh.setSearchText(step);
            QVERIFY2(texts(typed) == texts(fresh), qPrintable(step));
            QCOMPARE(typed.order(), fresh.order());
        }
    }

    void states()
    {
        ListPageModel model;
        QCOMPARE(model.contentState(), ListContentState::intro);
        model.setSearchText(QStringLiteral("x"));
        // No entries at all stays the introduction, whatever the search.
        QCOMPARE(model.contentState(), ListContentState::intro);
        // The search text set while the model was empty still applies to entries that arrive
        // later, and "x" finds "x-ray".
        model.setEntries(entries({{"x-ray", 1}}));
        QCOMPARE(model.contentState(), ListContentState::rows);
        model.setSearchText(QStringLiteral("q"));
        QCOMPARE(model.contentState(), ListContentState::noResults);
        model.setEntries({});
        QCOMPARE(model.contentState(), ListContentState::intro);
    }
};

// A guiless main is enough, as nothing here creates a widget. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_ListPageModel)
#include "tst_ListPageModel.moc"
