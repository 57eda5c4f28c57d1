// The test-model generator: deterministic output, the header fields where the loaders read them,
// refusal of specs the engines cannot load, and the command-line tool.

#include "modelgen/ModelGen.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace qh;

namespace {

// A file that cannot be opened reads as empty, so two failed reads would compare equal. Tests
// therefore check that writing succeeded before they compare contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// There is no bounds check: the four bytes from offset must lie inside the array.
qint32 int32At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

} // namespace

using WhisperEdit = std::function<void(modelgen::WhisperModelSpec &)>;
using ParakeetEdit = std::function<void(modelgen::ParakeetModelSpec &)>;
// Lets Qt Test carry the edit functions in a data column. Rows wrap their lambda in the alias
// because the streamed type has to match the column's type.
Q_DECLARE_METATYPE(WhisperEdit)
Q_DECLARE_METATYPE(ParakeetEdit)

class ModelGenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameSpecWritesSameBytes();
    void seedChangesOnlyTheWeights();
    void headersCarryTheSpec();
    void presets();
    void rejectsWhisperSpecsTheEngineCannotLoad_data();
    void rejectsWhisperSpecsTheEngineCannotLoad();
    void rejectsParakeetSpecsTheEngineCannotLoad_data();
    void rejectsParakeetSpecsTheEngineCannotLoad();
    void reportsAnUnwritablePath();
    void commandLineToolWritesThePresets();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Shared by the tests and deleted with the test object, so file names must not clash between
    // tests.
    QTemporaryDir m_dir;
    // Valid baseline specs; tests change a copy, because an edit made here would leak into later
    // tests.
    modelgen::WhisperModelSpec m_whisper;
    modelgen::ParakeetModelSpec m_parakeet;
};

// Qt Test runs this before the other slots, which rely on the folder and both specs being ready.
void ModelGenTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_whisper = *modelgen::whisperPreset("test");
    m_parakeet = *modelgen::parakeetPreset("test");
}

void ModelGenTest::sameSpecWritesSameBytes()
{
    // Two separate writes of one spec must agree byte for byte, which rules out timestamps or
    // unseeded random numbers in the output.
    QVERIFY(modelgen::writeWhisperModel(path("w1.bin").toStdString(), m_whisper).ok);
    QVERIFY(modelgen::writeWhisperModel(path("w2.bin").toStdString(), m_whisper).ok);
    QCOMPARE(readAll(path("w1.bin")), readAll(path("w2.bin")));

    QVERIFY(modelgen::writeParakeetModel(path("p1.bin").toStdString(), m_parakeet).ok);
    QVERIFY(modelgen::writeParakeetModel(path("p2.bin").toStdString(), m_parakeet).ok);
    QCOMPARE(readAll(path("p1.bin")), readAll(path("p2.bin")));
}

void ModelGenTest::seedChangesOnlyTheWeights()
{
    modelgen::WhisperModelSpec other = m_whisper;
    other.seed = m_whisper.seed + 1;
    const modelgen::WriteResult a = modelgen::writeWhisperModel(path("seed-a.bin").toStdString(), m_whisper);
    const modelgen::WriteResult b = modelgen::writeWhisperModel(path("seed-b.bin").toStdString(), other);
    QVERIFY(a.ok && b.ok);
    // The seed must not affect the layout, so the sizes agree, and the reported count has to equal
    // the real file size.
    QCOMPARE(a.bytes, b.bytes);
    const QByteArray first = readAll(path("seed-a.bin"));
    const QByteArray second = readAll(path("seed-b.bin"));
    QCOMPARE(qsizetype(a.bytes), first.size());
    // Header, filters and vocabulary (the first ~half megabyte) are the same; the weights differ.
    QCOMPARE(first.left(400000), second.left(400000));
    // Since the first 400000 bytes are equal, any difference found here lies behind them.
    QVERIFY(first != second);
}

void ModelGenTest::headersCarryTheSpec()
{
    // The false argument selects the English-only variant, whose vocabulary is 51864 instead of
    // 51865. Setting F16 makes the last header value 1.
    modelgen::WhisperModelSpec english = *modelgen::whisperPreset("test", false);
    english.ftype = modelgen::FileType::F16;
    QVERIFY(modelgen::writeWhisperModel(path("h-w.bin").toStdString(), english).ok);
    const QByteArray w = readAll(path("h-w.bin"));
    QCOMPARE(qFromLittleEndian<quint32>(w.constData()), 0x67676d6cu);
    const qint32 expected[] = {51864, english.n_audio_ctx, english.n_audio_state, english.n_audio_head,
                               english.n_audio_layer, english.n_text_ctx, english.n_text_state,
                               english.n_text_head, english.n_text_layer, english.n_mels, 1};
    // The header integers follow a four-byte word, so number i sits at 4 + 4 * i. The eleventh is
    // at 44 and ends at 48, where the filters begin.
    for (int i = 0; i < 11; ++i)
        QCOMPARE(int32At(w, 4 + 4 * i), expected[i]);
    QCOMPARE(int32At(w, 48), english.n_mels); // filters: n_mel, then 201 frequency bins
    QCOMPARE(int32At(w, 52), 201);
    // The two filter counts end at 56, and a four-byte value follows for each mel and bin. With 80
    // mels that is 56 + 4 * 80 * 201 = 64376.
    const qsizetype vocabAt = 56 + 4 * english.n_mels * 201;
    QCOMPARE(int32At(w, vocabAt), 50256); // ordinary tokens of an English-only vocabulary

    // Quantised files carry the quantisation version in the file type, as the quantiser writes.
    QVERIFY(modelgen::writeWhisperModel(path("h-q.bin").toStdString(), m_whisper).ok);
    // Offset 44 is the eleventh header value, 4 + 4 * 10. The comparison also requires the "test"
    // preset to be Q8_0.
    QCOMPARE(int32At(readAll(path("h-q.bin")), 44), 2000 + static_cast<qint32>(modelgen::FileType::Q8_0));

    QVERIFY(modelgen::writeParakeetModel(path("h-p.bin").toStdString(), m_parakeet).ok);
    const QByteArray p = readAll(path("h-p.bin"));
    const auto &s = m_parakeet;
    // Fifteen integers here, so the header ends at 4 + 4 * 15 = 64. The order must match the file,
    // with the file type in seventh place.
    const qint32 parakeet[] = {s.n_vocab, s.n_audio_ctx, s.n_audio_state, s.n_audio_head, s.n_audio_layer,
                               s.n_mels, static_cast<qint32>(s.ftype), s.n_fft, s.subsampling_factor,
                               s.n_subsampling_channels, s.n_conv_kernel, s.n_pred_dim, s.n_pred_layers,
                               s.n_tdt_durations, s.n_max_tokens};
    for (int i = 0; i < 15; ++i)
        QCOMPARE(int32At(p, 4 + 4 * i), parakeet[i]);
    QCOMPARE(int32At(p, 64), s.n_mels);
    // A transform of n_fft points has n_fft / 2 + 1 frequency bins, for example 257 for 512.
    QCOMPARE(int32At(p, 68), s.n_fft / 2 + 1);
    // The filter table starts at 72, after its two counts. The window is stored with its length in
    // front, hence the extra 4 in the next offset.
    const qsizetype windowAt = 72 + 4 * s.n_mels * (s.n_fft / 2 + 1);
    QCOMPARE(int32At(p, windowAt), s.n_window);
    const qsizetype durationsAt = windowAt + 4 + 4 * s.n_window;
    // The durations have no count in front of them; their number comes from the header, and they
    // run 0, 1, 2 and so on.
    for (int d = 0; d < s.n_tdt_durations; ++d)
        QCOMPARE(int32At(p, durationsAt + 4 * d), d);
    const qsizetype vocabAtP = durationsAt + 4 * s.n_tdt_durations;
    QCOMPARE(int32At(p, vocabAtP), s.n_vocab);
    // A vocabulary entry is its byte length followed by the bytes without a terminator, so the
    // five characters of "<unk>" start 8 bytes after the count.
    QCOMPARE(int32At(p, vocabAtP + 4), 5);
    QCOMPARE(p.mid(vocabAtP + 8, 5), QByteArray("<unk>"));
}

void ModelGenTest::presets()
{
    const auto tiny = modelgen::whisperPreset("tiny");
    QVERIFY(tiny);
    QCOMPARE(tiny->n_vocab, 51865);
    QCOMPARE(tiny->n_audio_ctx, 1500);
    QCOMPARE(tiny->n_audio_state, 384);
    QCOMPARE(tiny->n_audio_head, 6);
    QCOMPARE(tiny->n_audio_layer, 4);
    QCOMPARE(tiny->n_text_ctx, 448);
    QCOMPARE(tiny->n_text_layer, 4);
    QCOMPARE(tiny->n_mels, 80);
    QCOMPARE(modelgen::whisperPreset("tiny", false)->n_vocab, 51864);
    // Here "small-test" must give the same width as "test".
    QCOMPARE(modelgen::whisperPreset("small-test")->n_audio_state, m_whisper.n_audio_state);
    // Unknown names yield no spec, and the names are separate per engine: "tiny" exists for
    // Whisper but not for Parakeet.
    QVERIFY(!modelgen::whisperPreset("large"));
    QVERIFY(!modelgen::parakeetPreset("tiny"));
    // An empty result from validate() means the spec is accepted.
    QVERIFY(modelgen::validate(*tiny).empty());
    QVERIFY(modelgen::validate(m_whisper).empty());
    QVERIFY(modelgen::validate(m_parakeet).empty());
}

// A row breaks one rule in a copy of the valid test spec, so a refusal can be traced to that edit.
void ModelGenTest::rejectsWhisperSpecsTheEngineCannotLoad_data()
{
    QTest::addColumn<WhisperEdit>("edit");
    QTest::newRow("text width differs") << WhisperEdit([](auto &s) { s.n_text_state = 128; });
    QTest::newRow("width not a head multiple") << WhisperEdit([](auto &s) { s.n_audio_head = 3; });
    QTest::newRow("vocabulary below the special tokens") << WhisperEdit([](auto &s) { s.n_vocab = 1000; });
    // The flag and the vocabulary size must agree. This row flips the flag and keeps the
    // multilingual size; the next keeps the flag and takes the English size.
    QTest::newRow("english flag with multilingual vocabulary") << WhisperEdit([](auto &s) { s.multilingual = false; });
    QTest::newRow("multilingual flag with english vocabulary") << WhisperEdit([](auto &s) { s.n_vocab = 51864; });
    QTest::newRow("width not a q8_0 block multiple") << WhisperEdit([](auto &s) {
        // Q8_0 packs 32 values to a block, and 48 is one and a half blocks. Both widths change
        // together, since unequal widths are refused for their own reason.
        s.n_audio_state = s.n_text_state = 48;
        s.ftype = modelgen::FileType::Q8_0;
    });
    QTest::newRow("no layers") << WhisperEdit([](auto &s) { s.n_text_layer = 0; });
    // The cast forces in a value that the generator does not accept as a file type.
    QTest::newRow("unknown file type") << WhisperEdit([](auto &s) { s.ftype = static_cast<modelgen::FileType>(5); });
}

void ModelGenTest::rejectsWhisperSpecsTheEngineCannotLoad()
{
    QFETCH(WhisperEdit, edit);
    modelgen::WhisperModelSpec spec = m_whisper;
    edit(spec);
    const modelgen::WriteResult result = modelgen::writeWhisperModel(path("rejected.bin").toStdString(), spec);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.empty());
    // A refused spec must leave no file. The rows share this name, so a leftover would also fail
    // the rows after it.
    QVERIFY(!QFile::exists(path("rejected.bin")));
}

void ModelGenTest::rejectsParakeetSpecsTheEngineCannotLoad_data()
{
    QTest::addColumn<ParakeetEdit>("edit");
    QTest::newRow("subsampling other than 8") << ParakeetEdit([](auto &s) { s.subsampling_factor = 4; });
    QTest::newRow("mels not a subsampling multiple") << ParakeetEdit([](auto &s) { s.n_mels = 100; });
    QTest::newRow("even convolution kernel") << ParakeetEdit([](auto &s) { s.n_conv_kernel = 8; });
    QTest::newRow("fft not a power of two") << ParakeetEdit([](auto &s) { s.n_fft = 500; });
    QTest::newRow("window longer than the fft") << ParakeetEdit([](auto &s) { s.n_window = 600; });
    QTest::newRow("vocabulary of one") << ParakeetEdit([](auto &s) { s.n_vocab = 1; });
    QTest::newRow("width not a head multiple") << ParakeetEdit([](auto &s) { s.n_audio_head = 3; });
    QTest::newRow("width not a q4_0 block multiple") << ParakeetEdit([](auto &s) {
        // The same 48 against Q4_0, which also packs 32 values to a block. There is no text width
        // to keep in step here.
        s.n_audio_state = 48;
        s.ftype = modelgen::FileType::Q4_0;
    });
}

void ModelGenTest::rejectsParakeetSpecsTheEngineCannotLoad()
{
    QFETCH(ParakeetEdit, edit);
    modelgen::ParakeetModelSpec spec = m_parakeet;
    edit(spec);
    const modelgen::WriteResult result = modelgen::writeParakeetModel(path("rejected.bin").toStdString(), spec);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.empty());
    QVERIFY(!QFile::exists(path("rejected.bin")));
}

void ModelGenTest::reportsAnUnwritablePath()
{
    // A regular file where a folder should be.
    QFile blocker(path("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The spec is valid, so the failure has to come from opening the file. A regular file used as
    // a folder fails whatever the user's permissions are.
    const modelgen::WriteResult result = modelgen::writeWhisperModel(path("blocker/model.bin").toStdString(), m_whisper);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.empty());
}

void ModelGenTest::commandLineToolWritesThePresets()
{
    const QString tool = QStringLiteral(QUILLHAVEN_MAKE_TEST_MODEL);
    QProcess process;
    process.start(tool, {QStringLiteral("whisper"), QStringLiteral("--preset"), QStringLiteral("test"),
                         QStringLiteral("--english"), path("cli-w.bin")});
    // This is false on a timeout and also when the tool could not be started, so the exit code is
    // read after a real run.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The tool and the library must produce identical bytes, so the tool's default seed has to
    // match the preset's.
    QVERIFY(modelgen::writeWhisperModel(path("lib-w.bin").toStdString(), *modelgen::whisperPreset("test", false)).ok);
    QCOMPARE(readAll(path("cli-w.bin")), readAll(path("lib-w.bin")));

    process.start(tool, {QStringLiteral("parakeet"), QStringLiteral("--preset"), QStringLiteral("small-test"),
                         QStringLiteral("--seed"), QStringLiteral("7"), path("cli-p.bin")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The expected file starts from the "test" spec although the tool was given "small-test"; the
    // two names must mean the same Parakeet model, with the seed as the sole change.
    modelgen::ParakeetModelSpec seven = m_parakeet;
    seven.seed = 7;
    QVERIFY(modelgen::writeParakeetModel(path("lib-p.bin").toStdString(), seven).ok);
    QCOMPARE(readAll(path("cli-p.bin")), readAll(path("lib-p.bin")));

    // An unknown preset must give a non-zero exit code and create no file.
    process.start(tool, {QStringLiteral("parakeet"), QStringLiteral("--preset"), QStringLiteral("huge"), path("cli-x.bin")});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!QFile::exists(path("cli-x.bin")));
}

QTEST_GUILESS_MAIN(ModelGenTest)
#include "tst_ModelGen.moc"
