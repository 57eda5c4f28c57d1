/*
 * Pins the JSON forms in which asked questions, their chats and "ask.json" are stored, and the
 * rules for comparing, titling, merging and stripping them. Most tests start from a turn with its
 * optional fields filled in, change one thing and look at what is read back or compared. Written
 * forms are compared byte for byte as well as read back, so a renamed member shows up even when
 * reading and writing still agree. The tests share no changing state and can run in any order.
 */
#include "meetings/questions/MeetingChat.h"
#include "core/StoredJson.h"

#include "meetings/records/MeetingJson.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace qh;
using json::Json;
using Turn = MeetingAskTurn;
using LineRef = MeetingAskRequestBody::LineRef;

namespace {

const QUuid kMeeting = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid kOther = QUuid::fromString(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));

// Fills the optional members as well as the required ones, so a member forgotten in writing,
// reading or equality breaks the round trip. The two lines belong to different meetings, which
// lets removeReferences take one and leave the other.
Turn fullTurn()
{
    Turn t;
    // The 250 milliseconds make the stored time a fractional number of seconds, which has to
    // survive the round trip.
    t.askedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0, 1, 250), QTimeZone::utc());
    t.question = QStringLiteral("What did we decide?");
    t.segments = {{QStringLiteral("We chose {{S1}}'s plan."), {LineRef{kMeeting, "u1"}, LineRef{kOther, "u2"}}}, {QStringLiteral(" Done."), {}}};
    t.state = Turn::State{Turn::State::Kind::Incomplete, {}};
    t.speakers = {{QStringLiteral("S1"), {kMeeting, QStringLiteral("spk_2")}}, {QStringLiteral("S2"), {kOther, QStringLiteral("spk_1")}}};
    t.names = {{QStringLiteral("S0"), QStringLiteral("Ana")}, {QStringLiteral("S1"), QStringLiteral("Bo")}};
    // The keys are made by citedKey from the same references the segment holds, so a cited line
    // stands in two places and removeReferences has to clean both.
    t.cited = {{Turn::citedKey({kMeeting, "u1"}), {QStringLiteral("spk_2"), 12.5, QStringLiteral("Let's go with mine.")}},
               {Turn::citedKey({kOther, "u2"}), {QStringLiteral("spk_1"), 3, QStringLiteral("Fine.")}}};
    t.stoppedByUser = true;
    t.skillName = QStringLiteral("Decisions");
    t.skillNote = QStringLiteral("this week");
    // A double cannot hold the largest 64-bit integer exactly, so a version that went through
    // floating point would come back changed.
    t.skillSnapshot = MeetingAskSkillSnapshot{QStringLiteral("decisions"), std::numeric_limits<qint64>::max(), QStringLiteral("List them.")};
    t.skillContext = MeetingAskContext{std::pair(t.askedAt.addDays(-7), t.askedAt), MeetingAskContext::Strategy::Overview};
    t.skillReferenceDate = t.askedAt;
    t.coverage = MeetingAskCoverage{4, 3, 900, 800, 2};
    return t;
}

Json parsed(const char *text)
{
    return Json::parse(text);
}

// Members come out in key order and without spaces, as the expected strings below show, so a whole
// record can be compared as one byte string.
QByteArray encoded(const Json &value)
{
    return *meetingjson::encode(value);
}

} // namespace

class tst_MeetingAskRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contextAndCoverage()
    {
        // A missing range is left out on writing, while reading takes null as well as absence. The
        // strategy is required, and an unknown one is refused rather than replaced by the default.
        QCOMPARE(encoded(askContextToJson({})), QByteArray(R"({"strategy":"relevance"})"));
        QCOMPARE(*askContextFromJson(parsed(R"({"strategy":"relevance","range":null})")), MeetingAskContext{});
        QVERIFY(!askContextFromJson(parsed(R"({"range":null})")));
        QVERIFY(!askContextFromJson(parsed(R"({"strategy":"summary"})")));
        // Stored times count seconds from 2001-01-01 UTC: 2026-01-01 is 1767225600 in Unix time,
        // less 978307200 gives 788918400. The range is kept as a start and a duration, not as two
        // ends.
        const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        const MeetingAskContext ranged{std::pair(start, start.addSecs(3600)), MeetingAskContext::Strategy::Overview};
        QCOMPARE(encoded(askContextToJson(ranged)), QByteArray(R"({"range":{"duration":3600,"start":788918400},"strategy":"overview"})"));
        QCOMPARE(*askContextFromJson(askContextToJson(ranged)), ranged);
        QVERIFY(!(ranged == MeetingAskContext{std::nullopt, MeetingAskContext::Strategy::Overview}));
        QVERIFY(!(ranged == MeetingAskContext{std::pair(start, start.addSecs(60)), MeetingAskContext::Strategy::Overview}));

        QCOMPARE(*askCoverageFromJson(askCoverageToJson({})), MeetingAskCoverage{});
        // The five counters are written even when they are zero. Reading refuses a record without
        // truncatedLines, and also 0.5, which is not a whole count.
        QCOMPARE(askCoverageToJson({}).size(), size_t(5));
        QVERIFY(!askCoverageFromJson(parsed(R"({"candidateMeetings":1,"includedMeetings":1,"candidateLines":1,"includedLines":1})")));
        QVERIFY(!askCoverageFromJson(parsed(R"({"candidateMeetings":1,"includedMeetings":1,"candidateLines":1,"includedLines":1,"truncatedLines":0.5})")));
    }

    void turnStoredForm()
    {
        Turn fresh;
        fresh.askedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), QTimeZone::utc());
        fresh.state = Turn::State::failed(QStringLiteral("network"));
        // The id is random, so the expected text is put together around it. Unset optional members
        // are absent here, not null, while the required ones are written even when empty. The
        // state is an object whose key names its kind.
        const QByteArray expected = QByteArray(R"({"askedAt":10,"cited":{},"id":")") + json::uuidText(fresh.id).toLatin1()
            + QByteArray(R"json(","names":{},"question":"","segments":[],"speakers":{},"state":{"failed":{"code":"network"}}})json");
        QCOMPARE(encoded(fresh.toJson()), expected);
        fresh.state = {Turn::State::Kind::Done, {}};
        QVERIFY(fresh.toJson().at("state") == parsed(R"({"done":{}})"));

        // Every field survives a write and a read, a 64-bit skill version exactly.
        const Turn full = fullTurn();
        // Goes through text as a file would, so the formatting of numbers is tested along with the
        // member names.
        const auto back = Turn::fromJson(Json::parse(encoded(full.toJson()).toStdString()));
        QVERIFY(back);
        QCOMPARE(*back, full);
        // Segments are joined as they are, with no space added, and the speaker token stays in the
        // text.
        QCOMPARE(back->answerText(), QStringLiteral("We chose {{S1}}'s plan. Done."));
    }

    void turnDecoding_data()
    {
        QTest::addColumn<QString>("key");   // the member replaced
        QTest::addColumn<QString>("value"); // its JSON, or empty to remove it
        QTest::addColumn<QString>("result"); // "fail", "fail-keys" or what state decodes to
        QTest::newRow("state without a key") << "state" << "{}" << "fail-keys";
        QTest::newRow("state of unknown keys") << "state" << R"({"finished":{}})" << "fail-keys";
        QTest::newRow("state done and failed") << "state" << R"({"done":{},"failed":{"code":"x"}})" << "fail-keys";
        // Unknown keys are passed over as long as exactly one known key is there: done with note
        // reads as done, finished alone counts as no key, and done with failed as two.
        QTest::newRow("state done and another key") << "state" << R"({"done":{},"note":1})" << "done";
        QTest::newRow("failed without code") << "state" << R"({"failed":{}})" << "fail";
        QTest::newRow("done not an object") << "state" << R"({"done":true})" << "fail";
        // A turn that lacks one of these fails as a whole; no default takes the missing member's
        // place.
        for (const char *key : {"id", "askedAt", "question", "segments", "state", "speakers", "names", "cited"})
            QTest::newRow(qPrintable(QStringLiteral("without %1").arg(QLatin1String(key)))) << key << "" << "fail";
        QTest::newRow("null cited") << "cited" << "null" << "fail";
        QTest::newRow("segment without lines") << "segments" << R"([{"text":"a"}])" << "fail";
        // A null optional member reads as absent, so the turn decodes with the incomplete state it
        // has from fullTurn. A value of the wrong type still fails it.
        QTest::newRow("skillName null") << "skillName" << "null" << "incomplete";
        QTest::newRow("skillName a number") << "skillName" << "3" << "fail";
        QTest::newRow("coverage short") << "coverage" << R"({"candidateMeetings":1})" << "fail";
    }
    void turnDecoding()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, result);
        Json stored = fullTurn().toJson();
        if (value.isEmpty())
            stored.erase(key.toStdString());
        else
            stored[key.toStdString()] = Json::parse(value.toStdString());
        const auto turn = Turn::fromJson(stored);
        if (result.startsWith(QLatin1String("fail"))) {
            QVERIFY(!turn);
            if (result == QLatin1String("fail-keys"))
                QCOMPARE(turn.error().message, QStringLiteral("Invalid number of keys found, expected one."));
            // A bad turn makes the whole chat unreadable.
            MeetingChat chat{2, QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), {}, {}, {}};
            // The chat has no turns of its own, so the bad turn put in here is what makes the
            // reading fail.
            Json file = chat.toJson();
            file["turns"] = Json::array({stored});
            QVERIFY(!MeetingChat::fromJson(file));
            return;
        }
        QVERIFY(turn);
        QCOMPARE(turn->state.kind == Turn::State::Kind::Done ? QStringLiteral("done") : QStringLiteral("incomplete"), result);
    }

    void equality()
    {
        Turn a = fullTurn();
        Turn b = a;
        // Refilling the map entry by entry gives b data of its own, so equality has to compare the
        // contents.
        b.cited.clear();
        for (auto it = a.cited.keyValueBegin(); it != a.cited.keyValueEnd(); ++it)
            b.cited.insert(it->first, it->second); // another insertion order
        QCOMPARE(a, b);
        // Unset and false are different values of stoppedByUser and must not compare equal.
        b.stoppedByUser.reset();
        a.stoppedByUser = false;
        QVERIFY(!(a == b));
        Turn nan = fullTurn();
        nan.cited.begin()->start = std::nan("");
        Turn otherNan = nan;
        // Qt containers that still share their data compare equal without a look at the values.
        // Detaching forces the comparison down to the NaN, which does not equal itself.
        otherNan.cited.detach();
        QVERIFY(!(nan == otherNan));
    }

    void removeReferences()
    {
        Turn t = fullTurn();
        const Turn before = t;
        // The set names the meetings to drop, the reverse of the session's purge, which is given
        // those that remain. The result tells whether anything was removed.
        QVERIFY(!t.removeReferences({}));
        QVERIFY(!t.removeReferences({QUuid::createUuid()}));
        QCOMPARE(t, before);
        QCOMPARE(t.sourceMeetings(), (QSet<QUuid>{kMeeting, kOther}));

        QVERIFY(t.removeReferences({kOther}));
        QCOMPARE(t.segments.at(0).lines, (std::vector<LineRef>{LineRef{kMeeting, "u1"}}));
        QCOMPARE(t.speakers.keys(), QList<QString>{QStringLiteral("S1")});
        QCOMPARE(t.cited.keys(), QList<QString>{Turn::citedKey({kMeeting, "u1"})});
        // Names and text stay, so the answer can still be read; lines, speakers and cited entries
        // that point to the dropped meeting go.
        QCOMPARE(t.names.size(), 2);
        QCOMPARE(t.segments.at(0).text, before.segments.at(0).text);

        // Cited only; a lower-case key counts; a short or foreign key never goes.
        Turn c;
        const QString lower = kOther.toString(QUuid::WithoutBraces).toLower() + QStringLiteral("/u9");
        // The front part of the last key has 36 characters, as many as a UUID, but does not parse
        // as one, so length alone does not make it a meeting's key.
        c.cited = {{lower, {}}, {QStringLiteral("short/u1"), {}}, {QStringLiteral("not-a-meeting-identifier-at-all-here/u1"), {}}};
        QCOMPARE(c.sourceMeetings(), QSet<QUuid>{kOther});
        QVERIFY(c.removeReferences({kOther}));
        QCOMPARE(c.cited.size(), 2);
        QVERIFY(!c.removeReferences({kOther}));
    }

    void chatTitlesAndFiles()
    {
        MeetingChat chat;
        chat.id = QUuid::createUuid();
        chat.createdAt = chat.updatedAt = QDateTime(QDate(2026, 2, 2), QTime(8, 0), QTimeZone::utc());
        QCOMPARE(chat.summary().title, QString());
        Turn first = fullTurn();
        Turn later;
        later.askedAt = chat.createdAt;
        later.skillName = QStringLiteral("Other");
        // The title comes from the first turn: skill name with note, then the name alone, then the
        // question. The later turn's skill name has no say.
        chat.turns = {first, later};
        QCOMPARE(chat.summary().title, QStringLiteral("Decisions: this week"));
        chat.turns[0].skillNote.reset();
        QCOMPARE(chat.summary().title, QStringLiteral("Decisions"));
        chat.turns[0].skillName.reset();
        QCOMPARE(chat.summary().title, first.question);
        // A custom title that is set wins over the question even when it is empty, so set and
        // unset must be kept apart.
        chat.customTitle = QString();
        QCOMPARE(chat.summary(), (MeetingChatSummary{chat.id, QString(), chat.updatedAt, QString(), std::nullopt}));

        const auto back = MeetingChat::fromJson(Json::parse(encoded(chat.toJson()).toStdString()));
        QVERIFY(back);
        QCOMPARE(*back, chat);
        for (const char *key : {"turns", "version"}) {
            Json broken = chat.toJson();
            broken.erase(key);
            QVERIFY2(!MeetingChat::fromJson(broken), key);
        }
        Json bare = chat.toJson();
        bare.erase("customTitle");
        QVERIFY(!MeetingChat::fromJson(bare)->customTitle);
        QVERIFY(!MeetingChat::fromJson(bare)->context);

        // "ask.json": bare array while untitled, an object of version 2 once titled.
        MeetingAskFile untitled{7, std::nullopt, {first}};
        QVERIFY(untitled.toJson().is_array());
        QCOMPARE(*MeetingAskFile::fromJson(untitled.toJson()), (MeetingAskFile{1, std::nullopt, {first}}));
        // The title calls for the object form, which is written as version 2 whatever number the
        // value held before.
        MeetingAskFile titled{1, QStringLiteral("Plan"), {first}};
        QCOMPARE(*MeetingAskFile::fromJson(titled.toJson()), (MeetingAskFile{2, QStringLiteral("Plan"), {first}}));
        QCOMPARE(*MeetingAskFile::fromJson(parsed("[]")), (MeetingAskFile{1, std::nullopt, {}}));
        QCOMPARE(*MeetingAskFile::fromJson(parsed("{}")), (MeetingAskFile{2, std::nullopt, {}}));
        QCOMPARE(*MeetingAskFile::fromJson(parsed(R"({"version":3,"turns":[]})")), (MeetingAskFile{3, std::nullopt, {}}));
        QVERIFY(!MeetingAskFile::fromJson(parsed(R"("turns")")));
    }

    void mergingRestoredTurns()
    {
        // The question texts repeat from list to list, but each turn gets its own id, and the
        // checks below go by id.
        const auto make = [](int n) {
            std::vector<Turn> turns(n);
            for (int i = 0; i < n; ++i)
                turns[i].question = QString::number(i);
            return turns;
        };
        const auto saved = make(30);
        const auto restored = make(30);
        // Restored turns go in front and the last 50 stay. Of 30 and 30 the first 10 restored ones
        // fall away, so restored 10 to 29 fill places 0 to 19 and the saved turns start at 20.
        const auto merged = mergeAskTurns(saved, restored);
        QCOMPARE(merged.size(), size_t(50));
        QCOMPARE(merged.front().id, restored.at(10).id);
        QCOMPARE(merged.at(19).id, restored.back().id);
        QCOMPARE(merged.at(20).id, saved.front().id);

        const auto many = make(55);
        // The restored range holds turns 3 to 8, which are also among the 55 saved ones. The five
        // oldest fall away, so turn 5 leads.
        const auto again = mergeAskTurns(many, {many.begin() + 3, many.begin() + 9});
        QCOMPARE(again.size(), size_t(50));
        QCOMPARE(again.front().id, many.at(5).id);
    }
};

// Provides a main function with a QCoreApplication and no GUI. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_MeetingAskRecords)
#include "tst_MeetingAskRecords.moc"
