// The whisper.cpp wrapper on a generated model and real speech. The weights are random, so only
// the shape of a run is checked, never its words.

#include "speech/WhisperContext.h"

#include "SpeechTestSupport.h"

#include "audio/PCM16WAVFile.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qh;

class WhisperContextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void defaultThreadCount_data();
    void defaultThreadCount();
    void loadFailureNamesThePath();
    void runsAndLeavesOutSpecialTokens();
    void detectsLanguages();
    void releasedContextFailsWithoutWhisper();
    void abortReachesARunningInference();

private:
    QTemporaryDir m_dir;
    QString m_model;
    SampleBuffer m_speech;
};

void WhisperContextTest::initTestCase()
{
    test::quietEngineLogs();
    m_model = m_dir.filePath(QStringLiteral("whisper-test.bin"));
    QVERIFY(test::writeTestWhisperModel(m_model));
    auto samples = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 16000 * 4);
    QVERIFY(samples.ok());
    m_speech = makeSampleBuffer(std::move(samples.value()));
}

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
    QCOMPARE(loaded.error(), LocalTranscriptionError::modelLoadFailed(path));
    QCOMPARE(loaded.error().errorDescription(), QStringLiteral("Quillhaven could not load the model at %1.").arg(path));
    QVERIFY(!context.hasModel());
}

void WhisperContextTest::runsAndLeavesOutSpecialTokens()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    WhisperDecodingOptions timed = test::quickOptions();
    timed.tokenTimestamps = true;
    const WhisperRun run = test::wait(context.run(m_speech, QStringLiteral("en"), timed, nullptr));
    QCOMPARE(run.status, WhisperRun::Status::Succeeded);
    QCOMPARE(run.languageCode, std::optional<QString>(QStringLiteral("en")));
    QVERIFY(!run.segments.empty());
    for (const auto &segment : run.segments) {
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
    QVERIFY(map->contains(QStringLiteral("en")));
    QVERIFY(map->contains(QStringLiteral("de")));
}

void WhisperContextTest::releasedContextFailsWithoutWhisper()
{
    WhisperContext context(test::quickOptions());
    QVERIFY(test::wait(context.load(m_model)).ok());
    test::wait(context.releaseModel().then([] { return true; }));
    QVERIFY(!context.hasModel());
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
    auto flag = std::make_shared<WhisperAbortFlag>();
    auto result = test::start(context.run(m_speech, QStringLiteral("en"), std::nullopt, flag));
    QTimer::singleShot(50, [flag] { flag->abort(); });
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
    QCOMPARE((*result)->status, WhisperRun::Status::Aborted);
    QVERIFY((*result)->segments.empty());
}

QTEST_GUILESS_MAIN(WhisperContextTest)
#include "tst_WhisperContext.moc"
