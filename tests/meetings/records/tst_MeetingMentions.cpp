/*
 * Checks how mentions are tied to a text: a span holds a location and a label, and counts as long
 * as the text at that place still reads exactly like the label. From there the tests follow spans
 * as they are split into runs and rebuilt, moved by edits, cut down to an excerpt and stored as
 * JSON. Locations and lengths count UTF-16 units, as QString does, so several cases place a span
 * inside a character. The last part covers finding the unfinished "@" query in front of the caret.
 */
#include "meetings/records/MeetingMentions.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

// Makes an explicit mention of a speaker. The label is not checked here, so tests can build spans
// that do not fit their text.
MeetingMentionSpan span(qint64 location, const QString &label, const QString &speaker = QStringLiteral("S1"))
{
    return MeetingMentionSpan{location, label, MeetingMentionTarget::forSpeaker(speaker), true};
}

} // namespace

class tst_MeetingMentions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("location");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "hi @Ann!" << qint64(3) << "@Ann" << true;
        QTest::newRow("case differs") << "hi @ann!" << qint64(3) << "@Ann" << false;
        // Both spell the same word, but the text uses one unit for the accented letter and the
        // label two. The comparison is by units, so they do not match.
        QTest::newRow("normalisation differs") << "Jos\u00e9 x" << qint64(0) << "Jose\u0301" << false;
        // The emoji takes units 1 and 2. The label equals units 2 and 3 exactly and is still
        // refused, because it starts in the middle of the pair.
        QTest::newRow("splits a surrogate pair") << QStringLiteral("a\U0001F600b") << qint64(2) << QString(QChar(0xDE00)) + QLatin1Char('b') << false;
        // Again the units agree, but the span would part the accent from its "e".
        QTest::newRow("splits a composed character") << "e\u0301x" << qint64(1) << "\u0301x" << false;
        // Location 3 is the length of the text, so there is nothing left to compare.
        QTest::newRow("at the end") << "abc" << qint64(3) << "x" << false;
        QTest::newRow("empty label") << "abc" << qint64(0) << "" << false;
    }
    void matching()
    {
        QFETCH(QString, text);
        QFETCH(qint64, location);
        QFETCH(QString, label);
        QFETCH(bool, matches);
        QCOMPARE(span(location, label).range(text).has_value(), matches);
    }

    void runsTakeTheFirstOfOverlappingSpans()
    {
        const QString text = QStringLiteral("to Ann and Bob");
        // The spans come unsorted. "Ann" covers 3 to 6; "Ann and" (3 to 10) and "n and" (5 to 10)
        // overlap it and are dropped, and "Bob" at 11 is free. With the plain text between them
        // that makes four runs.
        const auto runs = MeetingMentions::unresolvedRuns(
            text, {span(11, QStringLiteral("Bob")), span(3, QStringLiteral("Ann")), span(3, QStringLiteral("Ann and")),
                   span(5, QStringLiteral("n and"))});
        QCOMPARE(runs.size(), size_t(4));
        QCOMPARE(runs[0].text, QStringLiteral("to "));
        QCOMPARE(runs[1].text, QStringLiteral("Ann"));
        QVERIFY(runs[1].target);
        QCOMPARE(runs[2].text, QStringLiteral(" and "));
        QCOMPARE(runs[3].text, QStringLiteral("Bob"));
        // An empty text gives no runs at all, not one empty run.
        QVERIFY(MeetingMentions::unresolvedRuns(QString(), {span(0, QStringLiteral("x"))}).empty());
        // Spans from runs follow the shown texts.
        const auto shown = MeetingMentions::runs(text, {span(3, QStringLiteral("Ann"))}, [](const MeetingMentionSpan &s) {
            return MeetingMentionRun{QStringLiteral("Annabel"), s.target, 2, true, s.isExplicit};
        });
        // The location is counted again from the shown texts: "to " is three units long, so the
        // mention starts at 3, and its label is now the longer name.
        const auto back = MeetingMentions::spans(shown);
        QCOMPARE(back.size(), size_t(1));
        QCOMPARE(back[0].location, 3);
        QCOMPARE(back[0].label, QStringLiteral("Annabel"));
    }

    void adjustedByEdit_data()
    {
        QTest::addColumn<qsizetype>("insertAt");
        QTest::addColumn<qint64>("location"); // -1: dropped
        // "HELLO" covers 5 to 10. Text inserted at 5 counts as before it and pushes it to 6, text
        // at 10 counts as after it and leaves it alone, and anything between breaks the label, so
        // the span is dropped.
        QTest::newRow("before") << qsizetype(5) << qint64(6);
        QTest::newRow("inside") << qsizetype(7) << qint64(-1);
        QTest::newRow("right after") << qsizetype(10) << qint64(5);
    }
    void adjustedByEdit()
    {
        QFETCH(qsizetype, insertAt);
        QFETCH(qint64, location);
        const QString oldText = QStringLiteral("abcdeHELLOfghijk");
        QString newText = oldText;
        newText.insert(insertAt, QLatin1Char('x'));
        // The range is the part of the old text that was replaced; its length is 0 because these
        // edits only insert.
        const auto kept = MeetingMentions::adjusted({span(5, QStringLiteral("HELLO"))}, oldText, newText,
                                                    MeetingTextRange{insertAt, 0});
        if (location < 0) {
            QVERIFY(kept.empty());
        } else {
            QCOMPARE(kept.size(), size_t(1));
            QCOMPARE(kept[0].location, location);
        }
    }

    void adjustedWithoutRange()
    {
        const QString oldText = QStringLiteral("hi @@Ann");
        const auto mention = span(4, QStringLiteral("@Ann"));
        // Appending keeps the span; a second "@" in front of "@Ann" is found inside the mention.
        QCOMPARE(MeetingMentions::adjusted({mention}, oldText, oldText + QStringLiteral("!")).size(), size_t(1));
        // No range is given, so the change is worked out by comparing the texts. They agree up to
        // 5, which puts the new "@" inside the span from 4 to 8, and the mention is lost.
        QVERIFY(MeetingMentions::adjusted({mention}, oldText, QStringLiteral("hi @@@Ann")).empty());
        QVERIFY(MeetingMentions::adjusted({mention}, oldText, QString()).empty());
    }

    // The first occurrence counts, also when it is written in another Unicode form than the
    // excerpt and a literal copy comes later.
    void excerptKeepsFirstOccurrence_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<qint64>("firstAnn");
        QTest::addColumn<qint64>("secondAnn");
        QTest::addColumn<qint64>("keptAt");
        QTest::newRow("twice alike") << QStringLiteral("Ann said. Ann said.") << QStringLiteral("Ann said.") << qint64(0)
                                     << qint64(10) << qint64(0);
        // The first word uses two units for "é", so "Ann" is at 9 there and at 22 in the second
        // sentence. A plain search would find the second. The kept span holds its place in the
        // full text, 9, not the 8 it has in the excerpt.
        QTest::newRow("decomposed first") << QStringLiteral("Re\u0301union Ann. R\u00E9union Ann.")
                                          << QStringLiteral("R\u00E9union Ann.") << qint64(9) << qint64(22) << qint64(9);
    }
    void excerptKeepsFirstOccurrence()
    {
        QFETCH(QString, full);
        QFETCH(QString, excerpt);
        QFETCH(qint64, firstAnn);
        QFETCH(qint64, secondAnn);
        // Checks the row's own offsets first, so a miscounted row does not look like a fault in
        // inExcerpt().
        QCOMPARE(full.mid(firstAnn, 3), QStringLiteral("Ann"));
        QCOMPARE(full.mid(secondAnn, 3), QStringLiteral("Ann"));
        const auto kept = MeetingMentions::inExcerpt({span(firstAnn, QStringLiteral("Ann")), span(secondAnn, QStringLiteral("Ann"))},
                                                     excerpt, full);
        QCOMPARE(kept.size(), size_t(1));
        QTEST(kept[0].location, "keptAt");
    }

    // The "@" has to start the text or follow white space or an opening bracket, and the query
    // runs from there to the caret without a space.
    void pendingQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("selectionLength");
        QTest::addColumn<QString>("query"); // "!" for none
        QTest::newRow("after space") << "Hi @an" << qsizetype(0) << "an";
        QTest::newRow("selection") << "Hi @an" << qsizetype(1) << "!";
        QTest::newRow("after letter") << "Hi@an" << qsizetype(0) << "!";
        QTest::newRow("after parenthesis") << "(@an" << qsizetype(0) << "an";
        QTest::newRow("after bracket") << "[@an" << qsizetype(0) << "an";
        QTest::newRow("after brace") << "{@an" << qsizetype(0) << "an";
        QTest::newRow("after line break") << "Hi\n@an" << qsizetype(0) << "an";
        QTest::newRow("after closing parenthesis") << ")@an" << qsizetype(0) << "!";
        QTest::newRow("space in query") << "@an bo" << qsizetype(0) << "!";
        QTest::newRow("64 letters") << "@" + QString(64, QLatin1Char('a')) << qsizetype(0) << QString(64, QLatin1Char('a'));
        // 64 letters are the longest query; one more gives no query at all, not a shortened one.
        QTest::newRow("65 letters") << "@" + QString(65, QLatin1Char('a')) << qsizetype(0) << "!";
        // A lone "@" is already a query, an empty one, which is why "!" has to stand for none.
        QTest::newRow("bare at sign") << "@" << qsizetype(0) << "";
    }
    void pendingQuery()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, selectionLength);
        QFETCH(QString, query);
        // Puts the end of the selection at the end of the text. In the "selection" row the caret
        // is therefore at 5 of 6, and any selection at all rules out a query.
        const qsizetype caret = text.size() - selectionLength;
        const auto found = MeetingMentions::pendingQuery(text, MeetingTextRange{caret, selectionLength});
        if (query == QLatin1String("!")) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->query, query);
        // The range must end right at the caret, so replacing it leaves the text behind the caret
        // alone.
        QCOMPARE(found->range.location + found->range.length, caret);
    }

    void jsonForm()
    {
        const auto s = span(2, QStringLiteral("S/2"), QStringLiteral("S2"));
        // The slash is written as "\/" and the keys are sorted. The target is an object whose
        // single key names its kind, with the value under "_0".
        QCOMPARE(*meetingjson::encode(s.toJson()),
                 QByteArray(R"({"isExplicit":true,"label":"S\/2","location":2,"target":{"speaker":{"_0":"S2"}}})"));
        auto both = MeetingMentionTarget::fromJson(Json::parse(R"({"speaker":{"_0":"S1"},"contact":{"_0":"x"}})"));
        QVERIFY(!both.ok());
        QCOMPARE(both.error().detail, QStringLiteral("Invalid number of keys found, expected one."));
        // Keys that are not known do not count towards the one expected, so an added field does
        // not make the target unreadable.
        auto extra = MeetingMentionTarget::fromJson(Json::parse(R"({"speaker":{"_0":"S1"},"other":1})"));
        QVERIFY(extra.ok());
        QCOMPARE(extra->speaker, QStringLiteral("S1"));
        QVERIFY(!MeetingMentionTarget::fromJson(Json::parse(R"({"contact":{"_0":"not-a-uuid"}})")).ok());
        // isExplicit is missing here, and it is required: there is no default for it.
        QVERIFY(!MeetingMentionSpan::fromJson(Json::parse(R"({"label":"a","location":1,"target":{"speaker":{"_0":"S1"}}})")).ok());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingMentions)
#include "tst_MeetingMentions.moc"
