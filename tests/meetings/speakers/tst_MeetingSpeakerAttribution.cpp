#include "meetings/speakers/MeetingSpeakerAttribution.h"

#include <QTest>

using namespace qh;

namespace {

MeetingTimedWord word(double start, double end, const char *text = " w", const char *segment = "a",
                      MeetingTrack track = MeetingTrack::System)
{
    return MeetingTimedWord{track, start, end, QString::fromUtf8(text), std::nullopt, std::nullopt, QString::fromLatin1(segment)};
}

MeetingSpeakerTurn turn(const char *label, double start, double end, MeetingTrack track = MeetingTrack::System)
{
    return MeetingSpeakerTurn{track, QString::fromLatin1(label), start, end};
}

// The label of every word, in time order.
QStringList labels(const std::vector<AttributedUtterance> &utterances)
{
    QStringList out;
    for (const auto &u : utterances)
        for (size_t i = 0; i < u.words.size(); ++i)
            out << u.label;
    return out;
}

} // namespace

class tst_MeetingSpeakerAttribution : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noTurnsGivesUnknownUtterancesSplitByGapAndLength()
    {
        std::vector<MeetingTimedWord> words{word(0, 0.5), word(0.6, 1), word(2.6, 3)};
        for (int i = 0; i < 70; ++i)
            words.push_back(word(10 + i, 10.5 + i, " w", "b"));
        const auto result = MeetingSpeakerAttribution::attribute(words, {});
        QCOMPARE(result.size(), size_t(4)); // the 1.6 s gap, then 70 s of words cut at 60 s
        for (const auto &u : result) {
            QCOMPARE(u.label, QStringLiteral("unknown"));
            QVERIFY(u.end() - u.start() <= 60.0);
        }
        QVERIFY(MeetingSpeakerAttribution::attribute({}, {turn("A", 0, 1)}).empty());
    }

    void wordToTurn_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("label");
        // Turns: A 0–1, B 1–2, C 5–6.
        QTest::newRow("most overlap") << 0.8 << 1.5 << "B";
        QTest::newRow("touching is no overlap; nearest") << 0.6 << 1.0 << "A";
        QTest::newRow("midpoint 1.0 s away") << 2.9 << 3.1 << "B";
        QTest::newRow("midpoint 1.01 s away") << 2.91 << 3.11 << "unknown";
    }
    void wordToTurn()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, label);
        // Its own segment, and alone on the track, so nothing else can label it.
        const auto result = MeetingSpeakerAttribution::attribute({word(start, end)}, {turn("A", 0, 1), turn("B", 1, 2), turn("C", 5, 6)});
        QCOMPARE(result.size(), size_t(1));
        QCOMPARE(result[0].label, label);
    }

    void segmentMajorityAndFilling()
    {
        // Word 3 reaches no turn; its segment's majority gives it A. Word 4 (own segment, far
        // away) takes the label before it.
        const std::vector<MeetingTimedWord> words{word(0, 0.4, " a", "s1"), word(0.5, 0.9, " b", "s1"),
                                                  word(4, 4.4, " c", "s1"), word(5.5, 5.9, " d", "s2")};
        const auto result = MeetingSpeakerAttribution::attribute(words, {turn("A", 0, 1)});
        QCOMPARE(labels(result), (QStringList{"A", "A", "A", "A"}));
    }

    void islands_data()
    {
        QTest::addColumn<QStringList>("turnLabels"); // one turn per word, words 1 s apart
        QTest::addColumn<double>("islandLength");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("short island") << QStringList{"A", "A", "B", "A"} << 0.3 << QStringList{"A", "A", "A", "A"};
        QTest::newRow("island of 0.5 s") << QStringList{"A", "A", "B", "A"} << 0.5 << QStringList{"A", "A", "B", "A"};
        QTest::newRow("three words") << QStringList{"A", "B", "B", "B", "A"} << 0.1 << QStringList{"A", "B", "B", "B", "A"};
        QTest::newRow("at the start") << QStringList{"B", "B", "A", "A"} << 0.1 << QStringList{"B", "B", "A", "A"};
    }
    void islands()
    {
        QFETCH(QStringList, turnLabels);
        QFETCH(double, islandLength);
        QFETCH(QStringList, expected);
        std::vector<MeetingTimedWord> words;
        std::vector<MeetingSpeakerTurn> turns;
        double t = 0;
        for (qsizetype i = 0; i < turnLabels.size(); ++i) {
            const bool island = i > 0 && turnLabels[i] != turnLabels[0];
            // Quarter seconds add up exactly: the 0.5 s island lasts 0.5 s to the bit.
            const double length = island ? islandLength : 0.25;
            words.push_back(word(t, t + length, " w", QByteArray::number(i).constData()));
            turns.push_back(MeetingSpeakerTurn{MeetingTrack::System, turnLabels[i], t, t + length});
            t += length;
        }
        QCOMPARE(labels(MeetingSpeakerAttribution::attribute(words, turns)), expected);
    }

    void changesMoveToSentenceEnds()
    {
        const std::vector<MeetingTimedWord> words{word(0, 0.3, " Right."), word(0.3, 0.6, " so"), word(0.6, 1.0, " let's"),
                                                  word(1.0, 1.3, " go.")};
        const auto result = MeetingSpeakerAttribution::attribute(words, {turn("A", 0, 0.6), turn("B", 0.6, 1.3)});
        QCOMPARE(labels(result), (QStringList{"A", "B", "B", "B"}));
        // Only spaces are trimmed before the mark is looked for: a word ending in a line break of
        // any kind (line or paragraph separator, form feed) ends no sentence.
        for (const char *lineBreak : {"\u2028", "\u2029", "\f", "\u0085"}) {
            std::vector<MeetingTimedWord> broken = words;
            broken[0].text += QString::fromUtf8(lineBreak);
            QCOMPARE(labels(MeetingSpeakerAttribution::attribute(broken, {turn("A", 0, 0.6), turn("B", 0.6, 1.3)})),
                     (QStringList{"A", "A", "B", "B"}));
        }
        // A sentence end that is the track's last word is no forward target.
        const std::vector<MeetingTimedWord> tail{word(0, 0.3, " one"), word(0.3, 0.6, " two"), word(0.6, 1.0, " three.")};
        QCOMPARE(labels(MeetingSpeakerAttribution::attribute(tail, {turn("A", 0, 0.6), turn("B", 0.6, 1.0)})),
                 (QStringList{"A", "A", "B"}));
    }

    void overlapsAndOrder_data()
    {
        QTest::addColumn<double>("systemStart");
        QTest::addColumn<bool>("marked");
        QTest::newRow("0.2 s") << 11.8 << false;
        QTest::newRow("0.3 s") << 11.7 << true;
    }
    void overlapsAndOrder()
    {
        QFETCH(double, systemStart);
        QFETCH(bool, marked);
        const std::vector<MeetingTimedWord> words{word(10, 12, " hi", "m", MeetingTrack::Microphone), word(systemStart, 13, " yo", "s")};
        const auto result = MeetingSpeakerAttribution::attribute(
            words, {turn("me", 10, 12, MeetingTrack::Microphone), turn("you", 11, 13)});
        QCOMPARE(result.size(), size_t(2));
        QCOMPARE(result[0].overlapsOther, marked);
        QCOMPARE(result[1].overlapsOther, marked);
        // Equal starts keep the microphone first.
        const auto same = MeetingSpeakerAttribution::attribute({word(1, 2, " s"), word(1, 2, " m", "m", MeetingTrack::Microphone)}, {});
        QCOMPARE(same[0].track, MeetingTrack::Microphone);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSpeakerAttribution)
#include "tst_MeetingSpeakerAttribution.moc"
