// whisper.cpp loads the generated Whisper test models and transcribes real speech with them.
// The weights are random, so only the shape of the result is checked, never its words.

#include "EngineTestSupport.h"
#include "modelgen/ModelGen.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace qh;

// Test data columns carry their values through Qt's metatype system, which this makes the enum
// known to. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qh::modelgen::FileType)

class WhisperEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the data and test functions, which need the directory for the models and the
    // samples for transcription.
    void initTestCase();
    void loadsWithTheSpecHyperParameters_data();
    void loadsWithTheSpecHyperParameters();
    void transcribesSpeech_data();
    void transcribesSpeech();

private:
    // Returns the path of a model file for this pair of parameters, or an empty string on failure,
    // which both callers check before loading.
    QString writeModel(bool multilingual, modelgen::FileType ftype);

    // Shared by all rows, so a model written for one can be reused by another. The directory and
    // its files go when the test object is destroyed.
    QTemporaryDir m_dir;
    std::vector<float> m_speech;
};

void WhisperEngineTest::initTestCase()
{
    test::quietEngineLogs();
    QVERIFY(m_dir.isValid());
    m_speech = test::readMono16kWav(test::sharedPath("audio/jfk.wav"));
    QVERIFY2(m_speech.size() > 16000 * 10, "jfk.wav is missing or not 16-bit mono 16 kHz");
}

QString WhisperEngineTest::writeModel(bool multilingual, modelgen::FileType ftype)
{
    auto spec = modelgen::whisperPreset("test", multilingual);
    if (!spec)
        return {};
    spec->ftype = ftype;
    // Both parameters are part of the name, so models that differ in either never share a file.
    const QString path = m_dir.filePath(QStringLiteral("whisper-test-%1-%2.bin")
                                            .arg(multilingual ? "ml" : "en")
                                            .arg(QString::fromUtf8(modelgen::fileTypeName(ftype).data())));
    // The transcription rows use pairs that the loading rows have already written, so those models
    // are generated only once per run.
    if (QFile::exists(path))
        return path;
    const modelgen::WriteResult written = modelgen::writeWhisperModel(path.toStdString(), *spec);
    // The generator's reason goes to the test log here, since the caller sees only the empty path.
    if (!written.ok) {
        qWarning("%s", written.error.c_str());
        return {};
    }
    return path;
}

void WhisperEngineTest::loadsWithTheSpecHyperParameters_data()
{
    QTest::addColumn<bool>("multilingual");
    QTest::addColumn<modelgen::FileType>("ftype");
    const modelgen::FileType preset = modelgen::whisperPreset("test")->ftype;
    QTest::newRow("multilingual") << true << preset;
    QTest::newRow("english-only") << false << preset;
    // Every file type the generator offers must load: each stores the matrices differently.
    for (const auto ftype : {modelgen::FileType::F32, modelgen::FileType::F16, modelgen::FileType::Q4_0,
                             modelgen::FileType::Q4_1, modelgen::FileType::Q5_0, modelgen::FileType::Q5_1,
                             modelgen::FileType::Q8_0}) {
        // The preset's own type is already covered by the "multilingual" row above.
        if (ftype != preset)
            QTest::addRow("multilingual-%s", modelgen::fileTypeName(ftype).data()) << true << ftype;
    }
}

void WhisperEngineTest::loadsWithTheSpecHyperParameters()
{
    QFETCH(bool, multilingual);
    QFETCH(modelgen::FileType, ftype);
    const QString path = writeModel(multilingual, ftype);
    QVERIFY(!path.isEmpty());

    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    const test::WhisperContextPtr ctx(whisper_init_from_file_with_params(path.toUtf8().constData(), cparams));
    QVERIFY(ctx);

    // The spec is built again the same way as in writeModel, including the file type override;
    // without that, the rows for other types would be compared with the preset's type.
    auto spec = *modelgen::whisperPreset("test", multilingual);
    spec.ftype = ftype;
    QCOMPARE(whisper_is_multilingual(ctx.get()), multilingual ? 1 : 0);
    QCOMPARE(whisper_model_n_vocab(ctx.get()), spec.n_vocab);
    QCOMPARE(whisper_model_n_audio_ctx(ctx.get()), spec.n_audio_ctx);
    QCOMPARE(whisper_model_n_audio_state(ctx.get()), spec.n_audio_state);
    QCOMPARE(whisper_model_n_audio_layer(ctx.get()), spec.n_audio_layer);
    QCOMPARE(whisper_model_n_text_layer(ctx.get()), spec.n_text_layer);
    QCOMPARE(whisper_model_n_mels(ctx.get()), spec.n_mels);
    // The cast compares the enumerator's number with the one whisper.cpp reports, so the
    // enumerators have to keep whisper.cpp's numbering.
    QCOMPARE(whisper_model_ftype(ctx.get()), static_cast<int>(spec.ftype));
    // whisper.cpp names model types by encoder depth only; one layer is none of the known sizes.
    QCOMPARE(QString::fromUtf8(whisper_model_type_readable(ctx.get())), QStringLiteral("unknown"));

    // The special tokens sit where whisper.cpp expects them and have their reserved names.
    QCOMPARE(whisper_token_eot(ctx.get()), multilingual ? 50257 : 50256);
    // Both ids are one higher in the multilingual vocabulary: 50256 becomes 50257 for the end of
    // text, and 50363 becomes 50364 for the first timestamp.
    QCOMPARE(whisper_token_beg(ctx.get()), multilingual ? 50364 : 50363);
    QCOMPARE(QString::fromUtf8(whisper_token_to_str(ctx.get(), whisper_token_eot(ctx.get()))), QStringLiteral("[_EOT_]"));
    // An unknown language gives a negative id, so that is ruled out before the id is used to look
    // up a token. Language tokens come before the timestamps.
    if (multilingual)
        QVERIFY(whisper_lang_id("de") >= 0 && whisper_token_lang(ctx.get(), whisper_lang_id("de")) < whisper_token_beg(ctx.get()));
    // Ordinary tokens are readable ASCII text.
    const QString word = QString::fromUtf8(whisper_token_to_str(ctx.get(), 1000));
    // Rejects a token of nothing but blanks, which the range check below would let through, as it
    // accepts the space (0x20).
    QVERIFY(!word.trimmed().isEmpty());
    for (const QChar c : word)
        QVERIFY(c.unicode() >= 0x20 && c.unicode() < 0x7f);
}

void WhisperEngineTest::transcribesSpeech_data()
{
    QTest::addColumn<bool>("multilingual");
    QTest::addColumn<modelgen::FileType>("ftype");
    const modelgen::FileType preset = modelgen::whisperPreset("test")->ftype;
    QTest::newRow("multilingual") << true << preset;
    QTest::newRow("english-only") << false << preset;
    QTest::newRow("multilingual-f16") << true << modelgen::FileType::F16; // the trained models' usual type
}

void WhisperEngineTest::transcribesSpeech()
{
    QFETCH(bool, multilingual);
    QFETCH(modelgen::FileType, ftype);
    const QString path = writeModel(multilingual, ftype);
    QVERIFY(!path.isEmpty());

    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    const test::WhisperContextPtr ctx(whisper_init_from_file_with_params(path.toUtf8().constData(), cparams));
    QVERIFY(ctx);

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 1; // many small decoder graphs: a second thread mostly spins
    // A fixed language keeps the multilingual model from detecting one, which would be arbitrary
    // with random weights.
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    // Needed for the per-token t0 and t1 checked below, which whisper.cpp fills in only when
    // asked.
    params.token_timestamps = true;
    // Random weights cannot be relied on to produce an end-of-text token, so this bounds how long
    // decoding goes on.
    params.max_tokens = 24;
    params.temperature_inc = 0.0f; // a random model always "fails"; no fallback re-runs
    // Zero means success. The segments and tokens read below are held by the context, so it has to
    // stay alive until the last check.
    QCOMPARE(whisper_full(ctx.get(), params, m_speech.data(), static_cast<int>(m_speech.size())), 0);

    const int segments = whisper_full_n_segments(ctx.get());
    QVERIFY(segments > 0);
    QString text;
    int tokens = 0;
    for (int s = 0; s < segments; ++s) {
        text += QString::fromUtf8(whisper_full_get_segment_text(ctx.get(), s));
        const qint64 t0 = whisper_full_get_segment_t0(ctx.get(), s);
        const qint64 t1 = whisper_full_get_segment_t1(ctx.get(), s);
        // Equal times are accepted, so a segment may have no length, but it may not run backwards
        // or start before the audio.
        QVERIFY2(t0 >= 0 && t0 <= t1, qPrintable(QStringLiteral("segment %1: %2..%3").arg(s).arg(t0).arg(t1)));
        // The index t restarts with each segment while tokens keeps counting across them all.
        for (int t = 0; t < whisper_full_n_tokens(ctx.get(), s); ++t, ++tokens) {
            const whisper_token_data data = whisper_full_get_token_data(ctx.get(), s, t);
            QVERIFY(data.p >= 0.0f && data.p <= 1.0f);
            // Checked besides the probability because a p of 0 is within range while its logarithm
            // is minus infinity.
            QVERIFY(std::isfinite(data.plog));
            QVERIFY(data.t0 >= 0 && data.t0 <= data.t1);
        }
    }
    // Without at least one token the checks in the inner loop would never have run, and the test
    // would pass without testing them.
    QVERIFY(tokens > 0);
    // Single segments may be blank; only the joined text has to contain something.
    QVERIFY2(!text.trimmed().isEmpty(), "the run produced no text");
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(WhisperEngineTest)
#include "tst_WhisperEngine.moc"
