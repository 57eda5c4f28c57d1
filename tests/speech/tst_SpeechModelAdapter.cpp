// The speech-model adapter: the Parakeet recogniser on a generated model and real speech, and
// our diarizer on two synthetic voices.

#include "speech/adapter/Diarizer.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/models/MeetingModelManifest.h"

#include "SpeechTestSupport.h"

#include "audio/PCM16WAVFile.h"
#include "audio/StreamingVAD.h"

#include "parakeet.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>

using namespace qh;

namespace {

class VectorSource final : public QuillSampleSource {
public:
    explicit VectorSource(std::vector<float> s) : samples(std::move(s)) {}
    int64_t sampleCount() const override { return int64_t(samples.size()); }
    // Positions past the end read as silence, so a caller may ask for more than the track holds
    // and still gets a full buffer. The read itself cannot fail.
    Status readSamples(float *into, int64_t at, int64_t count) const override
    {
        for (int64_t i = 0; i < count; ++i)
            into[i] = at + i < int64_t(samples.size()) ? samples[size_t(at + i)] : 0.0f;
        return {};
    }
    std::vector<float> samples;
};

// Reads like VectorSource until its `failAt`-th read (counted from 0), which fails with `error`.
class FailingSource final : public QuillSampleSource {
public:
    // The failure happens once: reads before and after number `failAt` go through to the inner
    // source. With 0 the first read fails, with 1 the second.
    FailingSource(std::vector<float> s, int failAt, Error e) : inner(std::move(s)), failAt(failAt), error(std::move(e)) {}
    int64_t sampleCount() const override { return inner.sampleCount(); }
    Status readSamples(float *into, int64_t at, int64_t count) const override
    {
        if (reads++ == failAt)
            return error;
        return inner.readSamples(into, at, count);
    }
    VectorSource inner;
    int failAt;
    Error error;
    // Mutable because the reading interface is const, while the source has to count its calls.
    mutable int reads = 0;
};

// Two "voices": a low buzz rich in harmonics and a high, thin tone.
std::vector<float> twoVoices()
{
    // The layout is 3 s of one voice, 0.6 s of silence, 3 s of the other and 0.6 s of silence,
    // played twice: 14.4 s with four stretches of speech.
    std::vector<float> out;
    auto add = [&](int voice, double seconds) {
        const auto n = size_t(seconds * 16000);
        for (size_t i = 0; i < n; ++i) {
            // Time runs from the start of the track, not of the stretch, so a voice that returns
            // continues its wave instead of starting it again.
            const double t = double(out.size()) / 16000.0;
            double v = 0;
            // The buzz stacks eight harmonics from 140 to 1,120 Hz, well below the other voice's
            // 2,300 and 3,100 Hz. Voice 0 matches neither branch and stays silent.
            if (voice == 1)
                for (int h = 1; h <= 8; ++h)
                    v += 0.05 * std::sin(2 * M_PI * 140 * h * t);
            else if (voice == 2)
                v = 0.3 * std::sin(2 * M_PI * 2300 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t);
            out.push_back(float(v));
        }
    };
    for (int round = 0; round < 2; ++round) {
        add(1, 3.0);
        add(0, 0.6);
        add(2, 3.0);
        add(0, 0.6);
    }
    return out;
}

// A track whose speech the energy detector cuts into stretches of every kind: ones that merge
// across a short gap, a blip too short to count, one over the 10 s the detector is given at a
// time, and gaps long enough to keep stretches apart.
std::vector<float> stretchedVoices(double leadingSilence = 0.4)
{
    std::vector<float> out;
    auto add = [&](int voice, double seconds) {
        const auto n = size_t(seconds * 16000);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(out.size()) / 16000.0;
            double v = 0;
            // The pitch of the low voice drifts with time, so its stretches are not copies of each
            // other.
            if (voice == 1)
                for (int h = 1; h <= 8; ++h)
                    v += 0.05 * std::sin(2 * M_PI * (140 + 10 * std::sin(t)) * h * t);
            else if (voice == 2)
                v = 0.3 * std::sin(2 * M_PI * 2300 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t);
            out.push_back(float(v));
        }
    };
    add(0, leadingSilence);
    add(1, 2.5);
    add(0, 0.15); // merges
    add(1, 1.0);
    add(0, 0.7);
    add(2, 0.1); // too short
    add(0, 0.7);
    add(2, 3.2);
    add(0, 1.1);
    // 12.5 s are 200,000 samples against the detector's 160,000, so this stretch cannot fit in one
    // piece wherever it begins.
    add(1, 12.5); // over one detector piece
    add(0, 0.3);
    add(2, 4.0);
    add(0, 2.0);
    add(1, 1.6);
    add(0, 0.5);
    add(2, 2.2); // up to the end
    return out;
}

} // namespace

class SpeechModelAdapterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void parakeetPreparesTranscribesAndReleases();
    void diarizerNeedsItsPack();
    void diarizerSeparatesTwoVoices();
    void diarizerPassesTheSourcesReadErrorOn_data();
    void diarizerPassesTheSourcesReadErrorOn();
    void bundledPackHoldsTheRecogniserModel();
    void clusteringRespectsTheBounds();
    void analysisFedPiecesEqualsTheWholeTrack_data();
    void analysisFedPiecesEqualsTheWholeTrack();
    void optionsEquality();

private:
    // Shared by all tests, so each diarizer test installs its pack in a folder of its own.
    // Otherwise a pack left by one would spoil the check for a missing model in another.
    QTemporaryDir m_dir;
};

void SpeechModelAdapterTest::initTestCase()
{
    test::quietEngineLogs();
    // The lambda captures nothing, which lets it convert to the C callback the library expects.
    // Only errors reach stderr.
    parakeet_log_set([](ggml_log_level level, const char *text, void *) {
        if (level == GGML_LOG_LEVEL_ERROR)
            fputs(text, stderr);
    }, nullptr);
    // Set before any test runs, so that a missing model shows up as an error instead of starting a
    // download.
    SpeechModelAdapter::setOfflineMode(true);
}

// Walks one transcriber through its states in order: unprepared, model missing, prepared,
// released. The early checks depend on the model file not having been written yet, so they must
// stay above the code that generates it.
void SpeechModelAdapterTest::parakeetPreparesTranscribesAndReleases()
{
    ParakeetTranscriber transcriber(m_dir.filePath(QStringLiteral("transcription/parakeet-tdt-0.6b-v3")));
    QCOMPARE(test::wait(transcriber.transcribe({0.0f})).error(), ParakeetTranscriber::Error::NotPrepared);
    QCOMPARE(test::wait(transcriber.prepare()).error(), ParakeetTranscriber::Error::ModelMissing);

    const QString folder = m_dir.filePath(QStringLiteral("transcription/parakeet-tdt-0.6b-v3"));
    QDir().mkpath(folder);
    auto spec = modelgen::parakeetPreset("test");
    QVERIFY(modelgen::writeParakeetModel(QDir(folder).filePath(ParakeetTranscriber::modelFileName).toStdString(), *spec).ok);
    QVERIFY(test::wait(transcriber.prepare()).ok());
    // Preparing a transcriber that is already prepared succeeds as well.
    QVERIFY(test::wait(transcriber.prepare()).ok());
    auto speech = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 16000 * 4);
    QVERIFY(speech.ok());
    const auto out = test::wait(transcriber.transcribe(speech.value()));
    QVERIFY(out.ok());
    // A generated model gives no meaningful words, so only the shape of the result is checked:
    // some tokens, each ending no earlier than it starts and at most half a second after the 4 s
    // of audio.
    QVERIFY(!out.value().tokens.empty());
    for (const auto &token : out.value().tokens)
        QVERIFY2(token.start <= token.end && token.end <= 4.5, qPrintable(QStringLiteral("%1..%2").arg(token.start).arg(token.end)));
    // The continuation gives the wait a value to return. Waiting matters, because the next call
    // must find the release complete.
    test::wait(transcriber.release().then([] { return true; }));
    QCOMPARE(test::wait(transcriber.transcribe(speech.value())).error(), ParakeetTranscriber::Error::NotPrepared);
}

// The pack counts as installed once its model folder holds the revision file; no other file is
// needed for prepare() to succeed. Releasing brings back the same error as before the first
// prepare().
void SpeechModelAdapterTest::diarizerNeedsItsPack()
{
    const QString voices = m_dir.filePath(QStringLiteral("voices"));
    Diarizer diarizer(voices, {});
    QCOMPARE(diarizer.diarize(VectorSource({0.0f})).error(), Diarizer::Error::NotPrepared);
    QCOMPARE(diarizer.prepare().error(), Diarizer::Error::ModelMissing);
    QDir().mkpath(QDir(voices).filePath(Diarizer::modelFolderName));
    QVERIFY(test::writeFile(QDir(voices).filePath(Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision")), "r1"));
    QVERIFY(diarizer.prepare().ok());
    diarizer.release();
    QCOMPARE(diarizer.diarize(VectorSource({0.0f})).error(), Diarizer::Error::NotPrepared);
}

void SpeechModelAdapterTest::diarizerPassesTheSourcesReadErrorOn_data()
{
    QTest::addColumn<int>("failAt");
    // The whole track is read once for speech, then each stretch again.
    QTest::newRow("reading for speech") << 0;
    QTest::newRow("reading a stretch again") << 1;
}

void SpeechModelAdapterTest::diarizerPassesTheSourcesReadErrorOn()
{
    QFETCH(int, failAt);
    const QString voices = m_dir.filePath(QStringLiteral("voices-read"));
    QDir().mkpath(QDir(voices).filePath(Diarizer::modelFolderName));
    QVERIFY(test::writeFile(QDir(voices).filePath(Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision")), "r1"));
    // The factory supplies the energy detector, so these tests need no speech-detection model on
    // disk.
    Diarizer diarizer(voices, Diarizer::Options{0.6, 0.5, 8, std::nullopt, std::nullopt},
                      [] { return std::make_unique<EnergyStreamingVAD>(); });
    QVERIFY(diarizer.prepare().ok());
    // The error carries a code, two texts and an errno value, and the last check compares it as a
    // whole: the diarizer has to wrap the source's error unchanged under its own ReadFailed kind.
    const Error eio{QStringLiteral("audio_read"), QStringLiteral("The recording could not be read."),
                    QStringLiteral("Input/output error"), EIO};
    const FailingSource source(twoVoices(), failAt, eio);
    const auto out = diarizer.diarize(source);
    QVERIFY(!out.ok());
    QCOMPARE(out.error().kind, Diarizer::Error::ReadFailed);
    QCOMPARE(out.error().source, eio);
}

void SpeechModelAdapterTest::diarizerSeparatesTwoVoices()
{
    const QString voices = m_dir.filePath(QStringLiteral("voices2"));
    QDir().mkpath(QDir(voices).filePath(Diarizer::modelFolderName));
    QVERIFY(test::writeFile(QDir(voices).filePath(Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision")), "r1"));
    Diarizer diarizer(voices, Diarizer::Options{0.6, 0.5, 8, std::nullopt, std::nullopt},
                      [] { return std::make_unique<EnergyStreamingVAD>(); });
    QVERIFY(diarizer.prepare().ok());
    QList<double> progress;
    // The callback runs on behalf of diarize() and collects its progress in order, so the last
    // entry can be compared with 1.0 afterwards.
    const auto out = diarizer.diarize(VectorSource(twoVoices()), [&](double p) { progress << p; });
    QVERIFY(out.ok());
    QStringList speakers;
    for (const auto &turn : out.value().turns)
        speakers << turn.speaker;
    // The number of centroids is the number of distinct speakers. On failure the message lists the
    // labels that were given.
    QVERIFY2(out.value().centroids.size() == 2, qPrintable(speakers.join(QLatin1Char(','))));
    // Labels go by first appearance: the low buzz speaks first and becomes S1. The 0.6 s silences
    // keep the four stretches as separate turns, and each voice gets its old label back in the
    // second round.
    QCOMPARE(speakers, (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("S2")}));
    QVERIFY(std::is_sorted(out.value().turns.begin(), out.value().turns.end(),
                           [](const auto &a, const auto &b) { return a.start < b.start; }));
    QCOMPARE(progress.last(), 1.0);
}

void SpeechModelAdapterTest::analysisFedPiecesEqualsTheWholeTrack_data()
{
    // A piece size of 0 stands for the whole track. The others cut the samples away from the
    // detector's own boundary at 160,000: 160,001 passes it by one sample, and seven-second parts
    // reach it in the middle of the second part.
    QTest::addColumn<double>("leadingSilence");
    QTest::addColumn<int>("piece");
    QTest::newRow("all at once") << 0.4 << 0;
    QTest::newRow("one sample at a time") << 0.4 << 1;
    QTest::newRow("odd pieces") << 0.4 << 1237;
    QTest::newRow("one detector piece and one sample") << 0.4 << 160001;
    QTest::newRow("parts of seven seconds") << 0.4 << 7 * 16000;
    // The first speech begins just before the detector's first piece ends: still too short to
    // count there, its padding must still be held.
    QTest::newRow("speech begun at a piece's end, odd pieces") << 9.9 << 1237;
    QTest::newRow("speech begun at a piece's end, parts of seven seconds") << 9.9 << 7 * 16000;
}

// The track fed as it is recorded gives what the whole track gives, to the last bit of every
// centroid, however the samples were cut; the stretches already over are analysed before the end.
void SpeechModelAdapterTest::analysisFedPiecesEqualsTheWholeTrack()
{
    QFETCH(double, leadingSilence);
    QFETCH(int, piece);
    const QString voices = m_dir.filePath(QStringLiteral("voices3"));
    QDir().mkpath(QDir(voices).filePath(Diarizer::modelFolderName));
    QVERIFY(test::writeFile(QDir(voices).filePath(Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision")), "r1"));
    Diarizer diarizer(voices, Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt},
                      [] { return std::make_unique<EnergyStreamingVAD>(); });
    QVERIFY(diarizer.prepare().ok());
    // With a leading silence of 9.9 s the first speech starts at sample 158,400, only 1,600
    // samples before the detector's first piece ends.
    const std::vector<float> track = stretchedVoices(leadingSilence);
    const auto whole = diarizer.diarize(VectorSource(track));
    QVERIFY(whole.ok());
    // Makes sure there is something to compare; two empty results would be equal too.
    QVERIFY(whole->turns.size() >= 4);

    auto started = diarizer.startAnalysis();
    QVERIFY(started.ok());
    // The first star opens the result, the second the pointer in it. The reference is valid only
    // as long as `started` lives.
    Diarizer::Analysis &analysis = **started;
    const size_t step = piece > 0 ? size_t(piece) : track.size();
    for (size_t at = 0; at < track.size(); at += step)
        analysis.append(track.data() + at, std::min(step, track.size() - at));
    QCOMPARE(analysis.samplesFed(), int64_t(track.size()));
    // Asked before finish(), so it shows that stretches are analysed while the track is still
    // arriving and not all saved up for the end.
    QVERIFY(analysis.stretchesAnalysed() >= 4);
    const auto fed = analysis.finish();
    QVERIFY(fed.ok());
    // Compared without a tolerance. Anything that made the arithmetic depend on how the samples
    // were cut, such as another order of summing, would fail here.
    QCOMPARE(fed->turns, whole->turns);
    QCOMPARE(fed->centroids, whole->centroids);
}

void SpeechModelAdapterTest::clusteringRespectsTheBounds()
{
    // Two pairs of nearly parallel vectors, the pairs almost at right angles to each other. Free
    // of bounds they form two clusters, numbered by first appearance.
    const std::vector<std::vector<float>> e{{1, 0}, {0.99f, 0.1f}, {0, 1}, {0.1f, 0.99f}};
    QCOMPARE(Diarizer::cluster(e, {0.5, 0.2, 8, std::nullopt, std::nullopt}), (std::vector<int>{0, 0, 1, 1}));
    // The last option is the upper bound on speakers and the one before it the lower. An upper
    // bound of 1 joins even the distant pairs, while a lower bound of 4 keeps the close ones
    // apart.
    QCOMPARE(Diarizer::cluster(e, {0.5, 0.2, 8, std::nullopt, 1}), (std::vector<int>{0, 0, 0, 0}));
    QCOMPARE(Diarizer::cluster(e, {0.5, 0.2, 8, 4, std::nullopt}), (std::vector<int>{0, 1, 2, 3}));
}

void SpeechModelAdapterTest::optionsEquality()
{
    Diarizer::Options a;
    Diarizer::Options b;
    // An optional bound that is set must differ from one left unset, or a changed speaker limit
    // would go unnoticed when options are compared.
    b.maxSpeakers = 3;
    QVERIFY(!(a == b));
    QVERIFY(a == Diarizer::Options{});
}

// Needs only the class declaration, so the slot defined below it is run like the others.
QTEST_GUILESS_MAIN(SpeechModelAdapterTest)
// The shipped manifest is what the pack installer reads at run time: the transcription pack must
// download, over https from the pinned revision, exactly the file the recogniser opens.
void SpeechModelAdapterTest::bundledPackHoldsTheRecogniserModel()
{
    const auto manifest = MeetingModelManifest::fromResources();
    QVERIFY(manifest);
    const auto pack = manifest->pack(meetingPackRawValue(MeetingPackName::Transcription));
    QVERIFY(pack);
    // Checked before first() is used, and it also rules out a second file the recogniser would not
    // open.
    QCOMPARE(pack->files.size(), 1);
    const auto &file = pack->files.first();
    // The installer writes to the manifest's path while the recogniser opens its own constant. If
    // the two drift apart, a finished download would still count as a missing model.
    QCOMPARE(file.path, ParakeetTranscriber::modelFileName);
    QCOMPARE(file.url.scheme(), QStringLiteral("https"));
    QVERIFY(file.url.path().contains(pack->revision));
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    QCOMPARE(file.sha256.size(), 64);
    QVERIFY(manifest->pack(meetingPackRawValue(MeetingPackName::Voices)));
}

#include "tst_SpeechModelAdapter.moc"
