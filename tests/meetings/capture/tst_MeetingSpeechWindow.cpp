/*
 * Checks how MeetingSpeechWindow lays stretches of a recording into one short window and maps
 * results back to them. Parts are given in file samples; the window merges those that overlap or
 * touch into pieces and puts a silent gap between pieces that lie apart. The tests follow the data
 * round: layout and length first, then audio joined and cut back, then timed tokens split among
 * the parts. No recording or speech model is needed, since samples and tokens are made up here.
 */
#include "meetings/capture/live/MeetingSpeechWindow.h"

#include <QTest>

#include <cmath>

using namespace qh;
using Part = MeetingSpeechWindow::Part;
using Piece = MeetingSpeechWindow::Piece;

namespace {

constexpr int64_t kRate = 16000;

// Takes seconds and yields sample positions, with speech starting where the audio starts. Without
// speechEnd, speech runs to the end of the audio.
Part part(double start, double end, std::optional<double> speechEnd = std::nullopt)
{
    // Rounds rather than truncates, so that a decimal such as 49.8 s, which has no exact binary
    // form, cannot land one sample short and upset the exact lengths compared below.
    const auto f = [](double s) { return int64_t(std::llround(s * kRate)); };
    return {f(start), f(end), f(start), f(speechEnd.value_or(end))};
}

WhisperTimedToken token(const char *bytes, double start, double end)
{
    return {QByteArray(bytes), start, end, 0.5f, -0.7f};
}

// Reads the text of the segments, not of their tokens. The split tests that use it leave the input
// text unset, so what it returns was put together by split.
QString texts(const std::vector<WhisperTextSegment> &segments)
{
    QString all;
    for (const auto &s : segments)
        all += s.text;
    return all;
}

} // namespace

class tst_MeetingSpeechWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pieces_data()
    {
        QTest::addColumn<std::vector<Part>>("parts");
        QTest::addColumn<std::vector<Piece>>("pieces");
        QTest::addColumn<int64_t>("samples");
        QTest::newRow("one") << std::vector<Part>{part(2, 3)} << std::vector<Piece>{{0, 32000, 16000}} << int64_t(16000);
        // A piece is its window position, its file position and its length: the second starts at
        // 16000 + 1600 = 17600.
        QTest::newRow("apart: a tenth of a second between")
            << std::vector<Part>{part(0, 1), part(5, 6)} << std::vector<Piece>{{0, 0, 16000}, {17600, 80000, 16000}} << int64_t(33600);
        QTest::newRow("overlapping audio once") << std::vector<Part>{part(0, 2), part(1.5, 3)} << std::vector<Piece>{{0, 0, 48000}}
                                                << int64_t(48000);
        QTest::newRow("touching") << std::vector<Part>{part(0, 1), part(1, 2)} << std::vector<Piece>{{0, 0, 32000}} << int64_t(32000);
        // The second part ends before the first, so the piece must keep the farther end, 64000,
        // not the end of the part added last.
        QTest::newRow("inside another") << std::vector<Part>{part(0, 4), part(1, 2)} << std::vector<Piece>{{0, 0, 64000}} << int64_t(64000);
    }
    void pieces()
    {
        QFETCH(std::vector<Part>, parts);
        QFETCH(std::vector<Piece>, pieces);
        QFETCH(int64_t, samples);
        const MeetingSpeechWindow window(parts);
        QCOMPARE(window.pieces(), pieces);
        QCOMPARE(window.samples(), samples);
    }

    void fitsThirtySecondsAtMost()
    {
        const MeetingSpeechWindow two({part(0, 10), part(20, 30)});
        QCOMPARE(two.samples(), 20 * kRate + MeetingSpeechWindow::kGapSamples);
        // The limit is inclusive: 320000 + 156800 + 2 * 1600 is exactly 480000 samples, or 30 s.
        QVERIFY(two.fits(part(40, 49.8)));  // 29.8 s + two gaps: 30.0 s
        QVERIFY(!two.fits(part(40, 50)));   // 30.2 s
        QVERIFY(two.fits(part(25, 39.9))); // overlapping audio counts once: 29.9 s + one gap
    }

    void joinsAndCutsBackEachPartsSamples()
    {
        const MeetingSpeechWindow window({part(0, 0.5), part(0.25, 1), part(3, 3.5)});
        std::vector<std::vector<float>> own;
        for (const Part &p : window.parts()) {
            std::vector<float> samples;
            // Each sample's value comes from its file position, so overlapping parts agree on
            // shared audio and a shifted cut shows up as a wrong value.
            for (int64_t f = p.start; f < p.end; ++f)
                samples.push_back(float(f) / 1e6f);
            own.push_back(samples);
        }
        const std::vector<float> joined = window.join(own);
        QCOMPARE(int64_t(joined.size()), window.samples());
        // The gap is silence.
        QCOMPARE(joined[size_t(kRate) + 10], 0.0f);
        for (size_t i = 0; i < own.size(); ++i)
            QCOMPARE(window.partSamples(joined, i), own[i]);
    }

    void splitGivesEveryWordToOnePart()
    {
        // Part 0: 0–2 s of the file, its speech ending at 1.5 s; part 1 overlaps it from 1 s to
        // 3 s; part 2 lies apart at 10–11 s, so it follows a gap at window second 3.
        const MeetingSpeechWindow window({part(0, 2, 1.5), part(1, 3), part(10, 11)});
        // Three parts make two pieces, so an index into one list does not fit the other.
        QCOMPARE(window.pieces().size(), size_t(2));
        const double third = 3.1; // window second of file second 10
        WhisperTextSegment first;
        first.start = 0;
        first.end = 2.9;
        first.noSpeechProbability = 0.25f;
        first.tokens = {token(" So", 0.2, 0.4), token(" al", 1.2, 1.3), token("right", 1.3, 1.45), token(" then", 1.6, 1.9),
                        token(" good", 2.5, 2.8)};
        WhisperTextSegment second;
        second.start = third;
        second.end = third + 0.9;
        second.noSpeechProbability = 0.5f;
        second.tokens = {token(" bye", third + 0.3, third + 0.6)};

        const auto parts = window.split({first, second});
        QCOMPARE(parts.size(), size_t(3));
        // " alright" has its middle in the overlap before part 0's speech ends: part 0's.
        QCOMPARE(texts(parts[0]), QStringLiteral(" So alright"));
        // " then" still lies in part 0's audio, but its middle, 1.75 s, is past the end of that
        // part's speech at 1.5 s.
        QCOMPARE(texts(parts[1]), QStringLiteral(" then good"));
        QCOMPARE(texts(parts[2]), QStringLiteral(" bye"));
        // Times are seconds from each part's own start, and the split segment keeps its
        // no-speech probability on both sides.
        QCOMPARE(parts[1].size(), size_t(1));
        // 1.6 s less the part's start at 1 s. QCOMPARE compares doubles with a tolerance, which
        // absorbs the rounding of such subtractions.
        QCOMPARE(parts[1][0].tokens.front().start, 0.6);
        QCOMPARE(parts[1][0].tokens.back().end, 1.8);
        QCOMPARE(parts[1][0].start, 0.6);
        // The bounds follow the tokens kept: 2.8 - 1 = 1.8, where the whole segment's end at 2.9
        // would give 1.9.
        QCOMPARE(parts[1][0].end, 1.8);
        QCOMPARE(parts[1][0].noSpeechProbability, 0.25f);
        QCOMPARE(parts[0][0].noSpeechProbability, 0.25f);
        QCOMPARE(parts[2][0].tokens.front().start, 0.3);
        QCOMPARE(parts[2][0].noSpeechProbability, 0.5f);
        // Tokens keep their probabilities.
        QCOMPARE(parts[0][0].tokens.size(), size_t(3));
        QCOMPARE(parts[0][0].tokens[2].logProbability, -0.7f);
    }

    void splitPlacesWordsOutsideTheAudioWithTheNearestPart()
    {
        const MeetingSpeechWindow window({part(0, 1), part(5, 6)});
        WhisperTextSegment segment;
        segment.tokens = {token(" early", 1.02, 1.04), token(" late", 2.0, 2.2)}; // in the gap; past the end
        const auto parts = window.split({segment});
        // The gap runs from 1.0 to 1.1 s; the word's middle, 1.03, is nearer to part 0.
        QCOMPARE(texts(parts[0]), QStringLiteral(" early"));
        QCOMPARE(texts(parts[1]), QStringLiteral(" late"));
        // Part 1 begins at window second 1.1, so 2.0 becomes 0.9.
        QCOMPARE(parts[1][0].tokens.front().start, 0.9);
    }

    void singlePartKeepsTheRunAsItIs()
    {
        const MeetingSpeechWindow window({part(4, 6)});
        WhisperTextSegment segment;
        segment.start = 0.1;
        segment.end = 1.5;
        segment.noSpeechProbability = 0.1f;
        segment.tokens = {token(" one", 0.1, 0.5), token(" two", 0.9, 1.5)};
        segment.text = QStringLiteral(" one two");
        const auto parts = window.split({segment});
        QCOMPARE(parts.size(), size_t(1));
        // Compares whole segments: times stay as they were although the part starts at file second
        // 4, because window second 0 is the part's own start.
        QCOMPARE(parts[0], std::vector<WhisperTextSegment>{segment});
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSpeechWindow)
#include "tst_MeetingSpeechWindow.moc"
