// The question planner over every window, meeting and question (short; long, with instructions
// and a chat; across three meetings), on the grid of PlannerGrid.h.
#include "PlannerGrid.h"

using namespace qh;
using namespace qh::test::grid;

// The two kinds of run differ in who answers: questionsRunOverEverySize scripts the replies and
// judges them with a Referee, while questionsOnTheTestModel lets a real model reply and so checks
// less. Both share m_grid, which initTestCase must create before a row asks it for a tokenizer or
// a model.
class TestAiAskPlannerGrid : public QObject {
    Q_OBJECT

    GridModel m_grid;

private Q_SLOTS:
    void initTestCase() { m_grid.create(); }

    void questionsRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("transcript");
        QTest::addColumn<int>("question");
        // The lambda runs for each name, window and meter of the grid and adds three rows per
        // transcript, one for each question. The enums travel as int, so the columns need no
        // registered metatypes; the test casts them back.
        GridModel::addGrid([](const QString &name, int window, Meter meter) {
            for (int t = 0; t < transcripts().size(); ++t) {
                for (const auto &[question, what] : {std::pair{Question::Short, "a short question"},
                                                     std::pair{Question::LongWithHistory, "a long one with its chat"},
                                                     std::pair{Question::AcrossMeetings, "across three meetings"}})
                    QTest::addRow("%s, %s, %s", qPrintable(name), qPrintable(transcripts().at(t).name), what) << window << int(meter) << t << int(question);
            }
        });
    }

    void questionsRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, transcript);
        QFETCH(int, question);
        const MeetingAskWireRequest request = askRequest(transcripts().at(transcript), Question(question));
        // The back end's callback needs the referee and the referee needs the back end, so the
        // referee starts empty and is filled once the back end exists. The callback dereferences
        // it, so emplace has to come before answer().
        std::optional<Referee> referee;
        // Passed to askAnswer with each step, the one place it can change; the test later holds it
        // against the answerer's own count of parts.
        bool inParts = false;
        GridBackend backend(m_grid.tokenizer(Meter(meter)), window, [&](const AiGeneration &g) { return askAnswer(g, *referee, inParts); });
        referee.emplace(labelsOf(request), backend);
        QString streamed;
        AiAskAnswerer answerer(backend, request, {[&](qint64, const QString &text) { streamed += text; }, {}});
        const auto outcome = answerer.answer({});
        // Faults are gathered in one string instead of stopping at the first, so a failing row
        // reports all it got wrong together with its number of steps.
        QString fault = backend.fault + referee->verdict(bool(outcome), inParts);
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("context_too_small"));
        if (outcome && streamed.isEmpty())
            fault += QStringLiteral("an answer without its text; ");
        // Beside a question, its instructions and its chat of some 1,800 of the test model's
        // tokens, 4,096 tokens hold any meeting's answer.
        if (!outcome && window >= 4096)
            fault += QStringLiteral("no answer at %1 tokens; ").arg(window);
        if (inParts != (answerer.parts() > 0))
            fault += QStringLiteral("%1 parts, read in parts: %2; ").arg(answerer.parts()).arg(inParts);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }

    // The test model itself answers in a corner of the grid: each step within its window, the
    // answer streamed or a failure with its code.
    void questionsOnTheTestModel_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("transcript");
        GridModel::addCorner([](const QString &name, int window, int t) { QTest::addRow("%s", qPrintable(name)) << window << t; });
    }

    void questionsOnTheTestModel()
    {
        QFETCH(int, window);
        QFETCH(int, transcript);
        LlamaBackend *model = m_grid.answering(window);
        // Without a model for this window the test ends here, before the pointer is dereferenced.
        QVERIFY(model);
        ModelBackend backend(*model);
        const MeetingAskWireRequest request = askRequest(transcripts().at(transcript), Question::Short);
        // No callbacks are given, so the streamed text is not checked here; what the model writes
        // is its own affair, as long as the steps hold.
        AiAskAnswerer answerer(backend, request, {});
        const auto outcome = answerer.answer({});
        QString fault = backend.fault;
        if (!outcome)
            fault += unstatedOnTheModel(outcome.error(), QStringLiteral("context_too_small"));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }
};

QTEST_GUILESS_MAIN(TestAiAskPlannerGrid)
#include "tst_AiAskPlannerGrid.moc"
