/*
 * Checks which lines of past meetings go along with a question, and how their text is prepared.
 * MeetingAskSourceSelection::select() is tested on plain Meeting values: it takes turns between
 * meetings under limits on meetings, lines and characters. The later tests ask an index, which
 * picks lines by word hits, by lines named earlier, by noted lines and within a date range. The
 * selection tests need no store. The others fill an AskFixture and have to call its sync() after
 * the last addMeeting(), because ask() answers from what the index has read so far.
 */
#include "LibraryFixture.h"

#include "meetings/library/MeetingAskSourceSelection.h"
#include "meetings/library/MeetingLibraryIndex.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using Meeting = MeetingAskRequestBody::Meeting;
using Line = MeetingAskRequestBody::Line;

namespace {

// Line i starts at second i and has the id "u" plus i, so a test can tell from ids and text sizes
// what was picked. The id of the meeting is fresh on each call: two meetings with the same start
// are still distinct.
Meeting meeting(double startedAt, int lines, int textLength = 10, const QString &speaker = QStringLiteral("S1"))
{
    Meeting m{QUuid::createUuid(), json::fromReferenceSeconds(startedAt), QStringLiteral("T"), {}};
    for (int i = 0; i < lines; ++i)
        m.lines.push_back(Line{QStringLiteral("u%1").arg(i), speaker, false, double(i), QString(textLength, QLatin1Char('x'))});
    return m;
}

// Comparing this list checks the choice of lines and their order at once.
QStringList ids(const Meeting &m)
{
    QStringList out;
    for (const auto &line : m.lines)
        out << line.id;
    return out;
}

// Ada is the user here: relevance() expects the name both as userName and for the speaker S0.
struct AskFixture : LibraryFixture {
    MeetingLibraryIndex index{*store, *people, QStringLiteral("Ada")};
    void sync()
    {
        const auto list = entries();
        index.sync([&](MeetingLibraryIndex &i) { return i.sync(list); });
    }
    MeetingAskSources ask(const QString &question, std::vector<MeetingAskRequestBody::LineRef> earlier = {}, MeetingAskContext context = {})
    {
        // A fixed moment after the starts used in this file, which lie around 800000000, so that
        // no answer depends on the day the test runs.
        const QDateTime now = json::fromReferenceSeconds(900000000);
        return index.sync([&](MeetingLibraryIndex &i) { return i.askSources(question, earlier, context, now); });
    }
};

std::vector<std::pair<QString, QString>> filler(int count, const QString &first = {})
{
    std::vector<std::pair<QString, QString>> lines;
    for (int i = 0; i < count; ++i)
        lines.emplace_back(i % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), i == 0 && !first.isEmpty() ? first : QStringLiteral("line %1").arg(i));
    return lines;
}

} // namespace

class tst_MeetingLibraryAsk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("breaks and tabs") << QStringLiteral("\ta\r\nb  c ") << QStringLiteral("a b c");
        QTest::newRow("invisible") << QStringLiteral("a\u200Bb\u2066c\uFEFF\u0007") << QStringLiteral("abc");
        QTest::newRow("only invisible") << QStringLiteral("\u200D \u200B") << QString();
        // QString::simplified() would turn this character into an ordinary space, so it cannot
        // replace the normalization.
        QTest::newRow("no-break space stays") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
    }
    void requestText()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(askNormalizedText(text), normalized);
        // Whole characters only: the accent stays with its letter or both go.
        QCOMPARE(askClipped(QStringLiteral(" ab\u0301cd "), 3), QStringLiteral("a"));
        // In UTF-16 units the text is blank, a, b, accent, c, d, blank. Three units end between b
        // and its accent, so b goes as well; four take the pair. The leading blank is not part of
        // the result.
        QCOMPARE(askClipped(QStringLiteral(" ab\u0301cd "), 4), QStringLiteral("ab\u0301"));
        // Flags after a joined emoji are kept or dropped whole.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
        // The family is 4 pairs and 3 joiners, 11 units, and a flag is 4. Units 16 and 17 would be
        // half of the second flag, so the result ends after 15.
        QCOMPARE(askClipped(family + france + france, 17), family + france);
    }

    void selectionTakesTurns()
    {
        // Six lines over three meetings make two rounds: each meeting gives u0, then each gives
        // u1. Filling up one meeting first would use all six on it.
        std::vector<Meeting> three{meeting(1, 10), meeting(2, 10), meeting(3, 10)};
        auto result = MeetingAskSourceSelection::select(three, 20, 6, 400000);
        QCOMPARE(result.meetings.size(), size_t(3));
        for (const auto &m : result.meetings)
            QCOMPARE(ids(m), (QStringList{"u0", "u1"}));
        QVERIFY(result.meetings[0].startedAt < result.meetings[2].startedAt);

        std::vector<Meeting> many;
        for (int i = 0; i < 25; ++i)
            many.push_back(meeting(i, 3));
        // The newest of the 26, but its lines are empty once normalized. It counts neither as a
        // candidate nor with its lines, and takes none of the 20 places.
        Meeting blank = meeting(100, 2);
        for (auto &line : blank.lines)
            line.text = QStringLiteral("\u200B ");
        many.push_back(blank);
        result = MeetingAskSourceSelection::select(many, 20, 8000, 400000);
        // 25 candidates, 20 of them used, 25 * 3 = 75 lines on offer, 20 * 3 = 60 sent, none
        // shortened.
        QCOMPARE(result.coverage, (MeetingAskCoverage{25, 20, 75, 60, 0}));
        QCOMPARE(result.meetings.front().startedAt, json::fromReferenceSeconds(5)); // the 20 newest

        // Budget: a line that does not fit is dropped, a later smaller one still goes in.
        Meeting big = meeting(10, 2, 3000);
        Meeting small = meeting(5, 1, 500);
        Meeting first = meeting(20, 1, 6000);
        // The 6000 characters of first are cut to 4000, the one truncated line. One line of big
        // makes 7000 and small 7500; the second line of big would make 10500, above 8500, and
        // stays out.
        result = MeetingAskSourceSelection::select({big, small, first}, 20, 8000, 8500);
        QCOMPARE(result.coverage.truncatedLines, 1);
        qint64 total = 0;
        for (const auto &m : result.meetings)
            for (const auto &line : m.lines)
                total += line.text.size();
        QCOMPARE(total, 4000 + 3000 + 500);
    }

    // Each meeting is covered from its beginning whatever order its lines came in (equal start
    // times keep theirs); a budget filled exactly in a pass lets nothing more in, and a meeting
    // left without a line is not sent.
    void selectionStartsEachMeetingAtItsBeginning()
    {
        Meeting shuffled = meeting(1, 0);
        for (const auto &[id, start] : std::vector<std::pair<const char *, double>>{{"late", 9}, {"first", 0}, {"tie-a", 4}, {"tie-b", 4}})
            shuffled.lines.push_back(Line{QString::fromLatin1(id), QStringLiteral("S1"), false, start, QStringLiteral("words")});
        // Room for three of the four lines: the one at 9 s falls out although it was stored first.
        auto result = MeetingAskSourceSelection::select({shuffled}, 20, 3, 400000);
        QCOMPARE(ids(result.meetings.front()), (QStringList{"first", "tie-a", "tie-b"}));

        // The first round runs from the newest: 6 + 4 = 10 uses up the budget, so even the single
        // character of oldest stays out. The result is then ordered the other way, oldest first.
        const Meeting newest = meeting(30, 3, 6), middle = meeting(20, 3, 4), oldest = meeting(10, 3, 1);
        result = MeetingAskSourceSelection::select({oldest, middle, newest}, 20, 8000, 10);
        QCOMPARE(result.meetings.size(), size_t(2));
        QCOMPARE(result.meetings.front().id, middle.id);
        QCOMPARE(result.meetings.back().id, newest.id);
        QCOMPARE(result.coverage, (MeetingAskCoverage{3, 2, 9, 2, 0}));
    }

    void selectionAdmitsThirtyOneSpeakers()
    {
        // Forty other voices with one line each, and the user last of all. 31 of the others and
        // the user's own line make 32: the user does not count towards the 31 and is not crowded
        // out by speaking late.
        Meeting m = meeting(1, 0);
        for (int i = 0; i < 40; ++i)
            m.lines.push_back(Line{QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i + 1), false, double(i), QStringLiteral("x")});
        m.lines.push_back(Line{QStringLiteral("me"), QStringLiteral("S0"), true, 100, QStringLiteral("mine")});
        const auto result = MeetingAskSourceSelection::select({m}, 20, 8000, 400000);
        QCOMPARE(result.coverage.includedLines, 32);
        QCOMPARE(result.meetings.front().lines.back().id, QStringLiteral("me"));

        // With equal starts the text of the id decides, so the order does not depend on how the
        // meetings were passed in.
        Meeting a = meeting(7, 1), b = meeting(7, 1);
        const auto tie = MeetingAskSourceSelection::select({a, b}, 20, 8000, 400000);
        QVERIFY(json::uuidText(tie.meetings[0].id) < json::uuidText(tie.meetings[1].id));
    }

    void relevance()
    {
        AskFixture f;
        // transcriptJson() sets lines ten seconds apart and names them by milliseconds: m0,
        // m10000, up to m90000 here.
        const QUuid hit = f.addMeeting(readyRecord(QStringLiteral("Hit"), 800000000), transcriptJson(filler(10, QStringLiteral("the zeppelin budget"))));
        const QUuid recent = f.addMeeting(readyRecord(QStringLiteral("Recent"), 800100000), transcriptJson(filler(10)),
                                          notesJson(QStringLiteral("g"), {{QStringLiteral("Act"), QString(), QStringLiteral("m30000")}}));
        f.sync();

        // A hit on the first line brings it and the next; the fallback adds the noted line.
        auto sources = f.ask(QStringLiteral("zeppelin?"));
        QCOMPARE(sources.meetings.size(), size_t(2));
        QCOMPARE(sources.meetings[0].id, hit);
        QCOMPARE(ids(sources.meetings[0]), (QStringList{"m0", "m10000"}));
        QCOMPARE(ids(sources.meetings[1]), QStringList{"m30000"});
        QCOMPARE(sources.names.value({hit, QStringLiteral("S0")}), QStringLiteral("Ada"));
        QCOMPARE(sources.userName, QStringLiteral("Ada"));
        // Coverage is filled in by the overview strategy, tried at the end of this test; a choice
        // by relevance leaves it unset.
        QVERIFY(!sources.coverage);

        // Of 30 earlier lines only the last 20 count; with 20 lines the fallback still runs.
        std::vector<MeetingAskRequestBody::LineRef> earlier;
        for (int i = 0; i < 30; ++i)
            earlier.push_back({i < 10 ? hit : recent, QStringLiteral("m%1").arg((i % 10) * 10000)});
        // Entries 10 to 29 name each of the ten lines of Recent twice, and a repeated line is sent
        // once: ten lines, not twenty. The entries for Hit are the oldest ten and are ignored.
        sources = f.ask(QStringLiteral("ok"), earlier);
        QCOMPARE(sources.meetings.size(), size_t(1));
        QCOMPARE(sources.meetings[0].id, recent);
        QCOMPARE(sources.meetings[0].lines.size(), size_t(10));

        // A range leaves out meetings outside it, earlier lines included.
        MeetingAskContext context;
        // The range opens after Hit (800000000) and before Recent (800100000). Both the word hit
        // and the earlier line point to Hit, so Recent can only come in through its noted line.
        context.range = std::make_pair(json::fromReferenceSeconds(800050000), json::fromReferenceSeconds(800200000));
        sources = f.ask(QStringLiteral("zeppelin"), {{hit, QStringLiteral("m20000")}}, context);
        QCOMPARE(sources.meetings.size(), size_t(1));
        QCOMPARE(sources.meetings[0].id, recent);

        context.strategy = MeetingAskContext::Strategy::Overview;
        context.range.reset();
        // The overview needs no matching word: both meetings give all their lines, 2 * 10 = 20.
        sources = f.ask(QStringLiteral("everything"), {}, context);
        QCOMPARE(sources.coverage->candidateMeetings, 2);
        QCOMPARE(sources.coverage->includedLines, 20);
    }

    // The noted lines of the latest meetings fill in only below 15 chosen lines.
    void fallbackBelowFifteenLines_data()
    {
        QTest::addColumn<int>("earlierLines");
        QTest::addColumn<int>("meetings");
        QTest::newRow("14 lines: the fallback adds the noted line") << 14 << 2;
        QTest::newRow("15 lines: no fallback") << 15 << 1;
    }
    void fallbackBelowFifteenLines()
    {
        QFETCH(int, earlierLines);
        QFETCH(int, meetings);
        AskFixture f;
        const QUuid old = f.addMeeting(readyRecord(QStringLiteral("Old"), 800000000), transcriptJson(filler(20)));
        f.addMeeting(readyRecord(QStringLiteral("Recent"), 800100000), transcriptJson(filler(10)),
                     notesJson(QStringLiteral("g"), {{QStringLiteral("Act"), QString(), QStringLiteral("m30000")}}));
        f.sync();
        std::vector<MeetingAskRequestBody::LineRef> earlier;
        for (int i = 0; i < earlierLines; ++i)
            earlier.push_back({old, QStringLiteral("m%1").arg(i * 10000)});
        const auto sources = f.ask(QStringLiteral("ok"), earlier);
        QCOMPARE(int(sources.meetings.size()), meetings);
        // Old started first and so leads the result. Its line count is just what was asked for:
        // the extra line of the 14-line row belongs to Recent.
        QCOMPARE(int(sources.meetings.front().lines.size()), earlierLines);
    }

    // Hits in 21 meetings draw lines from the first 20 only.
    void atMostTwentyMeetings()
    {
        AskFixture f;
        for (int i = 0; i < 21; ++i)
            f.addMeeting(readyRecord(QStringLiteral("M%1").arg(i), 800000000 + i * 1000),
                         transcriptJson({{QStringLiteral("S1"), QStringLiteral("the zeppelin budget")}}));
        // Each meeting has a single line and it matches, so the hits alone pass the 15 lines at
        // which the fallback stops; the count below owes nothing to noted lines.
        f.sync();
        const auto sources = f.ask(QStringLiteral("zeppelin"));
        QCOMPARE(sources.meetings.size(), size_t(20));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_MeetingLibraryAsk)
#include "tst_MeetingLibraryAsk.moc"
