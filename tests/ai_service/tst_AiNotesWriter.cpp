// The notes writer over a back end the test scripts: one step when the meeting fits, parts at
// line boundaries when it does not (each citing only its own lines, with the end of the part
// before as context), the parts' lists merged in order and their summaries joined in rounds;
// answers checked against the request, asked for once more, then refused; a window too small;
// steps already answered taken from the cache.
#include "ScriptedBackend.h"

#include "ai/service/AiNotesWriter.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace qh;
using test::ScriptedBackend;

namespace {

// Eight words, and meeting() steps through them by seven per line, so each line starts one word
// earlier in the list than the line before: u1 with "launch", u2 with "review", u3 with "design".
const QStringList kWords{QStringLiteral("release"), QStringLiteral("friday"), QStringLiteral("numbers"), QStringLiteral("notes"),
                         QStringLiteral("budget"), QStringLiteral("design"), QStringLiteral("review"), QStringLiteral("launch")};

// Line i is labelled u<i>, starts at i * 10 seconds and lasts 8, and its speaker is S<i % 3>. So
// u3 is spoken by S0, the user, from 30 to 38 seconds. Labels count from 1 but the utterances
// vector from 0, so u3 is utterances[2]; the tests below rely on both.
MeetingNotesRequest meeting(int lines, int words = 10)
{
    MeetingNotesRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.notesLanguage = QStringLiteral("en");
    r.meeting = {QStringLiteral("2026-03-05"), lines * 10, QStringLiteral("Planning")};
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}, {QStringLiteral("S2"), false}};
    for (int i = 1; i <= lines; ++i) {
        QStringList text{QStringLiteral("line %1").arg(i)};
        for (int w = 0; w < words; ++w)
            text << kWords.at((i * 7 + w) % kWords.size());
        r.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 3), i * 10.0, i * 10.0 + 8, text.join(u' ')});
    }
    return r;
}

QJsonObject point(const QString &text, const QStringList &sources)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("sources"), QJsonArray::fromStringList(sources)}};
}

// Everything a step that reads lines writes, citing the first and the last line it may.
QJsonObject listsCiting(const QStringList &lines, bool withNotes)
{
    // The list must not be empty, as first() and last() need an element. With a single line both
    // are the same label, and the point then cites it twice.
    const QString first = lines.first(), last = lines.last();
    QJsonObject o{
        {QStringLiteral("topics"), QJsonArray{QJsonObject{{QStringLiteral("heading"), QString(QStringLiteral("Topic ") + first)},
                                                          {QStringLiteral("points"), QJsonArray{point(QString(QStringLiteral("Point ") + first), {first, last})}}}}},
        {QStringLiteral("decisions"), QJsonArray{}},
        {QStringLiteral("actionItems"), QJsonArray{QJsonObject{{QStringLiteral("text"), QString(QStringLiteral("Task ") + last)},
                                                               {QStringLiteral("owner"), QStringLiteral("S1")},
                                                               {QStringLiteral("due"), QString()},
                                                               {QStringLiteral("dueDate"), QString()},
                                                               {QStringLiteral("sources"), QJsonArray{last}}}}},
        {QStringLiteral("openQuestions"), QJsonArray{}},
        {QStringLiteral("risks"), QJsonArray{}},
        {QStringLiteral("keyFacts"), QJsonArray{}},
        {QStringLiteral("quotes"), QJsonArray{}},
        {QStringLiteral("nameHints"), QJsonArray{}},
    };
    // A step's answer carries userNotes just when its schema has the field; goodAnswer passes on
    // what the step asks for.
    if (withNotes)
        o.insert(QStringLiteral("userNotes"), QJsonArray{});
    return o;
}

// The fields of the closing step. The participant comes without sources, so any that appear in the
// finished notes were added by the writer.
QJsonObject finishFields()
{
    return {{QStringLiteral("title"), QStringLiteral("Release planning")},
            {QStringLiteral("gist"), QStringLiteral("{{S1}} plans the release.")},
            {QStringLiteral("overview"), QStringLiteral("The team planned the release.")},
            {QStringLiteral("meetingType"), QStringLiteral("planning")},
            {QStringLiteral("participants"), QJsonArray{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("S1")},
                                                                    {QStringLiteral("summary"), QStringLiteral("Led it.")}}}}};
}

// Answers every step as a well-behaved model would: a whole meeting, a part, the finish, a join.
AiResult<QString> goodAnswer(const AiGeneration &g, const QString &summary = QStringLiteral("What this part covers."))
{
    // The kind of step is told from its fields, not its prompt: topics and title together are a
    // whole meeting, topics alone a part, title alone the finish, and neither a join of summaries.
    const QStringList lines = ScriptedBackend::citable(g);
    const bool notes = ScriptedBackend::asks(g, "userNotes");
    QJsonObject answer;
    if (ScriptedBackend::asks(g, "topics")) {
        answer = listsCiting(lines, notes);
        // The caller's summary reaches part steps alone; a join answers with its own short text,
        // so a long summary given here does not make the joined ones long.
        if (ScriptedBackend::asks(g, "summary"))
            answer.insert(QStringLiteral("summary"), summary);
    }
    if (ScriptedBackend::asks(g, "title")) {
        const QJsonObject finish = finishFields();
        for (auto it = finish.begin(); it != finish.end(); ++it)
            answer.insert(it.key(), it.value());
    } else if (!ScriptedBackend::asks(g, "topics")) {
        answer.insert(QStringLiteral("summary"), QStringLiteral("Joined parts."));
    }
    return ScriptedBackend::json(answer);
}

// What a run leaves behind: the result, the stages in the order they were reported, and the parts
// the meeting was split into, with lines counted from 0.
struct Run {
    AiNotesWriter::Outcome outcome;
    QList<MeetingNotesStage> stages;
    std::vector<AiNotesWriter::Part> parts;
};

Run write(ScriptedBackend &backend, const MeetingNotesRequest &request, AiStepCache *cache = nullptr)
{
    // The failure is a placeholder, since an Outcome has to hold something before the writer has
    // run; write() below replaces it.
    Run run{AiNotesWriter::Outcome(AiEndpointFailure{}), {}, {}};
    int yields = 0;
    AiNotesWriter writer(backend, request, {[&](MeetingNotesStage s) { run.stages << s; }, [&] { ++yields; }}, cache);
    run.outcome = writer.write({});
    // Taken after write(), when the split is known, and stored in the Run, because the writer
    // itself ends with this function.
    run.parts = writer.parts();
    return run;
}

// Both ends are included: labels(1, 6) gives u1 to u6. Parts count lines from 0, so callers add 1
// to both ends of a part.
QStringList labels(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("u%1").arg(i);
    return out;
}

} // namespace

// Each test scripts a back end, runs the writer through write() and then looks both at the outcome
// and at backend.generations, the steps that were really asked. Counting those shows retries,
// refusals before the first step and steps taken from the cache.
class TestAiNotesWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aMeetingThatFitsIsWrittenInOneStep()
    {
        MeetingNotesRequest request = meeting(6);
        ScriptedBackend backend(8192, [&](const AiGeneration &g) -> AiResult<QString> {
            QJsonObject answer = listsCiting(ScriptedBackend::citable(g), false);
            const QJsonObject finish = finishFields();
            for (auto it = finish.begin(); it != finish.end(); ++it)
                answer.insert(it.key(), it.value());
            // insert() replaces the topics of listsCiting. The sources are given backwards, u5
            // before u2, yet the section must later run from u2 to u5.
            answer.insert(QStringLiteral("topics"), QJsonArray{QJsonObject{{QStringLiteral("heading"), QStringLiteral("Release")},
                                                                           {QStringLiteral("points"), QJsonArray{point(QStringLiteral("Ship"), {QStringLiteral("u5"), QStringLiteral("u2")})}}}});
            // The same decision twice joins its sources; a word-less one stays apart.
            answer.insert(QStringLiteral("decisions"), QJsonArray{point(QStringLiteral("Ship on Friday."), {QStringLiteral("u1")}),
                                                                  point(QStringLiteral("ship on friday"), {QStringLiteral("u4"), QStringLiteral("u1")})});
            // Two tasks for the optional fields. The first has an empty owner, which must become
            // no owner, and a real date, which is kept. The second has "next week" as its dueDate,
            // which is no calendar date and must be dropped while the task itself stays.
            answer.insert(QStringLiteral("actionItems"),
                          QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Send the draft")}, {QStringLiteral("owner"), QString()},
                                                 {QStringLiteral("due"), QStringLiteral("Monday")}, {QStringLiteral("dueDate"), QStringLiteral("2026-03-09")},
                                                 {QStringLiteral("sources"), QJsonArray{QStringLiteral("u6")}}},
                                     QJsonObject{{QStringLiteral("text"), QStringLiteral("Book a room")}, {QStringLiteral("owner"), QStringLiteral("S2")},
                                                 {QStringLiteral("due"), QString()}, {QStringLiteral("dueDate"), QStringLiteral("next week")},
                                                 {QStringLiteral("sources"), QJsonArray{QStringLiteral("u3")}}}});
            // A quote its line holds is kept, with that line's speaker; words nobody said are not.
            const QString said = request.utterances[2].text.section(u' ', 2, 4);
            answer.insert(QStringLiteral("quotes"), QJsonArray{QJsonObject{{QStringLiteral("text"), QString(u'"' + said + u'"')}, {QStringLiteral("source"), QStringLiteral("u3")}},
                                                               QJsonObject{{QStringLiteral("text"), QStringLiteral("we never said this")}, {QStringLiteral("source"), QStringLiteral("u3")}}});
            return ScriptedBackend::json(answer);
        });
        const Run run = write(backend, request);
        // error() may be read only on a failure, so the message picks an empty string when there
        // are notes.
        QVERIFY2(run.outcome, qPrintable(run.outcome ? QString() : run.outcome.error().message));
        QCOMPARE(backend.generations.size(), 1);
        QCOMPARE(ScriptedBackend::citable(backend.generations.first()), labels(1, 6));
        QCOMPARE(run.stages, (QList<MeetingNotesStage>{MeetingNotesStage::Thinking, MeetingNotesStage::Checking}));
        QCOMPARE(run.parts, (std::vector<AiNotesWriter::Part>{{0, 5}}));

        const MeetingNotesPayload &notes = run.outcome->notes;
        QCOMPARE(notes.language, QStringLiteral("en"));
        QCOMPARE(notes.title, QStringLiteral("Release planning"));
        QCOMPARE(notes.gist, QStringLiteral("{{S1}} plans the release."));
        QCOMPARE(notes.meetingType, QStringLiteral("planning"));
        QCOMPARE(notes.sections.size(), size_t(1));
        QCOMPARE(notes.sections[0].firstSource, QStringLiteral("u2"));
        QCOMPARE(notes.sections[0].lastSource, QStringLiteral("u5"));
        QCOMPARE(notes.decisions.size(), size_t(1));
        // The sources u1 and then u4, u1 are joined with the duplicate gone and in the meeting's
        // order.
        QCOMPARE(notes.decisions[0].sources, (QStringList{QStringLiteral("u1"), QStringLiteral("u4")}));
        QCOMPARE(notes.actionItems.size(), size_t(2));
        QCOMPARE(notes.actionItems[0].id, QStringLiteral("a1"));
        QCOMPARE(notes.actionItems[0].owner, std::nullopt);
        QCOMPARE(notes.actionItems[0].due, QStringLiteral("Monday"));
        QCOMPARE(notes.actionItems[0].dueDate, QStringLiteral("2026-03-09"));
        QCOMPARE(notes.actionItems[1].owner, QStringLiteral("S2"));
        QCOMPARE(notes.actionItems[1].dueDate, std::nullopt);
        QCOMPARE(notes.quotes.size(), size_t(1));
        QCOMPARE(notes.quotes[0].speaker, request.utterances[2].speaker);
        QCOMPARE(notes.quotes[0].text, request.utterances[2].text.section(u' ', 2, 4));
        QCOMPARE(notes.participants.size(), size_t(1));
        // The answer gave S1 no sources. Of six lines S1 speaks those with i % 3 == 1, which are
        // u1 and u4.
        QCOMPARE(notes.participants[0].sources, (QStringList{QStringLiteral("u1"), QStringLiteral("u4")}));
        const MeetingNotesMetadata &metadata = *run.outcome->metadata;
        QCOMPARE(metadata.model, QStringLiteral("scripted"));
        QCOMPARE(metadata.retryCount, 0);
        QCOMPARE(metadata.requestID, request.operationID);
        QVERIFY(*metadata.inputTokens > 0);
    }

    // A meeting far longer than the window: every line read once as a part's own, in order; the
    // part before's end as context it may not cite; the last part's task in the notes; the
    // parts' long summaries joined in rounds before the finish.
    void aLongMeetingIsReadInPartsAndNothingIsCut()
    {
        const MeetingNotesRequest request = meeting(160);
        const QString longSummary = QStringLiteral("This part went over the release, the budget and the numbers at length. ").repeated(3);
        ScriptedBackend backend(1024, [&](const AiGeneration &g) { return goodAnswer(g, longSummary); });
        const Run run = write(backend, request);
        QVERIFY2(run.outcome, qPrintable(run.outcome ? QString() : run.outcome.error().message));
        QVERIFY(run.parts.size() > 4);
        QCOMPARE(run.parts.front().firstLine, 0);
        QCOMPARE(run.parts.back().lastLine, 159);
        // With the first part starting at 0 and the last ending at 159, this leaves no gap and no
        // overlap, so each of the 160 lines belongs to exactly one part.
        for (size_t p = 1; p < run.parts.size(); ++p)
            QCOMPARE(run.parts[p].firstLine, run.parts[p - 1].lastLine + 1);

        QList<AiGeneration> partSteps, joinSteps, finishSteps;
        // Sorted by the same fields goodAnswer looks at. What asks for neither topics nor title is
        // a join.
        for (const AiGeneration &g : backend.generations) {
            if (ScriptedBackend::asks(g, "topics"))
                partSteps << g;
            else if (ScriptedBackend::asks(g, "title"))
                finishSteps << g;
            else
                joinSteps << g;
        }
        // One step for each part, so none was asked twice. The loop below depends on it, as it
        // pairs the p-th step with the p-th part.
        QCOMPARE(partSteps.size(), qsizetype(run.parts.size()));
        for (size_t p = 0; p < run.parts.size(); ++p) {
            const AiGeneration &g = partSteps[qsizetype(p)];
            QCOMPARE(ScriptedBackend::citable(g), labels(run.parts[p].firstLine + 1, run.parts[p].lastLine + 1));
            const QString prompt = g.messages.last().content;
            QVERIFY(prompt.contains(QStringLiteral("Part %1 of %2.").arg(p + 1).arg(run.parts.size())));
            if (p > 0) {
                // The context starts at the last line of the part before. If that part ended at
                // index 19, its label is u20 and the prompt must hold "[u20 " under the heading.
                // The check on citable() above keeps that label out of the lines this step may
                // cite.
                QVERIFY(prompt.contains(QStringLiteral("Earlier lines, for context only:\n[u%1 ").arg(run.parts[p - 1].lastLine + 1)));
            }
            // The prompt and the longest reply allowed share one window, so a prompt that fits by
            // itself is not enough.
            QVERIFY(backend.countTokens(g.messages) + g.maxTokens <= 1024);
        }
        QVERIFY(!joinSteps.isEmpty());
        QCOMPARE(finishSteps.size(), 1);
        // Counts the prompt lines that open with a bracket and a number, the numbered summaries; a
        // meeting line would open with "[u" and does not match. Fewer than the parts means they
        // were joined before the finish. MultilineOption lets ^ match at each line rather than
        // only at the start of the prompt.
        QVERIFY(finishSteps.first().messages.last().content.count(QRegularExpression(QStringLiteral("^\\[\\d+ "), QRegularExpression::MultilineOption))
                < qsizetype(run.parts.size()));

        const MeetingNotesPayload &notes = run.outcome->notes;
        // Each part's task is named after its last line, so no two are alike and merging must keep
        // them all, down to "Task u160".
        QCOMPARE(notes.actionItems.size(), run.parts.size());
        QCOMPARE(notes.actionItems.back().text, QStringLiteral("Task u160"));
        QCOMPARE(notes.actionItems.back().sources, QStringList{QStringLiteral("u160")});
        QCOMPARE(notes.sections.back().lastSource, QStringLiteral("u160"));
        QCOMPARE(notes.title, QStringLiteral("Release planning"));
        QCOMPARE(run.stages.count(MeetingNotesStage::Thinking), qsizetype(run.parts.size()));
        // Each join reports Writing once, and the finish once more.
        QCOMPARE(run.stages.count(MeetingNotesStage::Writing), joinSteps.size() + 1);
        QCOMPARE(run.stages.last(), MeetingNotesStage::Checking);
    }

    void theUsersNotesGoWithThePartTheyWereWrittenIn()
    {
        MeetingNotesRequest request = meeting(160);
        // The note was written at 1005 seconds, while u100 is spoken from 1000 to 1008, so it
        // belongs to the part that reads u100.
        request.userNotes = {{QStringLiteral("n1"), 1005.0, QStringLiteral("ask about the budget")}};
        ScriptedBackend backend(1024, [](const AiGeneration &g) { return goodAnswer(g); });
        const Run run = write(backend, request);
        QVERIFY(run.outcome);
        int holding = 0;
        for (const AiGeneration &g : backend.generations) {
            const bool has = g.messages.last().content.contains(QLatin1String("ask about the budget"));
            // Holds for joins and the finish too: a step without the note's text must not ask for
            // userNotes either.
            QCOMPARE(ScriptedBackend::asks(g, "userNotes"), has);
            if (has) {
                ++holding;
                QVERIFY(ScriptedBackend::citable(g).contains(QStringLiteral("u100")));
            }
        }
        // The note is neither lost nor handed to a second part as well.
        QCOMPARE(holding, 1);
    }

    void answersCitingWhatTheRequestLacksAreAskedAgainThenRefused_data()
    {
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<int>("wrongTimes");
        QTest::addColumn<bool>("written");
        QTest::newRow("a line it lacks, once") << QStringLiteral("line") << 1 << true;
        QTest::newRow("a line it lacks, twice") << QStringLiteral("line") << 2 << false;
        QTest::newRow("a speaker it lacks, once") << QStringLiteral("speaker") << 1 << true;
        QTest::newRow("no overview, twice") << QStringLiteral("overview") << 2 << false;
        QTest::newRow("not JSON, twice") << QStringLiteral("json") << 2 << false;
    }

    void answersCitingWhatTheRequestLacksAreAskedAgainThenRefused()
    {
        QFETCH(QString, wrong);
        QFETCH(int, wrongTimes);
        QFETCH(bool, written);
        int answered = 0;
        // A server without JSON schemas: nothing but the writer's checks holds the answer back.
        ScriptedBackend backend(8192, [&](const AiGeneration &g) -> AiResult<QString> {
            // goodAnswer returns JSON text, so it is parsed back into an object before one field
            // is spoiled.
            QJsonObject answer = QJsonDocument::fromJson(goodAnswer(g)->toUtf8()).object();
            // Counts the answers across the run. With wrongTimes 1 the first is spoiled and the
            // second good, so the notes are written; with 2 both are spoiled and the run fails.
            if (answered++ < wrongTimes) {
                if (wrong == QLatin1String("line"))
                    answer.insert(QStringLiteral("decisions"), QJsonArray{point(QStringLiteral("Ship"), {QStringLiteral("u99")})});
                else if (wrong == QLatin1String("speaker"))
                    answer.insert(QStringLiteral("overview"), QStringLiteral("{{S7}} decided."));
                else if (wrong == QLatin1String("overview"))
                    answer.insert(QStringLiteral("overview"), QStringLiteral("  "));
                else
                    return QStringLiteral("Here are your notes!");
            }
            return ScriptedBackend::json(answer);
        });
        const Run run = write(backend, meeting(6));
        // Two steps in every row: one repeat is all a step gets, whether or not it helps.
        QCOMPARE(backend.generations.size(), 2);
        QVERIFY(backend.generations.last().messages.last().content.contains(QLatin1String("An earlier answer could not be used")));
        QVERIFY(run.stages.contains(MeetingNotesStage::Retrying));
        QCOMPARE(bool(run.outcome), written);
        if (written) {
            QCOMPARE(run.outcome->metadata->retryCount, 1);
            for (const auto &decision : run.outcome->notes.decisions)
                QVERIFY(!decision.sources.contains(QStringLiteral("u99")));
        } else {
            QCOMPARE(run.outcome.error().failure.code, QStringLiteral("invalid_provider_output"));
            // The model may do better next time, so the client may try again, unlike with a window
            // that is too small.
            QVERIFY(run.outcome.error().failure.retryable);
        }
    }

    void aWindowTooSmallForTheInstructionsIsRefused()
    {
        ScriptedBackend backend(256, [](const AiGeneration &g) { return goodAnswer(g); });
        const Run run = write(backend, meeting(40));
        QVERIFY(!run.outcome);
        QCOMPARE(run.outcome.error().failure.code, QStringLiteral("context_too_small"));
        QVERIFY(!run.outcome.error().failure.retryable);
        // The refusal comes before the model is asked anything, so it costs no generation.
        QCOMPARE(backend.generations.size(), 0);
    }

    // The user's vocabulary and instructions leave a small window no room for a part of the
    // meeting: the vocabulary goes first, then the instructions, and the notes are written.
    void whatCrowdsOutAPartGoesBeforeTheNotesFail_data()
    {
        QTest::addColumn<int>("instructionWords");
        QTest::addColumn<bool>("keepsInstructions");
        QTest::newRow("the vocabulary goes") << 280 << true;
        QTest::newRow("then the instructions") << 420 << false;
    }
    void whatCrowdsOutAPartGoesBeforeTheNotesFail()
    {
        QFETCH(int, instructionWords);
        QFETCH(bool, keepsInstructions);
        MeetingNotesRequest request = meeting(40);
        // The phrase has three words, so 280 gives 93 repeats or 279 words, and 420 gives 140
        // repeats. The second row has to be long enough to crowd out a part even once the
        // vocabulary is gone.
        request.customInstructions = QStringLiteral("keep it short ").repeated(instructionWords / 3).trimmed();
        for (int t = 0; t < 40; ++t)
            request.vocabulary << QStringLiteral("Term%1").arg(t);
        ScriptedBackend backend(1024, [](const AiGeneration &g) { return goodAnswer(g); });
        const Run run = write(backend, request);
        QVERIFY2(run.outcome, qPrintable(run.outcome ? QString() : run.outcome.error().message));
        // Index 39 is the last of the 40 lines: room is made by dropping extras, not by dropping
        // the end of the meeting.
        QCOMPARE(run.parts.back().lastLine, 39);
        QVERIFY(!backend.generations.isEmpty());
        for (const AiGeneration &g : backend.generations) {
            const QString system = g.messages.first().content;
            // The vocabulary is gone in both rows, since it goes before the instructions do. Joins
            // are left out of the check on the instructions below.
            QVERIFY(!system.contains(QLatin1String("Spell these as written")));
            if (ScriptedBackend::asks(g, "topics") || ScriptedBackend::asks(g, "title"))
                QCOMPARE(system.contains(QLatin1String("The user asks for this: keep it short")), keepsInstructions);
        }
    }

    // A step's instructions name only what the step holds: the additions to the user's notes
    // only with notes, "S0 is the user" only with the user among the speakers.
    void thePromptsNameOnlyWhatTheRequestHolds_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("withNotes");
        QTest::addColumn<bool>("withUser");
        QTest::newRow("at once, no notes") << 6 << false << true;
        QTest::newRow("at once, a note") << 6 << true << true;
        QTest::newRow("at once, no user") << 6 << false << false;
        QTest::newRow("in parts, a note") << 700 << true << true;
    }
    void thePromptsNameOnlyWhatTheRequestHolds()
    {
        QFETCH(int, lines);
        QFETCH(bool, withNotes);
        QFETCH(bool, withUser);
        MeetingNotesRequest request = meeting(lines);
        // At 35 seconds the note falls within u3, spoken from 30 to 38, so even the short meeting
        // of six lines has a line for it.
        if (withNotes)
            request.userNotes = {{QStringLiteral("n1"), 35.0, QStringLiteral("ask about the budget")}};
        if (!withUser)
            request.speakers.front().isUser = false;
        // A window wide enough for the field guide, which names every list.
        ScriptedBackend backend(8192, [](const AiGeneration &g) { return goodAnswer(g); });
        const Run run = write(backend, request);
        QVERIFY(run.outcome);
        int naming = 0;
        for (const AiGeneration &g : backend.generations) {
            const QString system = g.messages.first().content;
            // The request holds at most the one note n1, so an example naming two would point to a
            // label that is not there.
            QVERIFY(!system.contains(QLatin1String("n1, n2")));
            QCOMPARE(system.contains(QLatin1String("userNotes")), ScriptedBackend::asks(g, "userNotes"));
            naming += system.contains(QLatin1String("userNotes")) ? 1 : 0;
            if (ScriptedBackend::asks(g, "topics") || ScriptedBackend::asks(g, "title"))
                QCOMPARE(system.contains(QLatin1String("S0 is the user")), withUser);
        }
        // Exactly one step speaks of the user's notes, even when 700 lines are read in parts;
        // without notes none does.
        QCOMPARE(naming, withNotes ? 1 : 0);
    }

    // Also a meeting of more steps than the cache once held (256): a three-hour meeting at the
    // bench model's window takes some 240, beside the questions asked meanwhile.
    void aRequestTriedAgainGoesOnFromTheStepsItFinished_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("steps"); // at least, the first time
        QTest::newRow("a long meeting") << 120 << 1024 << 5;
        QTest::newRow("more steps than 256") << 1500 << 512 << 300;
    }
    void aRequestTriedAgainGoesOnFromTheStepsItFinished()
    {
        QFETCH(int, lines);
        QFETCH(int, window);
        QFETCH(int, steps);
        const MeetingNotesRequest request = meeting(lines);
        AiStepCache cache;
        bool failLast = true;
        // The return type is spelled out because the two branches return different types, an error
        // and an answer.
        ScriptedBackend backend(window, [&](const AiGeneration &g) -> AiResult<QString> {
            // The first time the finish fails, as when the client gave up and went.
            if (ScriptedBackend::asks(g, "title") && std::exchange(failLast, false))
                return AiBackendError::make(AiBackendError::Kind::Timeout, QStringLiteral("slow"));
            return goodAnswer(g);
        });
        // The timeout must end the run rather than be asked again: failLast is already false by
        // then, so a repeat would succeed and this check would fail. The parts and joins answered
        // before it stay in the cache.
        QVERIFY(!write(backend, request, &cache).outcome);
        const qsizetype first = backend.generations.size();
        // Makes sure the row really has more steps than it claims; without this a short run would
        // pass without testing a large cache.
        QVERIFY2(first > steps, qPrintable(QString::number(first)));
        const Run again = write(backend, request, &cache);
        QVERIFY(again.outcome);
        // The failed finish is counted in first and left no answer to reuse, so it is the one step
        // asked anew. Any part or join missing from the cache would raise the difference above 1.
        QCOMPARE(backend.generations.size() - first, 1); // only the finish
    }
};

QTEST_GUILESS_MAIN(TestAiNotesWriter)
#include "tst_AiNotesWriter.moc"
