/*
 * Checks the static helpers behind the Summary tab on hand-built data: reading time, a topic's
 * time label, which topics and actions are listed, and how the user's notes are joined with their
 * additions. The helpers are called straight on payloads and small lambdas, so no widget or store
 * takes part and no test depends on another. Reading time and citations run from a table of rows;
 * the other tests build their input in place.
 */
#include "ui/meetings/summary/SummaryTabModel.h"

#include <QTest>

using namespace qh;

namespace {

// A count of 0 gives an empty string, not a lone space, so the "nothing" row really has no words.
QString repeated(const QString &word, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << word;
    return words.join(u' ');
}

MeetingUserNote note(const QUuid &id, double at, const QString &text)
{
    MeetingUserNote n;
    n.id = id;
    n.at = at;
    n.text = text;
    return n;
}

} // namespace

class tst_SummaryTabModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readingTime_data()
    {
        QTest::addColumn<int>("overviewWords");
        QTest::addColumn<int>("detailWords");
        QTest::addColumn<int>("minutes");
        // The rows fit 230 words a minute, with halves rounded up and one minute as the least: 344
        // / 230 is 1.496 and gives 1, 345 / 230 is 1.5 and gives 2, 575 / 230 is 2.5 and gives 3.
        // The last of these tells rounding half up from rounding half to even, which would give 2.
        QTest::newRow("nothing") << 0 << 0 << 1;
        QTest::newRow("344 words") << 344 << 0 << 1;
        QTest::newRow("345 words: 1.5 rounds up") << 345 << 0 << 2;
        QTest::newRow("575 words: 2.5 rounds up") << 575 << 0 << 3;
        QTest::newRow("details never count") << 344 << 500 << 1;
    }

    void readingTime()
    {
        QFETCH(int, overviewWords);
        QFETCH(int, detailWords);
        QFETCH(int, minutes);
        MeetingNotesPayload notes;
        // Whitespace of any kind separates words; runs of it count once.
        notes.overview = repeated(QStringLiteral("word"), overviewWords).replace(QStringLiteral(" word word"), QStringLiteral("\n word\tword"));
        MeetingNotesPayload::Section section;
        section.bullets.push_back({QString(), {}, {repeated(QStringLiteral("detail"), detailWords)}});
        notes.sections.push_back(section);
        // The 400 fact words must not count: for "nothing" they alone would make 400 / 230 = 1.74,
        // which rounds to 2 and not to the expected 1.
        notes.keyFacts.push_back({repeated(QStringLiteral("fact"), 400), QString(), {}});
        QCOMPARE(SummaryTabModel::readingMinutes(notes), minutes);
    }

    void topicCitation_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("label"); // empty: none
        // 5.4 s reads as 00:05 and 130 s as 02:10. Two different lines at the same time share a
        // single label, while a missing or unknown last line gives no label at all, not the first
        // time alone.
        QTest::newRow("a range") << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("00:05–02:10");
        QTest::newRow("one time") << QStringLiteral("a") << QStringLiteral("a2") << QStringLiteral("00:05");
        QTest::newRow("no last line") << QStringLiteral("a") << QString() << QString();
        QTest::newRow("last line unknown") << QStringLiteral("a") << QStringLiteral("gone") << QString();
    }

    void topicCitation()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, label);
        const MeetingCitedLineLookup line = [](const QString &id) -> std::optional<MeetingCitedLine> {
            if (id == QStringLiteral("a") || id == QStringLiteral("a2"))
                return MeetingCitedLine{QStringLiteral("S1"), 5.4, QString()};
            if (id == QStringLiteral("b"))
                return MeetingCitedLine{QStringLiteral("S1"), 130, QString()};
            return std::nullopt;
        };
        MeetingNotesPayload::Section section;
        section.firstSource = first;
        if (!last.isEmpty())
            section.lastSource = last;
        QCOMPARE(SummaryTabModel::topicCitation(section, line).value_or(QString()), label);
    }

    void emptyTopicsHide()
    {
        MeetingNotesPayload::Section section;
        section.bullets.push_back({QString(), {}, {QString()}});
        QVERIFY(!SummaryTabModel::showsTopic(section));
        // The blank bullet stays in place, so this shows that one bullet with text is enough.
        section.bullets.push_back({QString(), {}, {QStringLiteral("one detail")}});
        QVERIFY(SummaryTabModel::showsTopic(section));
    }

    void deletedActionsAreNotListed()
    {
        MeetingNotesDocument document;
        for (const char *text : {"Send", "Book", "Call"})
            document.notes.actionItems.push_back({std::nullopt, QString::fromLatin1(text), std::nullopt, std::nullopt, std::nullopt, {}});
        // The result holds positions in the document's own action list: dropping item 1 leaves 0
        // and 2, not a renumbered 0 and 1.
        QCOMPARE(SummaryTabModel::listedActions(document, [](qsizetype i) { return i == 1; }), (std::vector<qsizetype>{0, 2}));
        QVERIFY(SummaryTabModel::listedActions(document, [](qsizetype) { return true; }).empty());
    }

    // An addition finds its note by the note's upper-case id, the first such one winning; one
    // written against the id in lower case names no note.
    void additionsFindTheirNotes()
    {
        // This id has letters among its hex digits, without which its lower-case and upper-case
        // forms would be the same string.
        const QUuid first = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        const QUuid second = QUuid::createUuid();
        const QUuid third = QUuid::createUuid();
        MeetingNotesPayload payload;
        payload.userNotes.push_back({first.toString(QUuid::WithoutBraces).toLower(), QStringLiteral("Budget is 10k"), {QStringLiteral("m1")}});
        payload.userNotes.push_back({first.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("A second addition"), {}});
        payload.userNotes.push_back({first.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("A third addition"), {}});
        payload.userNotes.push_back({second.toString(QUuid::WithoutBraces).toUpper(), QString(), {}});
        payload.userNotes.push_back({second.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("After an empty one"), {}});
        payload.userNotes.push_back({QStringLiteral("not-a-note"), QStringLiteral("Stray"), {}});
        const std::vector<MeetingUserNote> notes{note(third, 30, QStringLiteral("Later")), note(first, 10, QStringLiteral("Budget")),
                                                 note(second, 10, QStringLiteral("Venue"))};
        // Entries come from the three notes; the six additions merely attach to them, so the stray
        // one adds no entry.
        const auto entries = SummaryTabModel::yourNotes(notes, payload);
        QCOMPARE(int(entries.size()), 3);
        // By time; equal times keep their stored order.
        QCOMPARE(entries[0].note.id, first);
        QCOMPARE(entries[1].note.id, second);
        QCOMPARE(entries[2].note.id, third);
        QVERIFY(entries[0].addition);
        QCOMPARE(entries[0].addition->addition, QStringLiteral("A second addition")); // not the lower-case one
        QVERIFY(!entries[1].addition); // its first is empty, and hides the later one
        QVERIFY(!entries[2].addition); // none
    }
};

QTEST_GUILESS_MAIN(tst_SummaryTabModel)
#include "tst_SummaryTabModel.moc"
