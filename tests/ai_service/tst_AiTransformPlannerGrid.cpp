// A scratchpad transform and its suggestions over every window and note, from a word to three
// hours of speech, on the grid of PlannerGrid.h.
#include "PlannerGrid.h"

using namespace qh;
using namespace qh::test::grid;

class TestAiTransformPlannerGrid : public QObject {
    Q_OBJECT

    GridModel m_grid;

private Q_SLOTS:
    void initTestCase() { m_grid.create(); }

    void transformsRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("noteWords");
        QTest::addColumn<bool>("custom");
        GridModel::addGrid([](const QString &name, int window, Meter meter) {
            // From a word to three hours of speech.
            for (const int noteWords : {1, 12, 100, 1000, 27000}) {
                for (const bool custom : {false, true})
                    QTest::addRow("%s, %d words, %s", qPrintable(name), noteWords, custom ? "a long instruction" : "a chip") << window << int(meter) << noteWords << custom;
            }
        });
    }

    // A rewrite as long as the note fits its answer, or the transform is "request_too_large";
    // suggestions read the note's start and always fit.
    void transformsRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, noteWords);
        QFETCH(bool, custom);
        ScratchpadTransformBody body;
        body.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
        body.today = QStringLiteral("2026-03-06");
        body.content = words(noteWords, 4);
        body.instructionSource = custom ? ScratchpadTransformBody::Source::Custom : ScratchpadTransformBody::Source::Suggestion;
        body.instructionText = custom ? words(200, 5) : QStringLiteral("Make the writing more concise.");
        GridBackend backend(m_grid.tokenizer(Meter(meter)), window, [&](const AiGeneration &g) {
            if (asks(g, "suggestions"))
                return compact({{QStringLiteral("suggestions"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Shorter")},
                                                                                    {QStringLiteral("instruction"), QStringLiteral("Make it shorter.")}}}}});
            return compact({{QStringLiteral("kind"), QStringLiteral("rewrite")}, {QStringLiteral("text"), body.content}});
        });
        const auto outcome = scratchpadTransform(backend, body, {});
        QString fault = backend.fault;
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("request_too_large"));
        else if (outcome->markdown != body.content)
            fault += QStringLiteral("the rewrite came back changed; ");
        // From 1,024 tokens on, a note of an eighth of the window is never refused (at 512 the
        // instructions alone take what a prompt may).
        if (!outcome && !custom && window >= 1024 && backend.countTokens({{AiChatMessage::Role::User, body.content}}) * 8 < window)
            fault += QStringLiteral("a note of %1 words refused at %2 tokens; ").arg(noteWords).arg(window);

        ScratchpadSuggestBody suggest;
        suggest.operationID = body.operationID;
        suggest.note = body.content;
        suggest.count = 1;
        const auto suggestions = scratchpadSuggestions(backend, suggest, {});
        if (!suggestions && window >= 1024)
            fault += QStringLiteral("no suggestions: %1; ").arg(suggestions.error().message);
        else if (!suggestions)
            fault += unstated(suggestions.error(), QStringLiteral("request_too_large"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The test model itself rewrites a note and suggests transforms at its smallest windows: each
    // step within its window, the outcome or a failure with its code.
    void transformsOnTheTestModel_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("noteWords");
        for (const int window : {512, 1024, 2048}) {
            for (const int noteWords : {1, 100, 1000})
                QTest::addRow("model answers at %d, %d words", window, noteWords) << window << noteWords;
        }
    }

    void transformsOnTheTestModel()
    {
        QFETCH(int, window);
        QFETCH(int, noteWords);
        LlamaBackend *model = m_grid.answering(window);
        QVERIFY(model);
        ModelBackend backend(*model);
        ScratchpadTransformBody body;
        body.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
        body.today = QStringLiteral("2026-03-06");
        body.content = words(noteWords, 4);
        body.instructionText = QStringLiteral("Make the writing more concise.");
        QString fault;
        if (const auto outcome = scratchpadTransform(backend, body, {}); !outcome)
            fault += unstatedOnTheModel(outcome.error(), QStringLiteral("request_too_large"));
        ScratchpadSuggestBody suggest;
        suggest.operationID = body.operationID;
        suggest.note = body.content;
        suggest.count = 3;
        if (const auto suggestions = scratchpadSuggestions(backend, suggest, {}); !suggestions)
            fault += unstatedOnTheModel(suggestions.error(), QStringLiteral("request_too_large"));
        fault += backend.fault;
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }
};

QTEST_GUILESS_MAIN(TestAiTransformPlannerGrid)
#include "tst_AiTransformPlannerGrid.moc"
