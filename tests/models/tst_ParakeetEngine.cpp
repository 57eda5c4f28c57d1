// whisper.cpp's Parakeet engine loads the generated Parakeet test model and runs it over real
// speech. The weights are random, so only the shape of the result is checked.

#include "EngineTestSupport.h"
#include "modelgen/ModelGen.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace qh;

// Needed so that the file type can be a column in the data-driven load test.
Q_DECLARE_METATYPE(qh::modelgen::FileType)

class ParakeetEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsWithTheSpecHyperParameters_data();
    void loadsWithTheSpecHyperParameters();
    void transcribesSpeech();

private:
    // Returns an owning handle, which is null if the engine refuses the file; callers check it
    // before use.
    test::ParakeetContextPtr load(const QString &path);

    QTemporaryDir m_dir;
    QString m_modelPath;
    modelgen::ParakeetModelSpec m_spec;
    std::vector<float> m_speech;
};

void ParakeetEngineTest::initTestCase()
{
    // Comes before any model is loaded, so that loading messages are already filtered.
    test::quietEngineLogs();
    QVERIFY(m_dir.isValid());
    m_speech = test::readMono16kWav(test::sharedPath("audio/jfk.wav"));
    // The reader returns an empty vector for any failure, so one size check covers them all. More
    // than 160000 samples means over ten seconds of speech.
    QVERIFY2(m_speech.size() > 16000 * 10, "jfk.wav is missing or not 16-bit mono 16 kHz");

    m_spec = *modelgen::parakeetPreset("test");
    m_modelPath = m_dir.filePath(QStringLiteral("parakeet-test.bin"));
    const modelgen::WriteResult written = modelgen::writeParakeetModel(m_modelPath.toStdString(), m_spec);
    QVERIFY2(written.ok, written.error.c_str());
}

test::ParakeetContextPtr ParakeetEngineTest::load(const QString &path)
{
    parakeet_context_params cparams = parakeet_context_default_params();
    // Keeps the run on the CPU, so the test does not depend on a graphics device.
    cparams.use_gpu = false;
    // The temporary UTF-8 array lives until the end of the full expression, so the pointer stays
    // valid during the call.
    return test::ParakeetContextPtr(parakeet_init_from_file_with_params(path.toUtf8().constData(), cparams));
}

void ParakeetEngineTest::loadsWithTheSpecHyperParameters_data()
{
    QTest::addColumn<modelgen::FileType>("ftype");
    // Every file type the generator offers must load: each stores the matrices differently.
    for (const auto ftype : {modelgen::FileType::F32, modelgen::FileType::F16, modelgen::FileType::Q4_0,
                             modelgen::FileType::Q4_1, modelgen::FileType::Q5_0, modelgen::FileType::Q5_1,
                             modelgen::FileType::Q8_0})
        QTest::addRow("%s", modelgen::fileTypeName(ftype).data()) << ftype;
}

void ParakeetEngineTest::loadsWithTheSpecHyperParameters()
{
    QFETCH(modelgen::FileType, ftype);
    modelgen::ParakeetModelSpec spec = m_spec;
    spec.ftype = ftype;
    // The type name goes into the file name, so rows do not overwrite each other's model or the
    // one used for transcription.
    const QString path = m_dir.filePath(QStringLiteral("parakeet-%1.bin").arg(QString::fromUtf8(modelgen::fileTypeName(ftype).data())));
    const modelgen::WriteResult written = modelgen::writeParakeetModel(path.toStdString(), spec);
    QVERIFY2(written.ok, written.error.c_str());

    const test::ParakeetContextPtr ctx = load(path);
    QVERIFY(ctx);
    QCOMPARE(parakeet_model_n_vocab(ctx.get()), spec.n_vocab);
    QCOMPARE(parakeet_model_n_audio_ctx(ctx.get()), spec.n_audio_ctx);
    QCOMPARE(parakeet_model_n_audio_state(ctx.get()), spec.n_audio_state);
    QCOMPARE(parakeet_model_n_audio_layer(ctx.get()), spec.n_audio_layer);
    QCOMPARE(parakeet_model_n_mels(ctx.get()), spec.n_mels);
    // The blank token follows the vocabulary; "<unk>" is the first piece.
    QCOMPARE(parakeet_token_blank(ctx.get()), spec.n_vocab);
    QCOMPARE(parakeet_token_unk(ctx.get()), 0);
    QCOMPARE(QString::fromUtf8(parakeet_token_to_str(ctx.get(), 0)), QStringLiteral("<unk>"));
}

void ParakeetEngineTest::transcribesSpeech()
{
    const test::ParakeetContextPtr ctx = load(m_modelPath);
    QVERIFY(ctx);

    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = 1; // many small decoder graphs: a second thread mostly spins
    params.no_context = true;
    int tokenCallbacks = 0;
    // The engine takes a plain function pointer, so the lambda cannot capture; the counter reaches
    // it through the user pointer instead.
    params.new_token_callback = [](parakeet_context *, parakeet_state *, const parakeet_token_data *, void *user) {
        ++*static_cast<int *>(user);
    };
    // Points at a local variable, which must outlive the parakeet_full call below.
    params.new_token_callback_user_data = &tokenCallbacks;
    QCOMPARE(parakeet_full(ctx.get(), params, m_speech.data(), static_cast<int>(m_speech.size())), 0);

    // Parakeet reports input that fits its context as one segment.
    QCOMPARE(parakeet_full_n_segments(ctx.get()), 1);
    const int tokens = parakeet_full_n_tokens(ctx.get(), 0);
    QVERIFY(tokens > 0);
    // The callback has to fire once per token that ends up in the result, with none repeated or
    // skipped.
    QCOMPARE(tokenCallbacks, tokens);
    QVERIFY(!QString::fromUtf8(parakeet_full_get_segment_text(ctx.get(), 0)).trimmed().isEmpty());

    // Segment and token times count 10-ms mel frames (one encoder frame is eight of them).
    const qint64 segmentEnd = parakeet_full_get_segment_t1(ctx.get(), 0);
    // Dividing samples by the hop gives frames: at 10 ms a frame, ten seconds of audio are 1000
    // frames.
    const qint64 audioFrames = static_cast<qint64>(m_speech.size()) / PARAKEET_HOP_LENGTH;
    // Two frames, or 20 ms, of rounding at the end are accepted.
    QVERIFY2(std::abs(segmentEnd - audioFrames) <= 2, qPrintable(QString::number(segmentEnd)));
    for (int t = 0; t < tokens; ++t) {
        const parakeet_token_data data = parakeet_full_get_token_data(ctx.get(), 0, t);
        // The blank token's id equals n_vocab, so the strict upper bound also proves that no blank
        // is reported as text.
        QVERIFY(data.id >= 0 && data.id < m_spec.n_vocab);
        QVERIFY(data.p >= 0.0f && data.p <= 1.0f);
        // A probability of exactly 0 would pass the range check above, but its logarithm would be
        // minus infinity.
        QVERIFY(std::isfinite(data.plog));
        // Equal times are allowed, so a token may have zero length but cannot end before it
        // starts.
        QVERIFY(data.t0 >= 0 && data.t0 <= data.t1);
    }
}

QTEST_GUILESS_MAIN(ParakeetEngineTest)
#include "tst_ParakeetEngine.moc"
