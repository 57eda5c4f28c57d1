// whisper.cpp's voice-activity detector with the real Silero model finds the four spoken
// stretches of jfk.wav and nothing in its opening silence.

#include "EngineTestSupport.h"

#include <QTest>

using namespace qh;

namespace {

// Start and end are seconds from the beginning of the recording, both for the expected stretches
// and for what the detector reports.
struct Span {
    double start;
    double end;
};

// Where the speaker talks in jfk.wav, in seconds.
constexpr Span kSpokenStretches[] = {{0.3, 2.3}, {3.3, 4.4}, {5.4, 7.7}, {8.2, 10.6}};
constexpr double kTolerance = 0.3;

} // namespace

// Qt Test runs initTestCase first and skips the test functions if it fails, so these can rely on
// m_speech being filled and m_segments not being empty. Detection runs once there and its result
// is shared; only the probability test runs the model again.
class SileroVadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findsEachSpokenStretch_data();
    void findsEachSpokenStretch();
    void leavesTheOpeningSilenceAlone();
    void probabilitiesCoverTheWholeInput();

private:
    test::WhisperVadContextPtr load();
    // An empty list stands for a failed load, a failed run and no speech found alike; initTestCase
    // turns all three into a failure.
    QList<Span> detect();

    std::vector<float> m_speech;
    QList<Span> m_segments;
};

void SileroVadTest::initTestCase()
{
    test::quietEngineLogs();
    m_speech = test::readMono16kWav(test::sharedPath("audio/jfk.wav"));
    QVERIFY2(m_speech.size() > 16000 * 10, "jfk.wav is missing or not 16-bit mono 16 kHz");
    m_segments = detect();
    QVERIFY(!m_segments.isEmpty());
}

test::WhisperVadContextPtr SileroVadTest::load()
{
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = 1; // one small graph per 32-ms window: extra threads only spin and wait
    cparams.use_gpu = false;
    return test::WhisperVadContextPtr(whisper_vad_init_from_file_with_params(
        test::sharedPath("models/ggml-silero-v6.2.0.bin").toUtf8().constData(), cparams));
}

QList<Span> SileroVadTest::detect()
{
    const test::WhisperVadContextPtr vad = load();
    if (!vad)
        return {};
    const test::WhisperVadSegmentsPtr segments(whisper_vad_segments_from_samples(
        vad.get(), whisper_vad_default_params(), m_speech.data(), static_cast<int>(m_speech.size())));
    if (!segments)
        return {};
    QList<Span> spans;
    // Segment times come in centiseconds.
    for (int i = 0; i < whisper_vad_segments_n_segments(segments.get()); ++i) {
        // The times are copied out as plain numbers because the segments and the context are freed
        // on return. Dividing by 100.0 keeps the fraction: 32 becomes 0.32 s.
        spans.append({whisper_vad_segments_get_segment_t0(segments.get(), i) / 100.0,
                      whisper_vad_segments_get_segment_t1(segments.get(), i) / 100.0});
    }
    return spans;
}

void SileroVadTest::findsEachSpokenStretch_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    for (const Span &stretch : kSpokenStretches)
        QTest::addRow("%.1f-%.1f s", stretch.start, stretch.end) << stretch.start << stretch.end;
}

void SileroVadTest::findsEachSpokenStretch()
{
    QFETCH(double, start);
    QFETCH(double, end);
    // Some detected segment overlaps the stretch, and the segments covering it begin and end
    // within the tolerance of its edges.
    double covStart = 1e9;
    // The inverted start values leave covEnd below covStart when nothing overlaps, which is what
    // the first check below detects.
    double covEnd = -1e9;
    for (const Span &s : std::as_const(m_segments)) {
        // Both comparisons are strict, so a segment from 2.3 to 3.3 s that merely touches two
        // stretches counts for neither.
        if (s.end > start && s.start < end) {
            covStart = std::min(covStart, s.start);
            covEnd = std::max(covEnd, s.end);
        }
    }
    QString found;
    for (const Span &s : std::as_const(m_segments))
        found += QStringLiteral(" %1-%2").arg(s.start, 0, 'f', 2).arg(s.end, 0, 'f', 2);
    QVERIFY2(covEnd > covStart, qPrintable(QStringLiteral("no segment overlaps; found:") + found));
    // Only falling short is limited. For the stretch 3.3-4.4 the cover must begin by 3.6 and reach
    // at least 4.1; a segment running on into the pauses still passes.
    QVERIFY2(covStart <= start + kTolerance && covEnd >= end - kTolerance,
             qPrintable(QStringLiteral("covered %1-%2; found:%3").arg(covStart).arg(covEnd).arg(found)));
}

void SileroVadTest::leavesTheOpeningSilenceAlone()
{
    for (const Span &s : std::as_const(m_segments))
        QVERIFY2(s.start >= 0.2, qPrintable(QStringLiteral("segment starts at %1 s").arg(s.start)));
}

void SileroVadTest::probabilitiesCoverTheWholeInput()
{
    const test::WhisperVadContextPtr vad = load();
    QVERIFY(vad);
    QVERIFY(whisper_vad_detect_speech(vad.get(), m_speech.data(), static_cast<int>(m_speech.size())));
    // One probability per 512-sample window (32 ms at 16 kHz), each a probability.
    const int n = whisper_vad_n_probs(vad.get());
    // The spare window allows for a partly filled last one: 176000 samples make 343.75 windows, so
    // 343 and 344 both pass.
    QVERIFY(std::abs(n - static_cast<int>(m_speech.size() / 512)) <= 1);
    const float *probs = whisper_vad_probs(vad.get());
    int speechWindows = 0;
    for (int i = 0; i < n; ++i) {
        // A NaN fails these comparisons too.
        QVERIFY(probs[i] >= 0.0f && probs[i] <= 1.0f);
        speechWindows += probs[i] > 0.5f ? 1 : 0;
    }
    // The expected stretches add up to 7.8 s, so a quarter of an eleven-second clip is a loose
    // lower bound.
    QVERIFY(speechWindows > n / 4);
}

QTEST_GUILESS_MAIN(SileroVadTest)
#include "tst_SileroVad.moc"
