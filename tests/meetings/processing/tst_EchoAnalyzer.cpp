#include "meetings/processing/BesideMap.h"
#include "meetings/processing/EchoAnalyzer.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include <random>

using namespace qh;
using namespace qh::EchoAnalyzer;

namespace {

// System levels of talk with pauses; the microphone hears them `lag` frames later, `coupling` dB
// quieter, over a quiet room.
std::pair<std::vector<float>, std::vector<float>> echoLevels(size_t frames, int lag, float coupling, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-40, -15);
    std::vector<float> system(frames), microphone(frames);
    for (size_t i = 0; i < frames; ++i)
        system[i] = (i / 150) % 3 == 2 ? -90.0f : level(random);
    for (size_t j = 0; j < frames; ++j) {
        const int64_t k = int64_t(j) - lag;
        microphone[j] = k >= 0 ? std::max(-80.0f, system[size_t(k)] + coupling) : -80.0f;
    }
    return {microphone, system};
}

MeetingTimedWord word(MeetingTrack track, double start, double end, const QString &text, const QString &segment = QStringLiteral("a"))
{
    return {track, start, end, text, std::nullopt, std::nullopt, segment};
}

} // namespace

class TestEchoAnalyzer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The searches spread over the pool are this process's own time, which the budget leaves out
    // of what other work takes: each item counts as a worker beside the inferences while it runs,
    // and none once the map returns.
    void poolSearchesKeepTheirProcessorsFromTheBudget()
    {
        struct Unreadable final : ProcessorReader {
            std::optional<ProcessorReading> read() override { return std::nullopt; }
            void pause(int) override {}
        };
        ThreadBudget budget(std::make_shared<Unreadable>());
        std::vector<int> items(64, 0);
        std::atomic<int> fewest{1 << 20};
        blockingMapBeside(items, [&](int &item) {
            int seen = budget.besideWorkers();
            for (int was = fewest.load(); seen < was && !fewest.compare_exchange_weak(was, seen);) {
            }
            item = 1;
        }, budget);
        QVERIFY(fewest.load() >= 1);
        QCOMPARE(budget.besideWorkers(), 0);
        QVERIFY(std::all_of(items.begin(), items.end(), [](int item) { return item == 1; }));
    }

    void frameLevelsOfToneAndSilence()
    {
        std::vector<float> samples(16000, 0.0f);
        for (size_t i = 8000; i < 16000; ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 16000));
        const auto levels = frameLevels(samples, 16000, 0.01);
        QCOMPARE(levels.size(), size_t(100));
        QCOMPARE(levels[10], -100.0f);
        // A 0.5 sine has a mean square of 0.125: about -9 dB, inside the speech band.
        QVERIFY(std::abs(levels[80] - (-9.03f)) < 0.5f);
        QVERIFY(frameLevels(std::vector<float>(100), 16000, 0.01).empty());
        QVERIFY(frameLevels(std::vector<float>{}, 16000, 0.01).empty());
    }

    void percentileRounding()
    {
        QCOMPARE(percentile({}, 0.5), 0.0f);
        QCOMPARE(percentile({4, 1, 3, 2}, 0.5), 3.0f); // upper middle of an even count
        QCOMPARE(percentile({5, 1, 3}, 0.1), 1.0f);
    }

    void noWindowsMeansNoEcho_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("empty") << 0;
        QTest::newRow("shorter than one window and the lag room") << 579;
    }
    void noWindowsMeansNoEcho()
    {
        QFETCH(int, frames);
        auto [mic, sys] = echoLevels(size_t(frames), 10, -20);
        const Analysis a = analyze(mic, sys);
        QVERIFY(!a.hasEcho);
        QVERIFY(!a.medianCorrelation);
        QCOMPARE(a.kinds.size(), size_t(frames));
        if (frames == 0)
            QCOMPARE(a.activeShare, 0.0);
    }

    // Windows start every 100 frames and need 500 + 80 frames: 779 frames hold two, 780 three.
    // A clear echo in two windows is still not enough to call it echo.
    void echoNeedsThreeGoodWindows_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("echo");
        QTest::newRow("two windows") << 779 << false;
        QTest::newRow("three windows") << 780 << true;
    }
    void echoNeedsThreeGoodWindows()
    {
        QFETCH(int, frames);
        QFETCH(bool, echo);
        auto [mic, sys] = echoLevels(size_t(frames), 12, -20);
        const Analysis a = analyze(mic, sys);
        QVERIFY(a.medianCorrelation.value_or(0) > 0.9f);
        QCOMPARE(a.hasEcho, echo);
        QCOMPARE(a.blockLags.empty(), !echo);
        QCOMPARE(a.coupling.has_value(), echo);
    }

    void constantLevelsGiveNoCorrelation()
    {
        const Analysis a = analyze(std::vector<float>(2000, -30.0f), std::vector<float>(2000, -30.0f));
        QVERIFY(!a.medianCorrelation);
        QVERIFY(!a.hasEcho);
    }

    void findsEchoLagAndCoupling()
    {
        auto [mic, sys] = echoLevels(3000, 12, -20);
        const Analysis a = analyze(mic, sys);
        QVERIFY(a.hasEcho);
        QVERIFY(a.medianCorrelation.value_or(0) > 0.9f);
        QCOMPARE(a.blockLags, std::vector<int>{12});
        // Measured against the peak-held envelope, so at or below the true -20 dB.
        QVERIFY(a.coupling.value_or(0) <= -19.0f && a.coupling.value_or(0) > -30.0f);
        // Frames that only echo are echo; the first 12 frames look before the start: local.
        QCOMPARE(a.kinds[500], FrameKind::Echo);
        // A loud local voice over the echo is local speech.
        auto loud = mic;
        for (size_t j = 1000; j < 1100; ++j)
            loud[j] = -5;
        const Analysis b = analyze(loud, sys);
        QCOMPARE(b.kinds[1050], FrameKind::Local);
    }

    // An echo whose delay changes within a meeting (the sound output switched after 15 minutes):
    // each 5-minute block keeps the lag of its own windows, among the thousands searched.
    void eachBlockKeepsTheLagOfItsOwnWindows()
    {
        const Options options;
        const size_t frames = size_t(options.blockFrames) * 5;
        auto [mic, sys] = echoLevels(frames, 12, -20);
        for (size_t j = size_t(options.blockFrames) * 3; j < frames; ++j)
            mic[j] = std::max(-80.0f, sys[j - 30] - 20);
        const Analysis a = analyze(mic, sys, options);
        QVERIFY(a.hasEcho);
        // The blocks' lags are the medians of their windows' (a window straddling the switch
        // belongs to the block it starts in).
        QCOMPARE(a.blockLags, std::vector<int>({12, 12, 12, 30, 30}));
    }

    void microphoneFrameBeforeTheStartIsLocal()
    {
        auto [mic, sys] = echoLevels(3000, 40, -20);
        for (size_t j = 0; j < 40; ++j)
            mic[j] = -10;
        const Analysis a = analyze(mic, sys);
        QVERIFY(a.hasEcho);
        QCOMPARE(a.kinds[5], FrameKind::Local);
    }

    void echoShareCountsEchoAgainstLocal()
    {
        const std::vector<FrameKind> kinds{FrameKind::Echo, FrameKind::Echo, FrameKind::Local, FrameKind::Silent, FrameKind::Unclear};
        QCOMPARE(echoShare(0, 0.05, kinds, 0.01), 2.0 / 3.0);
        QCOMPARE(echoShare(0.03, 0.05, kinds, 0.01), 0.0);
        QCOMPARE(echoShare(0.2, 0.3, kinds, 0.01), 0.0);
    }

    void matchKeyFoldsCaseAccentsAndPunctuation()
    {
        QCOMPARE(matchKey(QStringLiteral(" Café,")), matchKey(QStringLiteral("cafe")));
        QCOMPARE(matchKey(QStringLiteral("...")), QString());
    }

    void removesEchoWordsByTextAndNeighbours_data()
    {
        QTest::addColumn<double>("systemCentreOffset");
        QTest::addColumn<int>("removed");
        QTest::newRow("system word 0.3 s from the predicted place") << 0.3 << 1;
        QTest::newRow("0.7 s away") << 0.7 << 0;
    }
    void removesEchoWordsByTextAndNeighbours()
    {
        QFETCH(double, systemCentreOffset);
        QFETCH(int, removed);
        Analysis a;
        a.hasEcho = true;
        a.blockLags = {12, 20};
        a.kinds.assign(1000, FrameKind::Echo);
        // A microphone word centred at 5.0 s is predicted at 5.0 - 0.12 s on the system track.
        const auto mic = word(MeetingTrack::Microphone, 4.9, 5.1, QStringLiteral(" Budget,"));
        const double centre = 5.0 - 0.12 + systemCentreOffset;
        const auto sys = word(MeetingTrack::System, centre - 0.1, centre + 0.1, QStringLiteral(" budget"));
        const auto out = removeEchoWords({mic}, {sys}, a, {}, 30000);
        QCOMPARE(out.removed, removed);
    }

    void blockLagIsClampedToTheLastBlock()
    {
        Analysis a;
        a.hasEcho = true;
        a.blockLags = {12, 20};
        a.kinds.assign(80000, FrameKind::Echo);
        // Frame 70000 lies past the second block; it still uses lag 20 (0.2 s).
        const auto mic = word(MeetingTrack::Microphone, 699.9, 700.1, QStringLiteral(" plan"));
        const auto sys = word(MeetingTrack::System, 699.7, 699.9, QStringLiteral(" plan"));
        QCOMPARE(removeEchoWords({mic}, {sys}, a, {}, 30000).removed, 1);
    }

    void punctuationWordGoesWithItsMatchedNeighbours()
    {
        Analysis a;
        a.hasEcho = true;
        a.blockLags = {0};
        a.kinds.assign(2000, FrameKind::Echo);
        std::vector<MeetingTimedWord> mic, sys;
        const QStringList texts{QStringLiteral(" we"), QStringLiteral(" ship"), QStringLiteral(" it"), QStringLiteral(" —"),
                                QStringLiteral(" next"), QStringLiteral(" week"), QStringLiteral(" ok")};
        for (int i = 0; i < texts.size(); ++i) {
            mic.push_back(word(MeetingTrack::Microphone, i * 0.5, i * 0.5 + 0.3, texts[i], QStringLiteral("s%1").arg(i)));
            sys.push_back(word(MeetingTrack::System, i * 0.5, i * 0.5 + 0.3, texts[i]));
        }
        const auto out = removeEchoWords(mic, sys, a, {}, 30000);
        QCOMPARE(out.removed, 7);
    }

    void leftoversOfAnEchoSegmentGoToo_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("heard");
        QTest::addColumn<int>("removed");
        QTest::newRow("six words, four heard: the other two go too") << 6 << 4 << 6;
        QTest::newRow("five words, three heard: the smallest segment that counts") << 5 << 3 << 5;
        QTest::newRow("four words, two heard: too short, the two stay") << 4 << 2 << 2;
    }
    void leftoversOfAnEchoSegmentGoToo()
    {
        QFETCH(int, words);
        QFETCH(int, heard);
        QFETCH(int, removed);
        Analysis a;
        a.hasEcho = true;
        a.blockLags = {0};
        a.kinds.assign(2000, FrameKind::Echo);
        std::vector<MeetingTimedWord> mic, sys;
        for (int i = 0; i < words; ++i) {
            const QString text = QStringLiteral(" w%1").arg(i);
            mic.push_back(word(MeetingTrack::Microphone, i * 1.0, i * 1.0 + 0.3, text, QStringLiteral("seg")));
            // Only the first ones are heard on the system track.
            if (i < heard)
                sys.push_back(word(MeetingTrack::System, i * 1.0, i * 1.0 + 0.3, text));
        }
        // The last two have an echo share of 0.6: not enough for the neighbour rule alone.
        for (int f = heard * 100; f < words * 100 + 40; f += 10)
            for (int k = 0; k < 4; ++k)
                a.kinds[size_t(f + k)] = FrameKind::Local;
        QCOMPARE(removeEchoWords(mic, sys, a, {}, 30000).removed, removed);
    }

    void absorbsShortOrEchoVoices_data()
    {
        QTest::addColumn<double>("secondSeconds");
        QTest::addColumn<bool>("absorbed");
        QTest::newRow("45 s of 300 s, local words: its own voice") << 45.0 << false;
        QTest::newRow("25 s: folded into the main voice") << 25.0 << true;
    }
    void absorbsShortOrEchoVoices()
    {
        QFETCH(double, secondSeconds);
        QFETCH(bool, absorbed);
        std::vector<FrameKind> kinds(40000, FrameKind::Local);
        AttributedUtterance main{MeetingTrack::Microphone, QStringLiteral("A"),
                                 {word(MeetingTrack::Microphone, 0, 1, QStringLiteral(" a")),
                                  word(MeetingTrack::Microphone, 254, 255, QStringLiteral(" b"))}, false};
        AttributedUtterance second{MeetingTrack::Microphone, QStringLiteral("B"),
                                   {word(MeetingTrack::Microphone, 260, 261, QStringLiteral(" c")),
                                    word(MeetingTrack::Microphone, 260 + secondSeconds - 1, 260 + secondSeconds, QStringLiteral(" d"))}, false};
        const auto out = absorbEchoVoices({main, second}, true, kinds, 0.01);
        QCOMPARE(out.size(), size_t(2));
        QCOMPARE(out[1].label, absorbed ? QStringLiteral("A") : QStringLiteral("B"));
        QCOMPARE(absorbEchoVoices({main, second}, false, kinds, 0.01)[1].label, QStringLiteral("B"));
    }

    void dominantLabelBreaksTiesByName()
    {
        QMap<QString, double> talk{{QStringLiteral("b"), 10}, {QStringLiteral("a"), 10}};
        QCOMPARE(dominantLabel(talk)->first, QStringLiteral("a"));
        QVERIFY(!dominantLabel({}));
    }
};

QTEST_GUILESS_MAIN(TestEchoAnalyzer)
#include "tst_EchoAnalyzer.moc"
