// The whisper.cpp wrapper on a generated model and real speech. The weights are random, so only
// the shape of a run is checked, never its words.

#include "speech/WhisperContext.h"

#include "SpeechTestSupport.h"

#include "audio/PCM16WAVFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace qh;

// Each test builds contexts of its own, since a context carries state from one run to the next;
// what they share is the model file and the speech, both made once in initTestCase.
class WhisperContextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void defaultThreadCount_data();
    void defaultThreadCount();
    void loadFailureNamesThePath();
    void loadRefusesACutModelFile_data();
    void loadRefusesACutModelFile();
    void runsAndLeavesOutSpecialTokens();
    void detectsLanguages();
    void aRecordingShorterThanAFrameIsReadWithinItself();
    void detectAndRunMatchesDetectThenRun_data();
    void detectAndRunMatchesDetectThenRun();
    void releasedContextFailsWithoutWhisper();
    void abortReachesARunningInference();
    void twoRunsAtOnceMatchOneAtATime();
    void aSecondRunGoesBesideALongOne();

private:
    // Holds the generated model and the cut copies of it, and deletes them with the test object.
    QTemporaryDir m_dir;
    QString m_model;
    // Up to four seconds of speech in the shared form that the context's calls take.
    SampleBuffer m_speech;
    // Up to eleven seconds of the same recording as plain samples, from which tests cut pieces of
    // the length they need.
    std::vector<float> m_jfk;
};

// A failed check here makes Qt Test skip the test functions, so they can rely on the model and the
// speech being there.
void WhisperContextTest::initTestCase()
{
    test::quietEngineLogs();
    m_model = m_dir.filePath(QStringLiteral("whisper-test.bin"));
    QVERIFY(test::writeTestWhisperModel(m_model));
    // Samples are counted at 16,000 a second, so this asks for 64,000 of them.
    auto samples = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 16000 * 4);
    QVERIFY(samples.ok());
    m_speech = makeSampleBuffer(std::move(samples.value()));
    auto jfk = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 16000 * 11);
    QVERIFY(jfk.ok());
    m_jfk = std::move(jfk.value());
}

// The rows fit "processors minus two, held between 1 and 8": 4 gives 2, 10 gives 8, 16 stops at 8,
// and 1 or 2 still give one thread.
void WhisperContextTest::defaultThreadCount_data()
{
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("threads");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("4") << 4 << 2;
    QTest::newRow("10") << 10 << 8;
    QTest::newRow("16") << 16 << 8;
}

// Besides the thread count this pins the default options, which do not depend on the row and are
// checked again with each one.
void WhisperContextTest::defaultThreadCount()
{
    QFETCH(int, processors);
    QFETCH(int, threads);
    QCOMPARE(WhisperDecodingOptions::defaultThreadCount(processors), threads);
    const auto &d = WhisperDecodingOptions::defaults();
    QCOMPARE(d.temperature, 0.0f);
    QVERIFY(d.noContext && !d.singleSegment && !d.tokenTimestamps && !d.vadModelPath);
    QCOMPARE(d.vadSpeechPadMs, 30);
}

void WhisperContextTest::loadFailureNamesThePath()
{
    WhisperContext context(test::quickOptions());
    const QString path = m_dir.filePath(QStringLiteral("missing.bin"));
    const auto loaded = test::wait(context.load(path));
    QVERIFY(!loaded.ok());
    // The error carries the path, so comparing whole errors also proves that the right file is
    // named.
    QCOMPARE(loaded.error(), LocalTranscriptionError::modelLoadFailed(path));
    QCOMPARE(loaded.error().errorDescription(), QStringLiteral("Quillhaven could not load the model at %1.").arg(path));
    QVERIFY(!context.hasModel());
}

namespace {

// Where the parts of a Whisper model file start: the mel filters follow the 48-byte header, the
// vocabulary (a count, then length-prefixed words) the filters, and the tensors the vocabulary.
struct ModelLayout {
    qint64 vocabulary = 0;
    qint64 secondWord = 0;
    qint64 tensors = 0;
    qint64 firstTensorData = 0;
};

// Walks the file by the counts and lengths stored in it, so the cuts stay at the right places when
// the generated model changes size. The file must be whole: nothing here checks that an offset
// lies inside it.
ModelLayout layoutOf(const QByteArray &file)
{
    const auto int32At = [&](qint64 at) {
        int32_t value = 0;
        // Copied rather than read through a cast pointer, since word lengths put later fields at
        // offsets that need not be multiples of four.
        std::memcpy(&value, file.constData() + at, sizeof value);
        return value;
    };
    ModelLayout layout;
    const qint64 filters = 48;
    // Two 32-bit counts come first, then one 4-byte float for each pair. Counts of 80 and 201
    // would put the vocabulary at 48 + 8 + 80 * 201 * 4 = 64376.
    layout.vocabulary = filters + 8 + qint64(int32At(filters)) * int32At(filters + 4) * 4;
    // Steps over the word count to the first word's length.
    qint64 at = layout.vocabulary + 4;
    for (int32_t word = 0, words = int32At(layout.vocabulary); word < words; ++word) {
        // A word takes its 4-byte length plus that many bytes, so a 3-byte word moves the offset
        // by 7.
        at += 4 + int32At(at);
        if (word == 0)
            layout.secondWord = at;
    }
    layout.tensors = at;
    // A tensor starts with three 32-bit fields, the first its number of dimensions and the second
    // the length of its name; the dimensions and the name follow. Two dimensions and a 10-byte
    // name put the data 12 + 8 + 10 = 30 bytes on.
    layout.firstTensorData = at + 12 + 4 * qint64(int32At(at)) + int32At(at + 4);
    return layout;
}

} // namespace

void WhisperContextTest::loadRefusesACutModelFile_data()
{
    QFile file(m_model);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const ModelLayout layout = layoutOf(whole);
    // Makes sure that the offsets taken from the file land inside it before cuts are made from
    // them.
    QVERIFY(layout.firstTensorData < whole.size());

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("magic and a word") << QByteArrayLiteral("lmgg model");
    // The header's fields are four bytes wide, so 30 ends in the middle of one, while 28 in the
    // next row ends exactly after the seventh.
    QTest::newRow("header cut") << whole.left(30);
    QTest::newRow("header cut on a field") << whole.left(28);
    // Six bytes short takes away the last float and half of the one before it.
    QTest::newRow("filters cut") << whole.left(layout.vocabulary - 6);
    // Five bytes reach past the second word's length and one byte into the word itself.
    QTest::newRow("vocabulary cut inside a word") << whole.left(layout.secondWord + 5);
    // Everything up to here reads as whole words; only the count at the start of the vocabulary
    // tells that more should follow.
    QTest::newRow("vocabulary cut between words") << whole.left(layout.secondWord);
    // Header, filters and vocabulary are complete, so no read comes up short before the tensors:
    // their absence has to be noticed in its own right.
    QTest::newRow("zero tensors") << whole.left(layout.tensors);
    // Eight bytes hold two of the three fields that open a tensor.
    QTest::newRow("first tensor's header cut") << whole.left(layout.tensors + 8);
    QTest::newRow("inside the first tensor") << whole.left(layout.firstTensorData + 10);
    QTest::newRow("halfway") << whole.left(whole.size() / 2);
    QTest::newRow("last byte missing") << whole.left(whole.size() - 1);
}

void WhisperContextTest::loadRefusesACutModelFile()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("cut.bin"));
    QFile file(path);
    // The rows write to the same path, so without truncation a short row could keep the tail of a
    // longer one before it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing writes out what QFile still buffers; the load below opens the path on its own and
    // must see all the bytes.
    file.close();

    WhisperContext context(test::quickOptions());
    const auto loaded = test::wait(context.load(path));
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.error(), LocalTranscriptionError::modelLoadFailed(path));
    QVERIFY(!context.hasModel());
}

void WhisperContextTest::runsAndLeavesOutSpecialTokens()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    // Options given to a run take the place of the context's, which is how token times are turned
    // on here for one run.
    WhisperDecodingOptions timed = test::quickOptions();
    timed.tokenTimestamps = true;
    const WhisperRun run = test::wait(context.run(m_speech, QStringLiteral("en"), timed, nullptr));
    QCOMPARE(run.status, WhisperRun::Status::Succeeded);
    QCOMPARE(run.languageCode, std::optional<QString>(QStringLiteral("en")));
    QVERIFY(!run.segments.empty());
    for (const auto &segment : run.segments) {
        // An empty span is allowed: start and end may be equal, for segments as for tokens.
        QVERIFY(segment.start <= segment.end);
        for (const auto &token : segment.tokens) {
            // Special tokens print as "[_...]" in whisper.cpp; none may come through.
            QVERIFY2(!token.bytes.startsWith("[_"), token.bytes.constData());
            QVERIFY(token.probability >= 0 && token.probability <= 1);
            QVERIFY(token.start <= token.end);
        }
    }
}

void WhisperContextTest::detectsLanguages()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    const auto map = test::wait(context.detectLanguage(m_speech));
    QVERIFY(map.has_value());
    // With random weights the winner means nothing, so only the presence of known codes is
    // checked.
    QVERIFY(map->contains(QStringLiteral("en")));
    QVERIFY(map->contains(QStringLiteral("de")));
}

// A few samples (a recording a refused write cut short): the engine analyses them without reading
// past their end (the sanitizer run sees any such read), and finds nothing to say.
void WhisperContextTest::aRecordingShorterThanAFrameIsReadWithinItself()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    // 54 samples last about 3.4 ms. They are copied into a vector of their own, so that no further
    // speech lies behind them to hide a read past the end.
    const SampleBuffer few = makeSampleBuffer(std::vector<float>(m_speech->begin(), m_speech->begin() + 54));
    const WhisperRun run = test::wait(context.run(few, QStringLiteral("en"), test::quickOptions(), nullptr));
    QCOMPARE(run.status, WhisperRun::Status::Succeeded);
    QVERIFY(test::wait(context.detectLanguage(few)).has_value());
}

// The chooser a row decodes with: always one language, or the most probable detected one.
enum Chooser { English, German, TopDetected };

// A row gives the chooser, the language guessed beforehand, the lengths of the pieces run one
// after another, and two options. Several lengths in a row matter because the second and later
// pieces meet the state left by those before.
void WhisperContextTest::detectAndRunMatchesDetectThenRun_data()
{
    QTest::addColumn<int>("chooser");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("lengthsMs");
    QTest::addColumn<bool>("temperatureFallback");
    QTest::addColumn<int>("runThreads");
    const QList<int> cuts{4000, 1500, 9000, 2500, 6000};
    // The guess right: one encoder pass serves detection and decoding.
    QTest::newRow("expected is chosen") << int(English) << QStringLiteral("en") << cuts << false << 1;
    // The guess wrong: the run stops after the encoder and is made again.
    QTest::newRow("expected is not chosen") << int(German) << QStringLiteral("en") << cuts << false << 1;
    QTest::newRow("chosen by detection") << int(TopDetected) << QStringLiteral("en") << cuts << false << 1;
    // Sampling at higher temperatures draws on the state's generator: a run stopped for another
    // language must not have moved it.
    QTest::newRow("temperature fallback, guess wrong") << int(German) << QStringLiteral("en") << QList<int>{3000, 5000, 2000} << true << 1;
    QTest::newRow("temperature fallback, by detection") << int(TopDetected) << QStringLiteral("fr") << QList<int>{3000, 5000, 2000} << true << 1;
    // Detection counts threads as the context's own options do; decoding as the run's.
    QTest::newRow("run threads differ") << int(TopDetected) << QStringLiteral("en") << QList<int>{4000, 7000} << false << 2;
    // Under 100 ms whisper.cpp encodes nothing; past 30 s it encodes more than one window.
    QTest::newRow("under 100 ms") << int(TopDetected) << QStringLiteral("en") << QList<int>{60, 4000, 80} << false << 1;
    QTest::newRow("over one window") << int(German) << QStringLiteral("de") << QList<int>{34000, 4000} << false << 1;
    QTest::newRow("over one window, guess wrong") << int(English) << QStringLiteral("de") << QList<int>{34000} << false << 1;
}

// Runs the same pieces down two paths, detectLanguage then run on one context and detectAndRun on
// the other, and asks for equal results piece by piece. Equality is exact, probabilities included,
// so detectAndRun may save work but not change an answer.
void WhisperContextTest::detectAndRunMatchesDetectThenRun()
{
    QFETCH(int, chooser);
    QFETCH(QString, expected);
    QFETCH(QList<int>, lengthsMs);
    QFETCH(bool, temperatureFallback);
    QFETCH(int, runThreads);

    WhisperDecodingOptions options = test::quickOptions(6);
    options.tokenTimestamps = true;
    if (temperatureFallback)
        options.temperatureIncrement = 0.4f;
    // The contexts keep the first set of options and the runs get this copy, so the two thread
    // counts can differ.
    WhisperDecodingOptions runOptions = options;
    runOptions.threadCount = runThreads;
    // Each path on a context of its own, both through the same segments in the same order: a
    // state carries its sampling generator from one run to the next.
    WhisperContext separate(options);
    WhisperContext shared(options);
    QVERIFY(test::wait(separate.load(m_model)).ok());
    QVERIFY(test::wait(shared.load(m_model)).ok());

    // Both paths choose through this one function, so a difference in the result cannot come from
    // the choice.
    const auto choose = [chooser](const std::optional<LanguageProbabilities> &p) {
        if (chooser == English)
            return QStringLiteral("en");
        if (chooser == German)
            return QStringLiteral("de");
        QString top = QStringLiteral("en");
        // Starts below any probability, so that even a map of zeros yields one of its own keys.
        // The strict comparison further down keeps the earlier key on a tie.
        float best = -1;
        // Without a map the iterator is a default one; the test of p comes before it is compared
        // or read, the loop is skipped and "en" is returned.
        for (auto it = p ? p->cbegin() : LanguageProbabilities::const_iterator(); p && it != p->cend(); ++it) {
            if (it.value() > best) {
                best = it.value();
                top = it.key();
            }
        }
        return top;
    };

    // Kept across the pieces, so each goes on in the recording where the last one stopped instead
    // of repeating its start.
    size_t offset = 0;
    for (const int ms : lengthsMs) {
        std::vector<float> samples;
        // 16 samples make a millisecond: 4000 ms is 64,000 samples.
        const size_t count = size_t(ms) * 16;
        // Goes round the recording as often as needed. With 176,000 samples in it, 34,000 ms needs
        // 544,000: three whole passes and 16,000 more, which leaves the offset at 16,000 for the
        // next piece. An empty recording would never end the loop.
        while (samples.size() < count) {
            const size_t take = std::min(count - samples.size(), m_jfk.size() - offset);
            samples.insert(samples.end(), m_jfk.begin() + std::ptrdiff_t(offset), m_jfk.begin() + std::ptrdiff_t(offset + take));
            offset = (offset + take) % m_jfk.size();
        }
        const SampleBuffer buffer = makeSampleBuffer(std::move(samples));

        // Before: detect, choose, decode.
        const auto detected = test::wait(separate.detectLanguage(buffer));
        const QString language = choose(detected);
        const WhisperRun before = test::wait(separate.run(buffer, language, runOptions, nullptr));

        // Now: one call.
        std::optional<LanguageProbabilities> seen;
        int calls = 0;
        // Captures locals by reference, which holds because the wait below does not go on until
        // the call has answered.
        WhisperLanguageChooser recording = [&](const std::optional<LanguageProbabilities> &p) {
            seen = p;
            ++calls;
            return choose(p);
        };
        const WhisperRun now = test::wait(shared.detectAndRun(buffer, expected, recording, runOptions, nullptr));

        const QByteArray where = QByteArray::number(ms) + " ms";
        // Once exactly: a wrong guess makes the run start again, but must not ask the chooser a
        // second time.
        QVERIFY2(calls == 1, where.constData());
        // Detection may have no answer for a piece. Both paths must agree on that first, which
        // also makes it valid to read through seen in the block below.
        QVERIFY2(seen.has_value() == detected.has_value(), where.constData());
        if (detected) {
            QVERIFY2(seen->keys() == detected->keys(), where.constData());
            // Compares floats without tolerance on purpose; the message prints twelve digits so
            // that a difference in the last bits can be seen.
            for (auto it = detected->cbegin(); it != detected->cend(); ++it)
                QVERIFY2(seen->value(it.key()) == it.value(), QByteArray(where + " " + it.key().toUtf8() + " " + QByteArray::number(seen->value(it.key()), 'g', 12) + " " + QByteArray::number(it.value(), 'g', 12)).constData());
        }
        QCOMPARE(now.status, before.status);
        QCOMPARE(now.languageCode, before.languageCode);
        // A failed QCOMPARE returns from the test, so the loop below never indexes past the
        // shorter list.
        QCOMPARE(now.segments.size(), before.segments.size());
        for (size_t i = 0; i < before.segments.size(); ++i) {
            // Text and tokens are compared ahead of the whole segment to tell which part differs;
            // the last check covers what remains, such as the times.
            QCOMPARE(now.segments[i].text, before.segments[i].text);
            QCOMPARE(now.segments[i].tokens, before.segments[i].tokens);
            QVERIFY2(now.segments[i] == before.segments[i], where.constData());
        }
    }
}

void WhisperContextTest::releasedContextFailsWithoutWhisper()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    // The release yields no value, while wait hands one back, so the continuation supplies a
    // dummy.
    test::wait(context.releaseModel().then([] { return true; }));
    QVERIFY(!context.hasModel());
    // Goes through the ordinary call after the release: it has to answer with a failure, not hang
    // or leave the future without a result.
    const WhisperRun run = test::wait(context.run(m_speech, std::nullopt, std::nullopt, nullptr));
    QCOMPARE(run.status, WhisperRun::Status::Failed);
    QVERIFY(run.segments.empty());
    QVERIFY(!test::wait(context.detectLanguage(m_speech)).has_value());
}

void WhisperContextTest::abortReachesARunningInference()
{
    // No token limit and whisper.cpp's temperature fallback: seconds of work unless the abort
    // stops it.
    WhisperDecodingOptions slow;
    slow.threadCount = 2;
    WhisperContext context(slow);
    QVERIFY(test::wait(context.load(m_model)).ok());
    // Shared between this test, the run and the timer, so it lives until the last of them lets go.
    auto flag = std::make_shared<WhisperAbortFlag>();
    // Started without waiting, because the timer that raises the flag needs this thread's event
    // loop to turn.
    auto result = test::start(context.run(m_speech, QStringLiteral("en"), std::nullopt, flag));
    QTimer::singleShot(50, [flag] { flag->abort(); });
    // 30 seconds is an upper limit, not the expected time; the macro turns the event loop and
    // returns as soon as a result is there.
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
    QCOMPARE((*result)->status, WhisperRun::Status::Aborted);
    // What was decoded before the abort is not handed out as a partial result.
    QVERIFY((*result)->segments.empty());
}

// Two runs at once, the second in a state of its own over the same weights, decode what the same
// runs one at a time do, language detection on the way included; the model's release waits for
// both and fails what comes after on either.
void WhisperContextTest::twoRunsAtOnceMatchOneAtATime()
{
    WhisperDecodingOptions options = test::quickOptions(6);
    options.tokenTimestamps = true;
    WhisperContext alone(options);
    WhisperContext paired(options);
    QVERIFY(test::wait(alone.load(m_model)).ok());
    QVERIFY(test::wait(paired.load(m_model)).ok());
    paired.setConcurrentRuns(2);
    QCOMPARE(paired.concurrentRuns(), 2);
    // The pieces differ in content and length: the first covers seconds 0 to 5, the second starts
    // at second 4 and runs to the end. Results mixed up between the two runs would show.
    const SampleBuffer first = makeSampleBuffer(std::vector<float>(m_jfk.begin(), m_jfk.begin() + 16000 * 5));
    const SampleBuffer second = makeSampleBuffer(std::vector<float>(m_jfk.begin() + 16000 * 4, m_jfk.end()));
    // Slots 0 and 1 take what the lone runs detected, 2 and 3 what the paired runs did.
    std::vector<std::optional<LanguageProbabilities>> seen(4);
    const auto choose = [&seen](int i) {
        // The slot number is captured by value, since the chooser outlives the call that made it;
        // seen is a local of the test and stays in place until all runs are done.
        return WhisperLanguageChooser([&seen, i](const std::optional<LanguageProbabilities> &p) {
            seen[size_t(i)] = p;
            return QStringLiteral("en");
        });
    };
    const WhisperRun a1 = test::wait(alone.detectAndRun(first, QStringLiteral("en"), choose(0), std::nullopt, nullptr));
    const WhisperRun a2 = test::wait(alone.detectAndRun(second, QStringLiteral("en"), choose(1), std::nullopt, nullptr));
    // Both are started before either is waited for; waiting here would turn them into one at a
    // time.
    auto p1 = test::start(paired.detectAndRun(first, QStringLiteral("en"), choose(2), std::nullopt, nullptr));
    auto p2 = test::start(paired.detectAndRun(second, QStringLiteral("en"), choose(3), std::nullopt, nullptr));
    // Asked for while the runs are under way, so their success below shows that the release did
    // not cut them off.
    auto released = test::startVoid(paired.releaseModel());
    processEventsUntil([&] { return p1->has_value() && p2->has_value() && *released; });
    for (const auto &[before, now] : {std::pair(&a1, &**p1), std::pair(&a2, &**p2)}) {
        QCOMPARE(now->status, WhisperRun::Status::Succeeded);
        QCOMPARE(now->languageCode, before->languageCode);
        QCOMPARE(now->segments.size(), before->segments.size());
        for (size_t i = 0; i < before->segments.size(); ++i)
            QVERIFY(now->segments[i] == before->segments[i]);
    }
    // Two empty optionals compare equal, so the lone runs must have detected something for the
    // next two checks to mean anything.
    QVERIFY(seen[0] && seen[1]);
    QCOMPARE(seen[2], seen[0]);
    QCOMPARE(seen[3], seen[1]);
    // Two late runs, so that both states are tried after the release and not just the first.
    auto late1 = test::start(paired.run(first, QStringLiteral("en"), std::nullopt, nullptr));
    auto late2 = test::start(paired.run(second, QStringLiteral("en"), std::nullopt, nullptr));
    processEventsUntil([&] { return late1->has_value() && late2->has_value(); });
    QCOMPARE((*late1)->status, WhisperRun::Status::Failed);
    QCOMPARE((*late2)->status, WhisperRun::Status::Failed);
}

// With two runs at once a short run does not wait for a long one before it (one at a time, it
// would: the long one here runs until it is aborted).
void WhisperContextTest::aSecondRunGoesBesideALongOne()
{
    WhisperDecodingOptions slow;
    slow.threadCount = 2;
    WhisperContext context(slow);
    QVERIFY(test::wait(context.load(m_model)).ok());
    context.setConcurrentRuns(2);
    auto flag = std::make_shared<WhisperAbortFlag>();
    auto longRun = test::start(context.run(m_speech, QStringLiteral("en"), std::nullopt, flag));
    auto shortRun = test::start(context.run(m_speech, QStringLiteral("en"), test::quickOptions(2), nullptr));
    // Waits for whichever ends first, so a long run that ends too early fails at once and not
    // after the full 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shortRun->has_value() || longRun->has_value(), 30000);
    // Raised before the checks: a failed check returns from the test, and the long run has then
    // already been told to stop.
    flag->abort();
    QVERIFY(!longRun->has_value());
    // Readable without a check of its own: one of the two had a result, and the line above ruled
    // out the long run.
    QCOMPARE((*shortRun)->status, WhisperRun::Status::Succeeded);
    QTRY_VERIFY_WITH_TIMEOUT(longRun->has_value(), 30000);
    QCOMPARE((*longRun)->status, WhisperRun::Status::Aborted);
}

QTEST_GUILESS_MAIN(WhisperContextTest)
#include "tst_WhisperContext.moc"
