/*
 * Runs the correction policy against a real dictionary store in a temporary folder, with a fake
 * spell checker, a manual clock and a trace that records what it is told. init() rebuilds the
 * store and clears the trace before each test, so tests share no words or details. Each test fills
 * the store, calls run(), which waits for the policy's coroutine, and then checks the returned
 * text and hints together with the recorded trace. The trace matters as much as the text: it shows
 * whether the policy stopped at a gate or went on to search.
 */
#include "FakeSpellChecker.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/correction/TermCorrectionPolicy.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using qh::ASRTokenConfidence;

namespace {

class RecordingTrace : public PipelineTraceRecorder {
public:
    bool configured = true;
    QStringList details;
    int completions = 0;
    bool isConfigured() const override { return configured; }
    void detail(const QUuid &, const QString &phase, const QString &detail) override
    {
        // On a mismatch QCOMPARE returns from this function, so a detail with another phase fails
        // the test and is not recorded.
        QCOMPARE(phase, QStringLiteral("term_correction"));
        details << detail;
    }
    void completed(const QUuid &, const QString &, Duration) override { ++completions; }
};

} // namespace

class tst_TermCorrectionPolicy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before the store because members are destroyed in reverse order: the store goes
    // first, then the defaults it was built with.
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<PersonalDictionaryStore> m_store;
    FakeSpellChecker m_checker;
    RecordingTrace m_trace;
    ManualClock m_clock;

    // Blocks until the coroutine has finished. The default model is one whose token confidences
    // the policy uses; a test passes another name to see them ignored.
    TermCorrector::Outcome run(const TermCorrectionPolicy &policy, const QString &text, std::optional<QString> language,
                               std::optional<std::vector<ASRTokenConfidence>> tokens = std::nullopt,
                               const QString &model = QStringLiteral("ggml-large-v3-turbo"))
    {
        return QCoro::waitFor(policy.correct(text, language, tokens, model, std::nullopt, QUuid::createUuid(),
                                             {*m_store, m_checker, &m_trace, &m_clock}));
    }

private Q_SLOTS:
    void init()
    {
        // The settings file gets a new name each time, while the dictionary file keeps its name
        // and so has to be removed first.
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf")), QStringLiteral("T"));
        QFile::remove(m_dir.filePath(QStringLiteral("P.json")));
        m_store = std::make_unique<PersonalDictionaryStore>(m_dir.filePath(QStringLiteral("P.json")), *m_defaults,
                                                            [] { return QString(); });
        // Assigning a new object also sets configured back to true, which
        // replacementSpansAreLeftAlone() turns off.
        m_trace = RecordingTrace();
        m_checker.known = {"we", "deploy", "to", "today"};
    }

    void gates_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<bool>("correctsLocally");
        QTest::newRow("french") << std::optional<QString>(QStringLiteral("fr")) << true;
        QTest::newRow("no language") << std::optional<QString>() << true;
        QTest::newRow("regional") << std::optional<QString>(QStringLiteral("en-US")) << true;
        QTest::newRow("switched off") << std::optional<QString>(QStringLiteral("en")) << false;
    }
    void gates()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(bool, correctsLocally);
        (void)m_store->addWords("Kubernetes");
        TermCorrectionPolicy policy = TermCorrectionPolicy::standard();
        policy.correctsLocally = correctsLocally;
        const auto outcome = run(policy, "deploy to kubernetis", language);
        // "kubernetis" is close to a stored term, so an unchanged text with a candidate count of 0
        // shows that no search took place. The trace stays empty too, without even "start".
        QCOMPARE(outcome, (TermCorrector::Outcome{"deploy to kubernetis", {}, {}, 0}));
        QVERIFY(m_trace.details.isEmpty());
    }

    void emptyDictionaryIsNotTraced()
    {
        const auto outcome = run(TermCorrectionPolicy::standard(), "deploy", QStringLiteral("en"));
        QCOMPARE(outcome.text, QStringLiteral("deploy"));
        QVERIFY(m_trace.details.isEmpty());
    }

    void noCandidateTrace()
    {
        (void)m_store->addWords("Kubernetes");
        (void)run(TermCorrectionPolicy::standard(), "we deploy today", QStringLiteral("es"));
        QCOMPARE(m_trace.details, (QStringList{"start", "candidates=0 applied=0 hints=0"}));
        QCOMPARE(m_trace.completions, 1);
    }

    void confidencesOnlyFromTrustedModels()
    {
        (void)m_store->addWords("Kubernetes");
        // Bytes 10 to 20 cover "cooper" and the first three letters of "netties", so the one
        // doubtful token touches both words.
        const std::vector<ASRTokenConfidence> tokens{{{10, 20}, 0.2f}};
        // "cooper netties" scores about 0.87: applied only when the recogniser doubted it.
        auto outcome = run(TermCorrectionPolicy::standard(), "deploy to cooper netties", QStringLiteral("en"), tokens);
        QCOMPARE(outcome.text, QStringLiteral("deploy to Kubernetes"));
        QVERIFY(m_trace.details.last().startsWith(QStringLiteral("candidates=")));
        QVERIFY(m_trace.details.last().contains(QStringLiteral(" applied=1 learned=0 form=0 phonetic=1 hints=")));

        // Same text and same tokens; with this model the low confidence does not count, and the
        // match drops from a correction to a hint.
        outcome = run(TermCorrectionPolicy::standard(), "deploy to cooper netties", QStringLiteral("en"), tokens,
                      QStringLiteral("ggml-base"));
        QCOMPARE(outcome.text, QStringLiteral("deploy to cooper netties"));
        QVERIFY(!outcome.hints.empty());
        QCOMPARE(outcome.hints.front().term, QStringLiteral("Kubernetes"));
    }

    void replacementSpansAreLeftAlone()
    {
        (void)m_store->addWords("Kubernetes");
        (void)m_store->addReplacement("kubernetis", "K8s", true);
        // With tracing off, "start" and the completion are left out.
        m_trace.configured = false;
        const std::vector<ASRTokenConfidence> tokens{{{10, 20}, 0.2f}};
        const auto outcome = run(TermCorrectionPolicy::standard(), "deploy to kubernetis", QStringLiteral("en"), tokens);
        // The word belongs to a replacement rule, so the policy neither corrects it to
        // "Kubernetes" nor writes "K8s" itself.
        QCOMPARE(outcome.text, QStringLiteral("deploy to kubernetis"));
        QCOMPARE(m_trace.completions, 0);
        QCOMPARE(m_trace.details.size(), 1); // the result detail is always handed over
    }
};

QTEST_GUILESS_MAIN(tst_TermCorrectionPolicy)
#include "tst_TermCorrectionPolicy.moc"
