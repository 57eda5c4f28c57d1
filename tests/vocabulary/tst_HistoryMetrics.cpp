/*
 * Checks the figures drawn from transcript history: word counts, day keys, streaks, grouping by
 * day, and the JSON that stores the totals. A calendar with a time zone decides which day an
 * instant belongs to, and the tests pass it in so that the machine's own zone has no say. Active
 * days come from live transcripts and from archived day keys together, and streak then walks that
 * set back from today.
 */
#include "vocabulary/history/HistoryMetrics.h"

#include <QTest>

using namespace qh;

class tst_HistoryMetrics : public QObject {
    Q_OBJECT

    HistoryCalendar utc{QTimeZone::utc()};
    // The hour defaults to noon and is in UTC; tests that depend on the time of day pass their
    // own.
    QDateTime day(int y, int m, int d, int h = 12) const { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); }

private Q_SLOTS:
    void wordCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("spaces") << " \n\t " << qint64(0);
        QTest::newRow("hello world") << "Hello, world!" << qint64(2);
        // An apostrophe or a decimal point inside a word does not split it: "don't", "stop" and
        // "3.5" make three.
        QTest::newRow("contraction") << "don't stop 3.5" << qint64(3);
        QTest::newRow("spanish") << QStringLiteral(u"¿Qué tal? Bien.") << qint64(3);
    }
    void wordCounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QCOMPARE(wordCount(text), count);
    }

    void dayKeys()
    {
        QCOMPARE(dayKey(day(2025, 3, 5), utc), QStringLiteral("2025-03-05"));
        const HistoryCalendar tokyo{QTimeZone("Asia/Tokyo")};
        // 20:00 UTC is 05:00 the next morning in Tokyo, nine hours ahead, so the same instant
        // falls under another key.
        QCOMPARE(dayKey(day(2025, 3, 5, 20), tokyo), QStringLiteral("2025-03-06"));
        // A key reads back as midnight at the start of its day in the given calendar, not as the
        // instant it was made from.
        QCOMPARE(*parseDayKey("2025-03-01", utc), day(2025, 3, 1, 0));
        QVERIFY(!parseDayKey("2025-03", utc));
        QVERIFY(!parseDayKey("x-y-z", utc));
    }

    void streaks()
    {
        const QDateTime today = day(2025, 3, 10);
        // The 10th and 9th follow each other and the 8th is missing, so the run ends at 2 and the
        // 7th does not count.
        auto days = activeDays({today, day(2025, 3, 9), day(2025, 3, 7)}, {}, utc);
        QCOMPARE(streak(days, today, utc), 2);
        // The run must include today: the 8th and 9th are both active, but the 10th is not, so the
        // result is 0.
        days = activeDays({day(2025, 3, 9)}, {"2025-03-08"}, utc);
        QCOMPARE(streak(days, today, utc), 0);
        QCOMPARE(streak({}, today, utc), 0);
        // Archived keys extend a live day to the 10th, 9th and 8th. A key that is not a date is
        // dropped without spoiling the rest.
        days = activeDays({today}, {"2025-03-09", "2025-03-08", "bad"}, utc);
        QCOMPARE(streak(days, today, utc), 3);
    }

    void grouping()
    {
        std::vector<HistoryTranscript> list(3);
        list[0].capturedAt = day(2025, 3, 10, 9);
        list[1].capturedAt = day(2025, 3, 10, 18);
        list[2].capturedAt = day(2025, 3, 9);
        sortNewestFirst(list);
        QCOMPARE(list[0].capturedAt, day(2025, 3, 10, 18));
        const auto groups = groupByDay(list, utc);
        QCOMPARE(groups.size(), size_t(2));
        QCOMPARE(groups[0].transcripts.size(), size_t(2));
        // A group is identified by the midnight that starts its day. The newest day comes first
        // and holds both transcripts of the 10th.
        QCOMPARE(groups[0].id, day(2025, 3, 10, 0));
        QVERIFY(groupByDay({}, utc).empty());
    }

    void archiveJson()
    {
        HistoryMetricsArchive a{10, 5, 1.5, {"2025-03-01"}};
        QCOMPARE(HistoryMetricsArchive::fromJson(a.toJson()), std::optional(a));
        // The totals without "days" are refused as a whole instead of being read with an empty
        // list.
        QVERIFY(!HistoryMetricsArchive::fromJson(json::decode(R"({"wordCount":1,"timedWordCount":1,"minutes":1})").value()));
        // Comparing bytes pins the key names, their order and the number format of the stored
        // file.
        QCOMPARE(json::encode(a.toJson()).value(), QByteArray(R"({"wordCount":10,"timedWordCount":5,"minutes":1.5,"days":["2025-03-01"]})"));
    }

    // The identifiers beside the totals: an older file without them reads as none, one that
    // does not read is left out, and the older reader still reads the file written with them.
    void storedMetricsJson()
    {
        const QUuid id = QUuid::createUuid();
        const StoredHistoryMetrics stored{{10, 5, 1.5, {"2025-03-01"}}, {id}};
        const json::Json written = stored.toJson();
        const auto back = StoredHistoryMetrics::fromJson(written);
        QVERIFY(back);
        QCOMPARE(back->archive, stored.archive);
        QCOMPARE(back->archivedLiveIDs, stored.archivedLiveIDs);
        // The identifiers sit in the same object as the totals, as an additional key that the
        // plain archive reader passes over. Nesting the totals would break that reader.
        QCOMPARE(HistoryMetricsArchive::fromJson(written), std::optional(stored.archive));

        QVERIFY(StoredHistoryMetrics::fromJson(stored.archive.toJson())->archivedLiveIDs.isEmpty());
        json::Json mixed = written;
        mixed["archivedLiveIDs"].push_back("not an id");
        // Only the unreadable element is lost; the valid identifier before it is kept.
        QCOMPARE(StoredHistoryMetrics::fromJson(mixed)->archivedLiveIDs, stored.archivedLiveIDs);
        // Identifiers alone do not make a record: without the totals, reading yields nothing.
        QVERIFY(!StoredHistoryMetrics::fromJson(json::decode(R"({"archivedLiveIDs":[]})").value()));
    }
};

QTEST_GUILESS_MAIN(tst_HistoryMetrics)
#include "tst_HistoryMetrics.moc"
