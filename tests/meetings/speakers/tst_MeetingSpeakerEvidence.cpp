/*
 * Checks the path from timed readings of who is speaking to a contact linked to a transcript
 * speaker. Readings go into a capture that builds spans, spans are stored as JSON, and contacts()
 * lays them over the transcript lines so that covered seconds count as votes.
 * applyAutomaticContacts() then writes the results into the user's edits without displacing what
 * the user decided. The helpers build a transcript that meets the preconditions of contacts(), so
 * a test need only change the part it is about.
 */
#include "meetings/speakers/MeetingSpeakerEvidence.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

constexpr quint64 kSecond = 1'000'000'000ULL;
const QUuid A = QUuid::fromString(QLatin1String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid B = QUuid::fromString(QLatin1String("0A0B0C0D-0000-4000-8000-000000000001"));
// Must not be zero, because contacts() gives no links for a zero origin. Span times are absolute,
// while line times count from this origin.
constexpr quint64 kOrigin = 100 * kSecond;

// Moves a line's time onto the clock of the spans: at(4.5) is 104.5 s, or 104500000000 ns. A
// fraction below one nanosecond is cut off.
quint64 at(double seconds)
{
    return kOrigin + quint64(seconds * 1e9);
}

MeetingTranscript::Utterance line(const char *speaker, double start, double end, bool overlaps = false,
                                  MeetingTrack track = MeetingTrack::System)
{
    // The counter is shared by all calls, so line ids stay unique across rows.
    static int n = 0;
    return MeetingTranscript::Utterance{QStringLiteral("s%1").arg(++n), QString::fromLatin1(speaker), track, start, end,
                                        QStringLiteral("x"), std::nullopt, std::nullopt, overlaps};
}

MeetingTranscript transcript(std::vector<MeetingTranscript::Utterance> lines)
{
    MeetingTranscript t;
    // Without this flag contacts() returns nothing, whatever the votes are.
    t.speakersSeparated = true;
    t.utterances = std::move(lines);
    return t;
}

} // namespace

class tst_MeetingSpeakerEvidence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingObservations_data()
    {
        QTest::addColumn<QString>("readings"); // "A@0.0 -@1.4 B@2.1": contact and seconds
        QTest::addColumn<QString>("spans");    // "A:0-1.4"
        QTest::newRow("one contact") << "A@0 A@0.7 A@1.4" << "A:0-1.4";
        QTest::newRow("gap of 2.5 s") << "A@0 A@2.5" << "";
        // The limit is inclusive: readings 2 s apart still join. In the row above, 2.5 s leaves
        // two lone readings, and a lone reading makes no span.
        QTest::newRow("exactly 2 s") << "A@0 A@2" << "A:0-2";
        QTest::newRow("over 2 s by 1 ns") << "A@0 A@2.000000001" << "";
        // An empty reading ends the span at A's last reading, 0.7, and not at 1.4. The A at 2.1
        // then opens a new span, although it is only 1.4 s after the one at 0.7.
        QTest::newRow("nobody cuts") << "A@0 A@0.7 -@1.4 A@2.1 A@2.8" << "A:0-0.7 A:2.1-2.8";
        // B at 1.4 cuts A's span just as an empty reading does. B and the last A have one reading
        // each, so neither leaves a span.
        QTest::newRow("single readings") << "A@0 A@0.7 B@1.4 A@2.1" << "A:0-0.7";
        // Two readings at one instant would give a span of zero length, which is not kept.
        QTest::newRow("same time") << "A@1 A@1" << "";
    }
    void recordingObservations()
    {
        QFETCH(QString, readings);
        QFETCH(QString, spans);
        MeetingSpeakerCapture capture;
        for (const QString &reading : readings.split(QLatin1Char(' '))) {
            const QString who = reading.section(QLatin1Char('@'), 0, 0);
            // Seconds and fraction are split at the point, and the fraction is padded to nine
            // digits: "0.7" gives 0 and "700000000". A time without a point has an empty fraction,
            // which pads to zero. More than nine digits would give a wrong value, since padding
            // does not shorten.
            const QString when = reading.section(QLatin1Char('@'), 1, 1);
            // Nanoseconds from the text, so that 2.000000001 s stays exact.
            const quint64 nanos = quint64(when.section(QLatin1Char('.'), 0, 0).toLongLong()) * kSecond
                + quint64(when.section(QLatin1Char('.'), 1, 1).leftJustified(9, QLatin1Char('0')).toLongLong());
            capture.record(who == QLatin1String("-") ? std::nullopt : std::optional<QUuid>(who == QLatin1String("A") ? A : B), nanos);
        }
        // The spans are read straight after the last reading with no closing call, so record() has
        // to keep them current as it goes.
        QStringList got;
        for (const auto &s : capture.evidence.spans)
            got << QStringLiteral("%1:%2-%3").arg(s.contact == A ? QStringLiteral("A") : QStringLiteral("B"))
                       .arg(double(s.start) / 1e9).arg(double(s.end) / 1e9);
        QCOMPARE(got.join(QLatin1Char(' ')), spans);
    }

    void fileForm()
    {
        // The end is the largest quint64. Neither a signed 64-bit integer nor a double can hold
        // both values exactly, so the JSON has to carry them as unsigned integers.
        MeetingSpeakerEvidence evidence{1, {{A, 18446744073709551000ULL, 18446744073709551615ULL}}};
        QCOMPARE(*meetingjson::encode(evidence.toJson()),
                 QByteArray(R"({"spans":[{"contact":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","end":18446744073709551615,)"
                            R"("start":18446744073709551000}],"version":1})"));
        // A higher version still reads without error, but contacts() draws no links from it;
        // votePreconditions() checks that half.
        QVERIFY(MeetingSpeakerEvidence::fromJson(Json::parse(R"({"version":2,"spans":[]})")).ok());
        QVERIFY(!MeetingSpeakerEvidence::fromJson(Json::parse(R"({"version":1})")).ok());
        QVERIFY(!MeetingSpeakerEvidence::fromJson(Json::parse(R"({"version":1,"spans":[{"contact":"x","start":1,"end":2}]})")).ok());
        // Times are unsigned, so a negative start has to be refused and not wrapped to a huge
        // value.
        QVERIFY(!MeetingSpeakerEvidence::fromJson(Json::parse(QStringLiteral(R"({"version":1,"spans":[{"contact":"%1","start":-1,"end":2}]})")
                                                                  .arg(json::uuidText(A)).toStdString())).ok());
        // Every key of a span is required: one without its end, start or contact is unreadable.
        for (const char *span : {R"({"contact":"%1","start":1})", R"({"contact":"%1","end":2})", R"({"start":1,"end":2})"})
            QVERIFY2(!MeetingSpeakerEvidence::fromJson(Json::parse(QStringLiteral(R"({"version":1,"spans":[%1]})")
                                                                       .arg(QString::fromLatin1(span).replace(QLatin1String("%1"), json::uuidText(A)))
                                                                       .toStdString()))
                          .ok(),
                     span);
    }

    void votes_data()
    {
        // The vectors in the rows must deduce to exactly these types, because Qt Test matches
        // column data by type.
        QTest::addColumn<std::vector<MeetingTranscript::Utterance>>("lines");
        QTest::addColumn<std::vector<MeetingSpeakerEvidence::Span>>("spans");
        QTest::addColumn<QString>("linked"); // "S1=A", or ""
        using Span = MeetingSpeakerEvidence::Span;
        QTest::newRow("clear") << std::vector{line("S1", 0, 5), line("S1", 6, 10)} << std::vector{Span{A, at(0), at(10)}} << "S1=A";
        // Four lines of 0.6 s and one of 0.5 s make 2.9 s. All of it is A's and there are five
        // lines, so only the short total stops the link.
        QTest::newRow("too few seconds") << std::vector{line("S1", 0, 0.6), line("S1", 1, 1.6), line("S1", 2, 2.6), line("S1", 3, 3.6), line("S1", 4, 4.5)}
                                         << std::vector{Span{A, at(0), at(10)}} << "";
        // Ten covered seconds are not enough from a single line; the row "clear" links with 9 s
        // from two.
        QTest::newRow("one line") << std::vector{line("S1", 0, 10)} << std::vector{Span{A, at(0), at(10)}} << "";
        QTest::newRow("55 % of talk") << std::vector{line("S1", 0, 10), line("S1", 10, 20)} << std::vector{Span{A, at(0), at(11)}} << "";
        // The share is covered time over the speaker's talk: 12 of 20 s is 60 % and just enough,
        // while 11 of 20 s above is not.
        QTest::newRow("60 % of talk") << std::vector{line("S1", 0, 10), line("S1", 10, 20)} << std::vector{Span{A, at(0), at(12)}} << "S1=A";
        // A has 80 % of the talk, well over the share needed, but B's 2 s are too strong a rival.
        // At 9 s against 1 s, in the next row, A wins.
        QTest::newRow("8 against 2") << std::vector{line("S1", 0, 5), line("S1", 5, 10)}
                                     << std::vector{Span{A, at(0), at(4)}, Span{B, at(4), at(6)}, Span{A, at(6), at(10)}} << "";
        QTest::newRow("9 against 1") << std::vector{line("S1", 0, 5), line("S1", 5, 10)}
                                     << std::vector{Span{A, at(0), at(4.5)}, Span{B, at(4.5), at(5.5)}, Span{A, at(5.5), at(10)}} << "S1=A";
        // Seen from S1, A covers all 9 s. Seen from A, 3 of its 12 voted seconds belong to S2, so
        // only 75 % point to S1, and neither voice is linked.
        QTest::newRow("contact split over voices") << std::vector{line("S1", 0, 4.5), line("S1", 4.5, 9), line("S2", 10, 11.5), line("S2", 11.5, 13)}
                                                   << std::vector{Span{A, at(0), at(13)}} << "";
        QTest::newRow("overlapping spans") << std::vector{line("S1", 0, 5), line("S1", 6, 10)}
                                           << std::vector{Span{A, at(0), at(5)}, Span{B, at(5) - 1, at(10)}} << "";
        // One span ending at 5 s where the next starts is no overlap, and the votes of both add
        // up: 5 + 4 = 9 s for A.
        QTest::newRow("touching spans") << std::vector{line("S1", 0, 5), line("S1", 6, 10)}
                                        << std::vector{Span{A, at(0), at(5)}, Span{A, at(5), at(10)}} << "S1=A";
        // S0 gets no link even on the system track, nor does a speaker heard on the microphone,
        // though A's span covers all the lines.
        QTest::newRow("self and microphone") << std::vector{line("S0", 0, 5), line("S0", 6, 10), line("S2", 0, 5, false, MeetingTrack::Microphone), line("S2", 6, 10, false, MeetingTrack::Microphone)}
                                             << std::vector{Span{A, at(0), at(10)}} << "";
        // Times and span equal those of "clear"; the overlap flag alone takes the votes away.
        QTest::newRow("overlapping lines give no votes") << std::vector{line("S1", 0, 5, true), line("S1", 6, 10, true)}
                                                         << std::vector{Span{A, at(0), at(10)}} << "";
    }
    void votes()
    {
        QFETCH(std::vector<MeetingTranscript::Utterance>, lines);
        QFETCH(std::vector<MeetingSpeakerEvidence::Span>, spans);
        QFETCH(QString, linked);
        const MeetingSpeakerEvidence evidence{1, spans};
        const auto result = evidence.contacts(transcript(lines), kOrigin, {A, B});
        QStringList got;
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            got << it.key() + QLatin1Char('=') + (it.value() == A ? QStringLiteral("A") : QStringLiteral("B"));
        QCOMPARE(got.join(QLatin1Char(',')), linked);
    }

    void votePreconditions()
    {
        const MeetingTranscript t = transcript({line("S1", 0, 5), line("S1", 6, 10)});
        const MeetingSpeakerEvidence evidence{1, {{A, at(0), at(10)}}};
        // The unchanged input gives one link, so each empty result below comes from the one thing
        // changed there.
        QCOMPARE(evidence.contacts(t, kOrigin, {A}).size(), 1);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // argument.
        QVERIFY((MeetingSpeakerEvidence{2, evidence.spans}.contacts(t, kOrigin, {A}).isEmpty()));
        QVERIFY(evidence.contacts(t, 0, {A}).isEmpty());
        QVERIFY(evidence.contacts(t, kOrigin, {}).isEmpty());
        MeetingTranscript room = t;
        room.mode = MeetingMode::InRoom;
        QVERIFY(evidence.contacts(room, kOrigin, {A}).isEmpty());
        MeetingTranscript merged = t;
        merged.speakersSeparated = false;
        QVERIFY(evidence.contacts(merged, kOrigin, {A}).isEmpty());
    }

    void automaticLinksRespectTheUser()
    {
        // Each entry blocks one proposal below: S1 has a name, S2 is the target of a merge, S3 is
        // the user and S5 is suppressed. S6 holds B, which blocks B for S7.
        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Named"));
        edits.merges.insert(QStringLiteral("S4"), QStringLiteral("S2"));
        edits.selfSpeaker = QStringLiteral("S3");
        edits.suppressedAutomaticSpeakers.insert(QStringLiteral("S5"));
        edits.speakerContacts.insert(QStringLiteral("S6"), B);
        MeetingEdits changed = edits;
        const QUuid C = QUuid::createUuid();
        applyAutomaticContacts(changed, {{QStringLiteral("S1"), A}, {QStringLiteral("S2"), A}, {QStringLiteral("S3"), A},
                                         {QStringLiteral("S5"), A}, {QStringLiteral("S7"), B}});
        QVERIFY(changed == edits);
        // S7 itself was free: with a contact not yet in use it is linked. The link goes into both
        // maps, so it can be told apart from one the user made.
        applyAutomaticContacts(changed, {{QStringLiteral("S7"), C}});
        QCOMPARE(changed.speakerContacts.value(QStringLiteral("S7")), C);
        QCOMPARE(changed.automaticSpeakerContacts.value(QStringLiteral("S7")), C);
        QCOMPARE(changed.version, 2);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSpeakerEvidence)
#include "tst_MeetingSpeakerEvidence.moc"
