/*
 * Checks how a gathered question becomes the bytes sent to the service, and when no request is
 * made at all. One input holds untidy text, hints, times and speakers; the first test compares the
 * whole body built from it, and the mapping that leads from the short references in the body back
 * to meetings, lines and speakers. The refusal table changes that input in one way per row, and
 * the last test goes past the size limits. Together they show which excess is cut down and which
 * refuses the request.
 */
#include "meetings/questions/MeetingAskRequestBuilder.h"

#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qh;
using Line = MeetingAskRequestBody::Line;
using Meeting = MeetingAskRequestBody::Meeting;
using BuildError = MeetingAskRequest::BuildError;

namespace {

const QUuid kFirst = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid kSecond = QUuid::fromString(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));

MeetingAskRequest::Input input()
{
    MeetingAskRequest::Input in;
    in.operationID = QUuid::fromString(QStringLiteral("{ABCDEF01-2345-6789-ABCD-EF0123456789}"));
    in.safetyIdentifier = QStringLiteral("safe-1");
    in.scope = MeetingAskRequest::Scope::Library;
    in.today = QDateTime(QDate(2026, 3, 5), QTime(23, 30), QTimeZone::utc());
    in.timeZone = QTimeZone::utc();
    // The tab becomes a space, U+200B is dropped and the ends are trimmed, which gives "What did
    // they decide?" in the body.
    in.question = QStringLiteral("  What did\tthey decide?\u200B ");
    // Three of the seven hints remain: the second "en" is a repeat, and "english", "en_US" and the
    // one with a line break are not taken as language tags.
    in.languageHints = {QStringLiteral("en"), QStringLiteral("pt-BR"), QStringLiteral("en"), QStringLiteral("english"),
                        QStringLiteral("en_US"), QStringLiteral("fr\n"), QStringLiteral("zh-Hant-TW")};
    // The first meeting's lines are out of time order, and m1 has to come out as u1. Its start of
    // -3 is raised to 0, 12.3456 is rounded to 12.35, and 100000 in the second meeting is lowered
    // to 86400, the seconds of a day.
    in.meetings = {
        Meeting{kFirst, QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()), QStringLiteral("Budget / review"),
                {Line{"m2", "S7", false, 12.3456, "Second line"}, Line{"m1", "S0", true, -3, "First line"}}},
        Meeting{kSecond, QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()), std::nullopt,
                {Line{"s1", "S7", false, 100000, "Other meeting"}}},
    };
    // The line break is sent as a plain "\n", and the spaces around the second line go.
    in.history = {MeetingAskRequest::Turn{QStringLiteral("Before?"), std::nullopt, QStringLiteral("Line one\r\n  line two ")}};
    return in;
}

QJsonObject decoded(const MeetingAskRequest &request)
{
    return QJsonDocument::fromJson(request.data).object();
}

} // namespace

class tst_MeetingAskRequestBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void libraryQuestionGolden()
    {
        auto request = MeetingAskRequest::build(input());
        QVERIFY(request);
        // Members stand in key order, and the meeting without a title has no title member.
        // Utterance numbers run on from one meeting to the next, so the second meeting starts with
        // u3 and a reference is unique within the request.
        const QByteArray expected =
            R"({"history":[{"answer":"Line one\nline two","question":"Before?"}],"languageHints":["en","pt-BR","zh-Hant-TW"],)"
            R"("operationID":"abcdef01-2345-6789-abcd-ef0123456789","question":"What did they decide?","requestVersion":"a1",)"
            R"("safetyIdentifier":"safe-1","scope":"library","sources":[{"localDate":"2026-03-01","ref":"m1","title":"Budget / review",)"
            R"("utterances":[{"id":"u1","speaker":"S0","start":0,"text":"First line"},{"id":"u2","speaker":"S1","start":12.35,"text":"Second line"}]},)"
            R"({"localDate":"2026-03-02","ref":"m2","utterances":[{"id":"u3","speaker":"S2","start":86400,"text":"Other meeting"}]}],)"
            R"("speakers":[{"id":"S0","isUser":true},{"id":"S1","isUser":false},{"id":"S2","isUser":false}],"today":"2026-03-05"})";
        QCOMPARE(request->data, expected);
        // The same speaker id in two meetings is two speakers; the user has no reference.
        QCOMPARE(request->mapping.speakers.value(QStringLiteral("S1")), (MeetingAskRequestBody::SpeakerRef{kFirst, QStringLiteral("S7")}));
        QCOMPARE(request->mapping.speakers.value(QStringLiteral("S2")), (MeetingAskRequestBody::SpeakerRef{kSecond, QStringLiteral("S7")}));
        QVERIFY(!request->mapping.speakers.contains(QStringLiteral("S0")));
        // The m1 here is the meeting's own line id. It has nothing to do with the m1 and m2 of the
        // body, which are references to meetings.
        QCOMPARE(request->mapping.lines.value(QStringLiteral("u1")), (MeetingAskRequestBody::LineRef{kFirst, QStringLiteral("m1")}));
        QCOMPARE(request->mapping.sources.value(QStringLiteral("m2")), kSecond);
    }

    void refusals_data()
    {
        // The number is cast to BuildError in the test, so these rows depend on the numeric values
        // of that enum.
        QTest::addColumn<int>("which"); // 0 empty, 1 too large, -1 built
        QTest::addColumn<int>("variant");
        QTest::newRow("empty question") << 0 << 0;
        QTest::newRow("invisible question") << 0 << 1;
        QTest::newRow("empty question with instructions") << -1 << 2;
        // Next to instructions an overlong question is refused. Without them the same 1,500
        // characters are cut to 1,000, as limits() shows.
        QTest::newRow("long question with instructions") << 1 << 3;
        // Instructions are not cleaned up as a question is: blank ones, or ones with U+200B,
        // refuse the request although the question is good. The U+200D that joins an emoji, tabs
        // and line breaks are let through.
        QTest::newRow("instructions of spaces") << 1 << 4;
        QTest::newRow("instructions with U+200B") << 1 << 5;
        QTest::newRow("instructions with a joiner and tabs") << -1 << 6;
        QTest::newRow("8,001st line") << 1 << 7;
        QTest::newRow("meeting scope with two meetings") << 1 << 8;
        QTest::newRow("no meetings") << 0 << 9;
        // Lines that are blank once cleaned do not count, so meetings made up of them are refused
        // just as no meetings are.
        QTest::newRow("only empty lines") << 0 << 10;
    }
    void refusals()
    {
        QFETCH(int, which);
        QFETCH(int, variant);
        auto in = input();
        switch (variant) {
        case 0: in.question.clear(); break;
        case 1: in.question = QStringLiteral("\t\n\u200B"); break;
        case 2: in.question.clear(); in.skillInstructions = QStringLiteral("Summarise."); break;
        case 3: in.question = QString(1500, QLatin1Char('q')); in.skillInstructions = QStringLiteral("Summarise."); break;
        case 4: in.skillInstructions = QStringLiteral("   "); break;
        case 5: in.skillInstructions = QStringLiteral("a\u200Bb"); break;
        case 6: in.skillInstructions = QStringLiteral("Use \U0001F468\u200D\U0001F469\tand\nmore"); break;
        case 7:
            in.meetings.resize(1);
            in.meetings[0].lines.assign(8001, Line{"x", "S1", false, 1, "a"});
            break;
        case 8: in.scope = MeetingAskRequest::Scope::Meeting; break;
        case 9: in.meetings.clear(); break;
        case 10:
            for (auto &m : in.meetings)
                for (auto &l : m.lines)
                    l.text = QStringLiteral(" \u200B");
            break;
        }
        auto request = MeetingAskRequest::build(in);
        if (which < 0) {
            QVERIFY(request);
            return;
        }
        QVERIFY(!request);
        QVERIFY(MeetingAskRequest::is(request.error(), BuildError(which)));
    }

    void limits()
    {
        auto in = input();
        in.question = QString(1500, QLatin1Char('q'));
        in.meetings.clear();
        for (int m = 0; m < 25; ++m)
            in.meetings.push_back(Meeting{QUuid::createUuid(), in.today, std::nullopt, {Line{"a", "S1", false, 1, "x"}}});
        // 32 speakers in one meeting: S1 … S30, then S31 for the rest, which maps to the 31st.
        for (int s = 0; s < 32; ++s)
            in.meetings[0].lines.push_back(Line{QStringLiteral("l%1").arg(s), QStringLiteral("P%1").arg(s), false, 2.0 + s, "y"});
        in.meetings[1].lines[0].text = QString(5000, QLatin1Char('z'));
        // These six follow the turn already in input(). The window of four holds q2 to q5, and q5,
        // which has no answer, is left out without an older turn taking its place.
        for (int t = 0; t < 6; ++t)
            in.history.push_back({QStringLiteral("q%1").arg(t), std::nullopt, t == 5 ? QString() : QStringLiteral("a%1").arg(t)});
        auto request = MeetingAskRequest::build(in);
        QVERIFY(request);
        const QJsonObject body = decoded(*request);
        QCOMPARE(body.value("question").toString().size(), 1000);
        QCOMPARE(body.value("sources").toArray().size(), 20);
        // Meeting 1 holds the line of 5,000 characters; a long line is shortened to 4,000 and does
        // not refuse the request.
        QCOMPARE(body.value("sources").toArray().at(1).toObject().value("utterances").toArray().at(0).toObject().value("text").toString().size(), 4000);
        const QJsonArray speakers = body.value("speakers").toArray();
        QCOMPARE(speakers.size(), 31);
        // The list runs in numeric order. Sorted as text, S10 would stand right after S1.
        QCOMPARE(speakers.at(9).toObject().value("id").toString(), QStringLiteral("S10"));
        // By start time S1 is the speaker of the line at 1, P0 becomes S2 and so on up to P28 as
        // S30. P29 is the first to get S31; later speakers share the label, but the mapping stays
        // with P29.
        QCOMPARE(request->mapping.speakers.value(QStringLiteral("S31")).speaker, QStringLiteral("P29"));
        // Six turns: the last four are looked at, the empty answer is left out.
        const QJsonArray history = body.value("history").toArray();
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.at(0).toObject().value("question").toString(), QStringLiteral("q2"));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingAskRequestBuilder)
#include "tst_MeetingAskRequestBuilder.moc"
