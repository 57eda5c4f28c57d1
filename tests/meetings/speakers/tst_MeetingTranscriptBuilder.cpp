/*
 * Checks how attributed utterances become a transcript with ids, numbered speakers, languages and
 * confidences. selfVoice() first picks the microphone voice that is the user, and build() takes
 * that choice along with the utterances. build() returns the transcript and a map from each voice,
 * as track and label, to its speaker id. The expected values fix the order of lines and speakers
 * as well as the rounding, so a change in either shows up here.
 */
#include "meetings/speakers/MeetingTranscriptBuilder.h"

#include <QTest>

#include <bit>

using namespace qh;
using namespace qh::MeetingTranscriptBuilder;

namespace {

// Makes an utterance of a single word. Words carry their own leading space, so they can be joined
// as they are and the ends trimmed afterwards.
AttributedUtterance utterance(MeetingTrack track, const char *label, double start, double end, const char *text = " hello",
                              std::optional<float> probability = {}, std::optional<QString> language = {})
{
    AttributedUtterance u{track, QString::fromLatin1(label), {}, false};
    u.words.push_back(MeetingTimedWord{track, start, end, QString::fromUtf8(text), probability, language, QStringLiteral("k")});
    return u;
}

constexpr auto Mic = MeetingTrack::Microphone;
constexpr auto Sys = MeetingTrack::System;

} // namespace

class tst_MeetingTranscriptBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selfVoice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("talkA");
        QTest::addColumn<double>("talkB"); // 0: no voice B
        QTest::addColumn<QString>("profileMatch");
        QTest::addColumn<QString>("self"); // "" none
        QTest::addColumn<bool>("uncertain");
        QTest::newRow("remote, one voice") << int(MeetingMode::Remote) << 1.0 << 0.0 << "" << "A" << false;
        // 8 of 10 s picks A but leaves the choice uncertain; 9 of 10 s in the next row is enough
        // to be sure.
        QTest::newRow("remote, 80 %") << int(MeetingMode::Remote) << 8.0 << 2.0 << "" << "A" << true;
        QTest::newRow("remote, 90 %") << int(MeetingMode::RemoteWithEcho) << 9.0 << 1.0 << "" << "A" << false;
        // Equal talk still gives a choice, marked uncertain. A is first both in the list and by
        // label.
        QTest::newRow("remote, equal") << int(MeetingMode::Remote) << 2.0 << 2.0 << "" << "A" << true;
        // With several people at one microphone, talking most proves nothing: 90 % without a
        // profile match gives no self voice.
        QTest::newRow("in room, no match") << int(MeetingMode::InRoom) << 9.0 << 1.0 << "" << "" << false;
        // Z speaks on the system track, so a match with it cannot name the user.
        QTest::newRow("in room, system match") << int(MeetingMode::InRoom) << 9.0 << 1.0 << "Z" << "" << false;
        // The match outweighs talk time: B has only 1 of 10 s and is still chosen, without doubt.
        QTest::newRow("hybrid, match") << int(MeetingMode::Hybrid) << 9.0 << 1.0 << "B" << "B" << false;
    }
    void selfVoice()
    {
        QFETCH(int, mode);
        QFETCH(double, talkA);
        QFETCH(double, talkB);
        QFETCH(QString, profileMatch);
        QFETCH(QString, self);
        QFETCH(bool, uncertain);
        // Z talks for 30 s, longer than any microphone voice, so counting both tracks together
        // would spoil the shares.
        std::vector<AttributedUtterance> utterances{utterance(Mic, "A", 0, talkA), utterance(Sys, "Z", 0, 30)};
        if (talkB > 0)
            utterances.push_back(utterance(Mic, "B", 20, 20 + talkB));
        // The qualified name is needed, since the test method of the same name would otherwise
        // hide the function.
        const auto chosen = MeetingTranscriptBuilder::selfVoice(utterances, MeetingMode(mode),
                                                                profileMatch.isEmpty() ? std::nullopt : std::optional<QString>(profileMatch));
        QCOMPARE(chosen.label.value_or(QString()), self);
        QCOMPARE(chosen.uncertain, uncertain);
    }

    void buildsIdsSpeakersAndLanguages()
    {
        // Three utterances start at 4.0 s and the input puts the system one first, so the result
        // shows how build() orders equal starts.
        std::vector<AttributedUtterance> utterances{
            utterance(Sys, "x", 4.0, 5.0, " Hi", 0.5f, QStringLiteral("en")),
            utterance(Mic, "me", 4.0, 6.0, " Yes", std::nullopt, QStringLiteral("de")),
            utterance(Mic, "me", 4.0, 4.5, " again"),
            utterance(Sys, "y", 7.0, 8.0, "  "),           // only spaces: dropped, number kept
            utterance(Sys, "z", 12.3456, 13.0, " Bye"),
        };
        utterances[0].words.push_back(MeetingTimedWord{Sys, 5.0, 5.5, QStringLiteral(" there"), 1.0f, QStringLiteral("fr"), QStringLiteral("k")});
        const auto [t, voices] = build(utterances, MeetingMode::Remote, true, SelfVoice{QStringLiteral("me"), false});
        QCOMPARE(t.version, 1);
        QVERIFY(!t.highestSpeakerOrdinal);
        QStringList ids, speakers;
        for (const auto &u : t.utterances) {
            ids << u.id;
            speakers << u.speaker;
        }
        // An id is the track's letter and the start in rounded milliseconds: 12.3456 s gives
        // s12346. At equal starts the microphone comes first, and a repeated id gets a suffix, as
        // in m4000-1.
        QCOMPARE(ids, (QStringList{"m4000", "m4000-1", "s4000", "s12346"}));
        // The self voice takes S0 and the others count up from S1. The blank line of y uses up S2,
        // so z is S3.
        QCOMPARE(speakers, (QStringList{"S0", "S0", "S1", "S3"}));
        QCOMPARE(t.utterances[2].text, QStringLiteral("Hi there"));
        // The mean of the two words: (0.5 + 1.0) / 2.
        QCOMPARE(t.utterances[2].confidence, 0.75f);
        QCOMPARE(t.utterances[2].language, QStringLiteral("en")); // tie: the first code in text order
        QVERIFY(!t.utterances[1].confidence);
        QStringList speakerIds;
        for (const auto &s : t.speakers)
            speakerIds << s.id;
        QCOMPARE(speakerIds, (QStringList{"S0", "S1", "S3"}));
        QCOMPARE(t.speakers[0].selfConfidence, MeetingTranscript::Speaker::SelfConfidence::High);
        // Two lines of 2.0 s and 0.5 s, added although they overlap in time.
        QCOMPARE(t.speakers[0].talkSeconds, 2.5);
        QCOMPARE(t.speakers[0].utteranceCount, 2);
        QCOMPARE(t.speakers[1].selfConfidence, MeetingTranscript::Speaker::SelfConfidence::None);
        // The line of 2.0 s puts de before en with 1.5 s. The language fr is absent, because a
        // line counts only for the one language chosen for it.
        QCOMPARE(t.languages, (QStringList{"de", "en"}));
        // The map still knows y, although no line or speaker entry is left for it.
        QCOMPARE(voices.value(VoiceKey{Sys, QStringLiteral("y")}), QStringLiteral("S2"));
    }

    // The languages are ordered by their talk time, the longest first, and equal times by code.
    void languagesOfEqualTimeGoByCode()
    {
        // Talk is 3 s for de and 2 s each for fr and en. As fr is heard first, order of appearance
        // would put it before en.
        std::vector<AttributedUtterance> utterances{
            utterance(Sys, "x", 0.0, 2.0, " Bonjour", std::nullopt, QStringLiteral("fr")),
            utterance(Sys, "y", 3.0, 5.0, " Hello", std::nullopt, QStringLiteral("en")),
            utterance(Sys, "x", 6.0, 9.0, " Hallo", std::nullopt, QStringLiteral("de")),
        };
        const auto [t, voices] = build(utterances, MeetingMode::Remote, true, SelfVoice{});
        QCOMPARE(t.languages, (QStringList{"de", "en", "fr"}));
    }

    // The stored confidence is the mean taken in 32-bit arithmetic, sum and quotient alike: ten
    // words of 0.1 sum to a little over 1 in that precision.
    void confidenceIsTheSinglePrecisionMean()
    {
        AttributedUtterance u = utterance(Mic, "me", 0, 0.1, " a", 0.1f);
        for (int i = 1; i < 10; ++i)
            u.words.push_back(MeetingTimedWord{Mic, 0.1 * i, 0.1 * (i + 1), QStringLiteral(" a"), 0.1f, std::nullopt, QStringLiteral("k")});
        float sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += 0.1f;
        const auto [t, voices] = build({u}, MeetingMode::Remote, true, {});
        // Both checks return on failure, so the lines after them never index an empty list or read
        // an empty optional.
        QCOMPARE(t.utterances.size(), size_t(1));
        QVERIFY(t.utterances[0].confidence);
        // The bits are compared because QCOMPARE on floats allows a small difference, which would
        // hide a mean taken in double precision.
        QCOMPARE(std::bit_cast<quint32>(*t.utterances[0].confidence), std::bit_cast<quint32>(sum / 10.0f));
    }

    void ordinalsSortNumerically()
    {
        std::vector<AttributedUtterance> utterances;
        // Ten voices and no self voice give S1 to S10. Sorted as text, S10 would come right after
        // S1 and not last.
        for (int i = 0; i < 10; ++i)
            utterances.push_back(utterance(Sys, QByteArray::number(i).constData(), i, i + 0.5));
        const auto [t, voices] = build(utterances, MeetingMode::InRoom, true, {});
        QCOMPARE(t.speakers[8].id, QStringLiteral("S9"));
        QCOMPARE(t.speakers[9].id, QStringLiteral("S10"));
        // Empty input is valid and gives a transcript without speakers.
        QVERIFY(build({}, MeetingMode::Remote, false, {}).first.speakers.empty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTranscriptBuilder)
#include "tst_MeetingTranscriptBuilder.moc"
