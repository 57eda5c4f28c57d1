// Questions answered over a back end the test scripts: the streamed blocks read as they come
// (any split, escapes, halves of surrogate pairs), citations only of lines the question offered,
// an answer without a word never shown, an answer cut short kept and marked, and lines beyond the
// window read in parts for findings.
#include "ScriptedBackend.h"

#include "ai/service/AiAskAnswerer.h"

#include <QTest>

using namespace qh;
using test::ScriptedBackend;

namespace {

// Builds a request with one source of u1 to uN, lines alternating between two speakers five
// seconds apart. The tests rely on these values: for i = 1 the label is u1, the speaker S1 (1 % 2)
// and the start 5.0, which a prompt then shows as "[u1 S1 00:05]".
MeetingAskWireRequest question(int lines)
{
    MeetingAskWireRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.scope = QStringLiteral("meeting");
    r.today = QStringLiteral("2026-03-06");
    r.question = QStringLiteral("What did we decide about the release?");
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}};
    MeetingAskWireRequest::Source source{QStringLiteral("m1"), QStringLiteral("2026-03-05"), QStringLiteral("Planning"), {}};
    for (int i = 1; i <= lines; ++i)
        source.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 2), i * 5.0,
                                     QStringLiteral("line %1 about the release date and the budget of the launch").arg(i)});
    r.sources = {source};
    return r;
}

// What reached the question's stream, by block number. Maps rather than lists, so that a test can
// tell a block that was never cited (no key) from one cited with some lines.
struct Streamed {
    QMap<qint64, QString> text;
    QMap<qint64, QStringList> cited;
};

// The sink holds a reference to streamed, which must therefore outlive the answerer that is given
// the sink. Both callbacks append: a block's text comes in several pieces, and text or citations
// sent twice would show up doubled in a comparison. A call to cite with an empty list would still
// create the block's key.
AiAskAnswerer::Sink sinkInto(Streamed &streamed)
{
    AiAskAnswerer::Sink sink;
    sink.text = [&streamed](qint64 block, const QString &text) { streamed.text[block] += text; };
    sink.cite = [&streamed](qint64 block, const QStringList &lines) { streamed.cited[block] += lines; };
    return sink;
}

} // namespace

// The slots share no state. Those that run an answerer declare the back end and the Streamed
// before it, since it works through references to them. A slot whose name ends in _data supplies
// the rows for the slot of the same name.
class TestAiAskAnswerer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocksAreReadAsTheyCome_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("piece");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QStringList>>("cites");
        const QString two = QStringLiteral("{\"blocks\":[{\"text\":\"We ship the plan of {{S1}}.\",\"u\":[\"u1\",\"u3\"]},{\"text\":\"No date.\",\"u\":[]}]}");
        const QString escaped = QStringLiteral("{\"blocks\":[{\"text\":\"a\\n\\\"b\\\" \\\\ \\u00e9 \\ud83d\\ude00 {\\\"text\\\":[]}\",\"u\":[\"u2\"]}]}");
        const QStringList twoTexts{QStringLiteral("We ship the plan of {{S1}}."), QStringLiteral("No date.")};
        const QList<QStringList> twoCites{{QStringLiteral("u1"), QStringLiteral("u3")}, {}};
        const QStringList escapedText{QStringLiteral("a\n\"b\" \\ \u00e9 \U0001F600 {\"text\":[]}")};
        // Ten rows, two answers at five sizes. Size 1 splits every escape and every key, 2, 3 and
        // 7 move the cuts to other places, and 1000 is longer than either answer, so all of it
        // arrives in a single feed.
        for (const int piece : {1, 2, 3, 7, 1000}) {
            QTest::addRow("two blocks in pieces of %d", piece) << two << piece << twoTexts << twoCites;
            QTest::addRow("escapes in pieces of %d", piece) << escaped << piece << escapedText << QList<QStringList>{{QStringLiteral("u2")}};
        }
    }

    void blocksAreReadAsTheyCome()
    {
        QFETCH(QString, answer);
        QFETCH(int, piece);
        QFETCH(QStringList, texts);
        QFETCH(QList<QStringList>, cites);
        AiBlocksReader reader;
        QStringList gotTexts;
        QList<QStringList> gotCites;
        int calls = 0;
        // Text is collected by block number, and the list grows as far as that number needs.
        // back() needs a piece that isn't empty, so the reader must not report empty text.
        reader.onText = [&](int block, const QString &text) {
            ++calls;
            while (gotTexts.size() <= block)
                gotTexts << QString();
            gotTexts[block] += text;
            QVERIFY(!text.back().isHighSurrogate());
        };
        // Reported once for each block, in order, even when it cites nothing: the "No date." block
        // must add an empty list here, or the comparison with the expected cites fails.
        reader.onBlock = [&](int block, const QStringList &lines) {
            QCOMPARE(block, gotCites.size());
            gotCites << lines;
        };
        // mid() clips at the end of the string, so the last piece may be shorter than the others.
        for (qsizetype at = 0; at < answer.size(); at += piece)
            reader.feed(QStringView(answer).mid(at, piece));
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotCites, cites);
        QCOMPARE(reader.blocks(), int(texts.size()));
        if (piece == 1)
            QVERIFY(calls > int(texts.size())); // text goes out before its block ends
    }

    void anAnswerCitesOnlyLinesTheQuestionOffered()
    {
        // u99 is not among the six lines offered and u2 is given twice. What must come through is
        // a single u2.
        ScriptedBackend backend(8192, [](const AiGeneration &) -> AiResult<QString> {
            return QStringLiteral("{\"blocks\":[{\"text\":\"Friday.\",\"u\":[\"u2\",\"u99\",\"u2\"]},{\"text\":\"That is all.\",\"u\":[]}]}");
        });
        Streamed streamed;
        AiAskAnswerer answerer(backend, question(6), sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QVERIFY(outcome);
        // The value of a successful outcome tells whether the answer was cut short: false here,
        // true in anAnswerCutShortIsKeptAndMarked.
        QCOMPARE(*outcome, false);
        // Six lines fit the window of 8192 with the question, so nothing is read in parts and the
        // first generation is already the answer.
        QCOMPARE(answerer.parts(), 0);
        QCOMPARE(streamed.text.value(0), QStringLiteral("Friday."));
        QCOMPARE(streamed.text.value(1), QStringLiteral("That is all."));
        QCOMPARE(streamed.cited.value(0), QStringList{QStringLiteral("u2")});
        // A block with no citations makes no call to cite at all, unlike the reader's onBlock,
        // which reports the empty list.
        QVERIFY(!streamed.cited.contains(1));
        const AiGeneration &asked = backend.generations.first();
        QCOMPARE(ScriptedBackend::citable(asked).size(), 6);
        QVERIFY(asked.messages.first().content.contains(QLatin1String("Today is 2026-03-06.")));
        QVERIFY(asked.messages.last().content.contains(QLatin1String("m1 2026-03-05 \"Planning\"\n[u1 S1 00:05] line 1")));
    }

    // An answer is shown once its text holds a word: one of marks only (a lone comma with its
    // citation) is asked for again, then refused, and none of it reaches the question's stream.
    // Marks before the first word go out with it.
    void anAnswerWithoutAWordIsNotShown_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("shown");
        // The number of generations expected. In each row it equals the number of scripted
        // answers, because a wordless one uses up a try.
        QTest::addColumn<int>("asked");
        QTest::newRow("a comma, twice") << QStringList{QStringLiteral(","), QStringLiteral(",")} << QString() << 2;
        QTest::newRow("a comma, then an answer") << QStringList{QStringLiteral(","), QStringLiteral("Friday.")} << QStringLiteral("Friday.") << 2;
        QTest::newRow("a short answer") << QStringList{QStringLiteral("Yes.")} << QStringLiteral("Yes.") << 1;
        QTest::newRow("marks before the first word") << QStringList{QStringLiteral("**Friday**")} << QStringLiteral("**Friday**") << 1;
    }
    void anAnswerWithoutAWordIsNotShown()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, shown);
        QFETCH(int, asked);
        // Each generation takes the next answer from the row. takeFirst() needs a list that isn't
        // empty, so one generation more than the row provides for would fail here, before the
        // count is compared.
        ScriptedBackend backend(8192, [&](const AiGeneration &) -> AiResult<QString> {
            const QString text = answers.takeFirst();
            return ScriptedBackend::json({{QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("text"), text},
                                                                                            {QStringLiteral("u"), QJsonArray{QStringLiteral("u2")}}}}}});
        });
        Streamed streamed;
        AiAskAnswerer answerer(backend, question(6), sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QCOMPARE(backend.generations.size(), asked);
        if (shown.isEmpty()) {
            QVERIFY(!outcome);
            QCOMPARE(outcome.error().failure.code, QStringLiteral("invalid_provider_output"));
            // Both maps must be empty: neither the comma nor its citation may get out, though each
            // try streamed them to the answerer.
            QVERIFY(streamed.text.isEmpty());
            QVERIFY(streamed.cited.isEmpty());
        } else {
            QVERIFY(outcome);
            // In the row "a comma, then an answer", a comma let through from the first try would
            // make this ",Friday.", and its citation would make the list below u2, u2.
            QCOMPARE(streamed.text.value(0), shown);
            QCOMPARE(streamed.cited.value(0), QStringList{QStringLiteral("u2")});
        }
        if (asked == 2)
            QVERIFY(backend.generations.last().messages.last().content.contains(QLatin1String("An earlier answer could not be used")));
    }

    void anAnswerCutShortIsKeptAndMarked()
    {
        ScriptedBackend backend(8192, [](const AiGeneration &) -> AiResult<QString> {
            return AiBackendError::make(AiBackendError::Kind::InvalidAnswer, QStringLiteral("limit"));
        });
        // The JSON stops inside the string, with no closing quote and no "u". The text can be kept
        // only because it is read as it streams; the whole would not parse.
        backend.streamedBeforeFailing = QStringLiteral("{\"blocks\":[{\"text\":\"Friday, and then");
        Streamed streamed;
        AiAskAnswerer answerer(backend, question(6), sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QVERIFY(outcome);
        QCOMPARE(*outcome, true);
        QCOMPARE(streamed.text.value(0), QStringLiteral("Friday, and then"));

        // The same failure with nothing streamed before it leaves nothing to keep, so it comes
        // back as an error instead of a marked answer.
        backend.streamedBeforeFailing.clear();
        Streamed nothing;
        AiAskAnswerer empty(backend, question(6), sinkInto(nothing));
        const auto failed = empty.answer({});
        QVERIFY(!failed);
        QCOMPARE(failed.error().failure.code, QStringLiteral("invalid_provider_output"));
    }

    void linesBeyondTheWindowAreReadInPartsForFindings()
    {
        // The text of 200 lines alone is 11,892 bytes, nearly 3,000 tokens by the back end's
        // count, so a window of 1024 forces reading in parts.
        ScriptedBackend backend(1024, [](const AiGeneration &g) -> AiResult<QString> {
            const QStringList lines = ScriptedBackend::citable(g);
            if (ScriptedBackend::asks(g, "findings")) {
                // Each part finds one thing, citing its last line.
                return ScriptedBackend::json({{QStringLiteral("findings"),
                                               QJsonArray{QJsonObject{{QStringLiteral("text"), QString(QStringLiteral("Said in ") + lines.last())},
                                                                      {QStringLiteral("u"), QJsonArray{lines.last()}}}}}});
            }
            return ScriptedBackend::json({{QStringLiteral("blocks"),
                                           QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("It was said.")},
                                                                  {QStringLiteral("u"), QJsonArray{lines.last()}}}}}});
        });
        Streamed streamed;
        const MeetingAskWireRequest request = question(200);
        AiAskAnswerer answerer(backend, request, sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().message));
        QVERIFY(answerer.parts() > 2);
        QStringList read;
        QStringList found;
        for (const AiGeneration &g : backend.generations) {
            // The prompt and the room reserved for the answer must fit the window together, in
            // every step and not just the last.
            QVERIFY(backend.countTokens(g.messages) + g.maxTokens <= 1024);
            if (ScriptedBackend::asks(g, "blocks"))
                continue;
            // Joining steps ask for "findings" too, so the schema can't tell them from reading
            // steps; the start of the system prompt does. Counting a join's labels would make
            // lines appear to be read more than once.
            if (g.messages.first().content.startsWith(QLatin1String("You gather"))) {
                read += ScriptedBackend::citable(g);
                found << ScriptedBackend::citable(g).last();
            }
        }
        QCOMPARE(read.size(), 200); // every line read once
        QCOMPARE(read.last(), QStringLiteral("u200"));
        const AiGeneration &last = backend.generations.last();
        QVERIFY(ScriptedBackend::asks(last, "blocks"));
        // The answer may cite only lines that some finding cited, here the last line of a part,
        // and not every line that was read.
        for (const QString &label : ScriptedBackend::citable(last))
            QVERIFY(found.contains(label));
        QCOMPARE(streamed.cited.value(0).size(), 1);
        QVERIFY(found.contains(streamed.cited.value(0).first()));
    }

    // Findings too many for the answer are joined in rounds: each joining step is given the
    // findings of its own group and cites their lines, every finding goes into exactly one
    // step or on alone, and the answer reads what the last round left, no more, no less.
    void findingsThatDoNotFitAreEachJoinedOnce()
    {
        // A reading step adds its findings, a join removes those it was given and adds its own,
        // and the answer must read exactly what is left. A joined finding is live again and may be
        // joined in a later round.
        QSet<QString> live; // findings made and not yet joined
        // Faults are gathered as text and checked at the end, because QVERIFY returns without a
        // value and so can't be used in a lambda that returns an AiResult.
        QString fault;
        int joins = 0;
        int made = 0;
        // The findings a step was given ("- text [u1, u2]"), and the lines they cite.
        const auto given = [](const AiGeneration &g, QStringList *cited = nullptr) {
            QStringList out;
            for (const QString &line : g.messages.last().content.split(u'\n')) {
                // For "- text [u1, u2]" the last " [" is at 6: mid(2, 4) gives "text", and mid(8)
                // less its closing bracket gives "u1, u2". Searching from the end keeps a bracket
                // within the text from being taken for the labels.
                const qsizetype labels = line.lastIndexOf(QLatin1String(" ["));
                if (!line.startsWith(QLatin1String("- ")) || labels < 0)
                    continue;
                out << line.mid(2, labels - 2);
                if (cited)
                    *cited += line.mid(labels + 2).chopped(1).split(QStringLiteral(", "));
            }
            return out;
        };
        ScriptedBackend backend(1024, [&](const AiGeneration &g) -> AiResult<QString> {
            const QStringList labels = ScriptedBackend::citable(g);
            const QString system = g.messages.first().content;
            if (ScriptedBackend::asks(g, "blocks")) {
                const QStringList read = given(g);
                // The sets differ when a finding is missing or unknown; the sizes differ when one
                // is listed twice, which a set would hide.
                if (QSet<QString>(read.begin(), read.end()) != live || read.size() != live.size())
                    fault += QStringLiteral("the answer read %1 findings of %2; ").arg(read.size()).arg(live.size());
                return ScriptedBackend::json({{QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Friday.")},
                                                                                                {QStringLiteral("u"), QJsonArray{labels.first()}}}}}});
            }
            QJsonArray findings;
            if (system.startsWith(QLatin1String("You join"))) {
                ++joins;
                QStringList cited;
                for (const QString &finding : given(g, &cited)) {
                    // remove() returns false for a finding that was never made or that an earlier
                    // join already took.
                    if (!live.remove(finding))
                        fault += QStringLiteral("a join was given \"%1\", not a finding left to join; ").arg(finding);
                }
                // The lines it may cite are those of the findings it was given.
                if (QSet<QString>(cited.begin(), cited.end()) != QSet<QString>(labels.begin(), labels.end()))
                    fault += QStringLiteral("a join of findings citing %1 may cite %2; ").arg(cited.join(u','), labels.join(u','));
                // The running number keeps each joined text unique. Without it, two joins with the
                // same first label would fall together in the set and the count would be off.
                const QString text = QStringLiteral("Joined %1 of %2").arg(++made).arg(labels.first());
                live.insert(text);
                findings.append(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("u"), QJsonArray{labels.first()}}});
            } else {
                // A finding for each line of the part.
                for (const QString &label : labels) {
                    // The label makes each text unique. The 120 findings come to 7,092 bytes, over
                    // 1,700 tokens, so they can't all go into one step of 1024.
                    const QString text = QStringLiteral("Finding %1 moved the release by a week and kept the budget").arg(label);
                    live.insert(text);
                    findings.append(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("u"), QJsonArray{label}}});
                }
            }
            return ScriptedBackend::json({{QStringLiteral("findings"), findings}});
        });
        Streamed streamed;
        AiAskAnswerer answerer(backend, question(120), sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().message));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(joins > 2);
        QVERIFY(ScriptedBackend::asks(backend.generations.last(), "blocks"));
    }

    // A line longer than a part is read in pieces, each citable as that line, as the notes read
    // it, not refused as a window too small.
    void aLineLongerThanAPartIsReadInPieces()
    {
        ScriptedBackend backend(1024, [](const AiGeneration &g) -> AiResult<QString> {
            const QStringList lines = ScriptedBackend::citable(g);
            if (ScriptedBackend::asks(g, "findings"))
                return ScriptedBackend::json({{QStringLiteral("findings"),
                                               QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Said.")},
                                                                      {QStringLiteral("u"), QJsonArray{lines.last()}}}}}});
            return ScriptedBackend::json({{QStringLiteral("blocks"),
                                           QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("It was said.")},
                                                                  {QStringLiteral("u"), QJsonArray{lines.last()}}}}}});
        });
        MeetingAskWireRequest request = question(60);
        QStringList words;
        for (int i = 1; i <= 400; ++i)
            words << QStringLiteral("word%1").arg(i);
        // Index 1 is the line labelled u2, as labels count from 1. The 400 words make 3,091 bytes,
        // about 773 tokens, too many for one part once the prompt and the answer have their room.
        request.sources[0].utterances[1].text = words.join(u' ');
        Streamed streamed;
        AiAskAnswerer answerer(backend, request, sinkInto(streamed));
        const auto outcome = answerer.answer({});
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().message));
        QVERIFY(answerer.parts() > 1);
        QString read;
        for (const AiGeneration &g : backend.generations) {
            QVERIFY(backend.countTokens(g.messages) + g.maxTokens <= 1024);
            if (g.messages.first().content.startsWith(QLatin1String("You gather"))) {
                const QString lines = g.messages.last().content;
                // "word" occurs only in the long line, so each part that holds a piece of it must
                // offer u2 for citing, not just the part where the line begins.
                if (lines.contains(QLatin1String("word")))
                    QVERIFY2(ScriptedBackend::citable(g).contains(QStringLiteral("u2")), qPrintable(lines));
                read += lines;
            }
        }
        // The character after the word matters: "word40" is also the start of "word400", so a
        // plain search would find it even if it had been lost. It also shows that no word was cut
        // in two where the line was split.
        for (const QString &word : std::as_const(words))
            QVERIFY2(read.contains(word + u' ') || read.contains(word + u'\n') || read.endsWith(word), qPrintable(word));
    }
};

// Runs the slots under a QCoreApplication, with no GUI needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestAiAskAnswerer)
#include "tst_AiAskAnswerer.moc"
