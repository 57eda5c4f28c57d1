// The notes planner over every window, meeting and the notes' own settings (with and without the
// user's notes, vocabulary and instructions), on the grid of PlannerGrid.h.
#include "PlannerGrid.h"

using namespace qh;
using namespace qh::test::grid;

class TestAiNotesPlannerGrid : public QObject {
    Q_OBJECT

    GridModel m_grid;

private Q_SLOTS:
    void initTestCase() { m_grid.create(); }

    void notesRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("transcript");
        QTest::addColumn<bool>("withEverything");
        GridModel::addGrid([](const QString &name, int window, Meter meter) {
            for (int t = 0; t < transcripts().size(); ++t) {
                for (const bool everything : {false, true})
                    QTest::addRow("%s, %s%s", qPrintable(name), qPrintable(transcripts().at(t).name), everything ? ", notes and instructions" : "")
                        << window << int(meter) << t << everything;
            }
        });
    }

    void notesRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, transcript);
        QFETCH(bool, withEverything);
        const MeetingNotesRequest request = notesRequest(transcripts().at(transcript), withEverything);
        std::optional<Referee> referee;
        GridBackend backend(m_grid.tokenizer(Meter(meter)), window, [&](const AiGeneration &g) { return notesAnswer(g, *referee); });
        referee.emplace(labelsOf(request), backend);
        AiNotesWriter writer(backend, request, {});
        const auto outcome = writer.write({});
        QString fault = backend.fault + referee->verdict(bool(outcome), writer.parts().size() > 1);
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("context_too_small"));
        // A window of 2,048 tokens and more holds the notes of any meeting.
        if (!outcome && window >= 2048)
            fault += QStringLiteral("no notes at %1 tokens; ").arg(window);
        // The parts cover the meeting, each from where the one before ended.
        for (size_t p = 1; outcome && p < writer.parts().size(); ++p) {
            const auto &part = writer.parts()[p];
            const auto &before = writer.parts()[p - 1];
            if (part.firstLine < before.lastLine || part.firstLine > before.lastLine + 1 || part.lastLine < part.firstLine)
                fault += QStringLiteral("part %1 reads lines %2–%3 after %4–%5; ").arg(p).arg(part.firstLine).arg(part.lastLine).arg(before.firstLine).arg(before.lastLine);
        }
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }

    // The test model itself writes the notes in a corner of the grid: each step within its
    // window, the notes written or a failure with its code.
    void notesOnTheTestModel_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("transcript");
        GridModel::addCorner([](const QString &name, int window, int t) { QTest::addRow("%s", qPrintable(name)) << window << t; });
    }

    void notesOnTheTestModel()
    {
        QFETCH(int, window);
        QFETCH(int, transcript);
        LlamaBackend *model = m_grid.answering(window);
        QVERIFY(model);
        ModelBackend backend(*model);
        AiNotesWriter writer(backend, notesRequest(transcripts().at(transcript), false), {});
        const auto outcome = writer.write({});
        QString fault = backend.fault;
        if (!outcome)
            fault += unstatedOnTheModel(outcome.error(), QStringLiteral("context_too_small"));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }
};

QTEST_GUILESS_MAIN(TestAiNotesPlannerGrid)
#include "tst_AiNotesPlannerGrid.moc"
