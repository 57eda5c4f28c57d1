// The endpoints of the real quillhaven-ai on the generated tiny model, asked with the bodies the
// application's clients send and read back with the contract types the clients decode with:
// notes (a short meeting, and one far past the model's 1024-token window, whose notes reach its
// last part), a question's answer the model threw away, a scratchpad transform and suggestions, a
// dictation's clean-up the model threw away, bodies outside the contracts, the service killed in
// the middle of an answer; and the notes, a question with its citations and a dictation through
// the OpenAI-compatible back end against the chat-completions stand-in, with servers that cut
// prompts without a word.
#include "AiServiceProcess.h"

#include <algorithm>

#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/contracts/MeetingAskContract.h"
#include "ai/contracts/MeetingNotesContract.h"
#include "ai/contracts/ScratchpadContract.h"
#include "aiservice/StandInOpenAi.h"
#include "modelgen/LlamaModelGen.h"

#include <QJsonArray>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qh;
using namespace qh::test;

namespace {

// The 14 words are a closed ring for meeting(), which steps through it by 3 within a line. As 3
// and 14 share no factor, the 11 words of one line are all different. Changing the count to a
// multiple of 3 would make lines repeat a few words.
const QStringList kWords{QStringLiteral("we"), QStringLiteral("ship"), QStringLiteral("the"), QStringLiteral("release"),
                         QStringLiteral("on"), QStringLiteral("friday"), QStringLiteral("and"), QStringLiteral("ben"),
                         QStringLiteral("writes"), QStringLiteral("notes"), QStringLiteral("while"), QStringLiteral("ana"),
                         QStringLiteral("checks"), QStringLiteral("numbers")};

// Builds a meeting whose size is the one thing that varies, so each test picks how far it goes
// past a window: 4, 6 or 8 lines for short ones, 48 and 240 for long ones. Nothing in it is
// random, so two calls with the same count give the same request. The labels run from u1 to the
// count, and tests compare against those numbers directly.
MeetingNotesRequest meeting(int lines)
{
    MeetingNotesRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.safetyIdentifier = QStringLiteral("safety");
    r.notesLanguage = QStringLiteral("en");
    r.languageHints = {QStringLiteral("en")};
    r.meeting = {QStringLiteral("2026-03-05"), lines * 10, QStringLiteral("Release")};
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}, {QStringLiteral("S2"), false}};
    for (int i = 1; i <= lines; ++i) {
        // Line i starts at word i * 5 and takes every third word, modulo 14. For i = 1 the indexes
        // are 5, 8, 11, 0, 3 and so on, which reads "friday writes ana we release ...".
        // Neighbouring lines therefore differ, and the text repeats only after 14 lines.
        QStringList text;
        for (int w = 0; w < 11; ++w)
            text << kWords.at((i * 5 + w * 3) % kWords.size());
        // Speakers go round by i % 3, so u1 is S1, u2 is S2 and u3 is S0. All three are in the
        // speakers list above, which the service insists on: a line by an unlisted speaker is
        // refused as invalid_request.
        r.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 3), i * 10.0, i * 10.0 + 8, text.join(u' ')});
    }
    // The single user note gives verifyCitesOnly() its one acceptable note label, n1, and
    // serverNotes() refers to the same label. Renaming it here means renaming it there.
    r.userNotes = {{QStringLiteral("n1"), 12.0, QStringLiteral("check the numbers")}};
    r.customInstructions = QString();
    r.meetingContext = MeetingNotesRequest::Context{QStringLiteral("remote"), true};
    return r;
}

// Every label a notes payload cites, and the speakers and notes it names.
struct Cited {
    QStringList lines;
    QStringList speakers;
    QStringList notes;
};

// Flattens the payload into three lists so that a caller can check every label with one loop per
// kind. Duplicates are kept, since callers test membership or take a maximum. A new citing field
// in the payload has to be added here too, or its labels go unchecked.
Cited citedBy(const MeetingNotesPayload &p)
{
    Cited c;
    const auto items = [&](const std::vector<MeetingNotesPayload::Item> &list) {
        for (const auto &i : list)
            c.lines += i.sources;
    };
    for (const auto &s : p.sections) {
        items(s.bullets);
        // Both ends of a section's range are optional, so an absent one adds nothing. A present
        // one counts as a citation just like a bullet's source and must name a real line.
        for (const auto &bound : {s.firstSource, s.lastSource}) {
            if (bound)
                c.lines << *bound;
        }
    }
    items(p.decisions);
    items(p.openQuestions);
    items(p.risks);
    for (const auto &a : p.actionItems) {
        c.lines += a.sources;
        // A task may have no owner, and only a named one is collected as a speaker label.
        if (a.owner)
            c.speakers << *a.owner;
    }
    for (const auto &f : p.keyFacts)
        c.lines += f.sources;
    for (const auto &q : p.quotes) {
        c.lines << q.source;
        c.speakers << q.speaker;
    }
    for (const auto &x : p.participants) {
        c.lines += x.sources;
        c.speakers << x.speaker;
    }
    for (const auto &n : p.userNotes) {
        c.lines += n.sources;
        c.notes << n.lineID;
    }
    for (const auto &h : p.nameHints) {
        c.lines += h.sources;
        c.speakers << h.speaker;
    }
    return c;
}

// Makes one cited statement in the shape a model's answer uses, with exactly one source in its
// array.
QJsonObject point(const QString &text, const QString &source)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("sources"), QJsonArray{source}}};
}

// What a server's model answers for the whole of meeting(6), citing `line` for its decision.
QString serverNotes(const QString &line)
{
    // Only the decision takes its citation from the argument. The others (u1, u2, u6), the speaker
    // S1 and the note n1 all exist in meeting(6), so with "u99" the decision is the sole reason
    // for a refusal, and with "u3" nothing is wrong. The due date 2026-03-06 is the Friday after
    // the meeting's own date, 2026-03-05.
    const QJsonObject notes{
        {QStringLiteral("title"), QStringLiteral("Release")},
        {QStringLiteral("gist"), QStringLiteral("{{S1}} ships on Friday.")},
        {QStringLiteral("overview"), QStringLiteral("The team agreed to ship on Friday.")},
        {QStringLiteral("meetingType"), QStringLiteral("planning")},
        {QStringLiteral("participants"), QJsonArray{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("S1")}, {QStringLiteral("summary"), QStringLiteral("Leads.")}}}},
        {QStringLiteral("topics"), QJsonArray{QJsonObject{{QStringLiteral("heading"), QStringLiteral("Release")},
                                                          {QStringLiteral("points"), QJsonArray{point(QStringLiteral("Ship"), QStringLiteral("u2"))}}}}},
        {QStringLiteral("decisions"), QJsonArray{point(QStringLiteral("Ship on Friday"), line)}},
        {QStringLiteral("actionItems"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Write the notes")},
                                                               {QStringLiteral("owner"), QStringLiteral("S1")},
                                                               {QStringLiteral("due"), QStringLiteral("Friday")},
                                                               {QStringLiteral("dueDate"), QStringLiteral("2026-03-06")},
                                                               {QStringLiteral("sources"), QJsonArray{QStringLiteral("u6")}}}}},
        {QStringLiteral("openQuestions"), QJsonArray{}},
        {QStringLiteral("risks"), QJsonArray{}},
        {QStringLiteral("keyFacts"), QJsonArray{}},
        {QStringLiteral("quotes"), QJsonArray{}},
        {QStringLiteral("nameHints"), QJsonArray{}},
        {QStringLiteral("userNotes"), QJsonArray{QJsonObject{{QStringLiteral("note"), QStringLiteral("n1")},
                                                             {QStringLiteral("addition"), QStringLiteral("Done.")},
                                                             {QStringLiteral("sources"), QJsonArray{QStringLiteral("u1")}}}}},
    };
    return QString::fromUtf8(QJsonDocument(notes).toJson(QJsonDocument::Compact));
}

// Builds a question over one source of six lines, u1 to u6, spoken in turn by S1 and S0. The
// number six is relied on elsewhere: the schema sent to a server must list six line labels, and
// the pattern for acceptable citations is u1 to u6.
MeetingAskWireRequest question()
{
    MeetingAskWireRequest r;
    r.operationID = QStringLiteral("1b0e7e5e-1111-4222-8333-444455556666");
    r.safetyIdentifier = QStringLiteral("safety");
    r.scope = QStringLiteral("meeting");
    r.today = QStringLiteral("2026-03-06");
    r.question = QStringLiteral("When do we ship?");
    r.languageHints = {QStringLiteral("en")};
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}};
    MeetingAskWireRequest::Source source{QStringLiteral("m1"), QStringLiteral("2026-03-05"), QStringLiteral("Release"), {}};
    for (int i = 1; i <= 6; ++i)
        source.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 2), i * 5.0, QStringLiteral("we ship on friday, line %1").arg(i)});
    r.sources = {source};
    return r;
}

// Drops the one-letter prefix so labels can be compared as numbers: "u48" gives "48". As text,
// "u9" would sort after "u48". A label with no number after its first letter turns into 0 through
// toInt() and so never passes a lower bound.
QString labelNumber(const QString &label)
{
    return label.mid(1);
}

// The events of a question's answer as the client reads them.
struct Asked {
    QString text;
    QStringList cited;
    bool finished = false;
    std::optional<AiServiceFailure> failure;
    // Tells whether any text or citation had already arrived when the failure came, which a reader
    // of the stream would have seen.
    bool shownBeforeFailing = false;
};
// Folds the events in the order they came. Text is joined without separators and citations are
// appended in order, so an expected value must be written the same way, as in "On Friday.That was
// agreed.". Events the contract does not decode are skipped, so they fail no test by themselves.
Asked readAnswer(const StreamAnswer &answer)
{
    Asked a;
    for (const auto &e : answer.events) {
        const auto decoded = MeetingAskEvent::decode(e.name, e.data);
        if (!decoded)
            continue;
        // The decoded value is either a failure or an answer event. The failure has to be handled
        // first, because the std::get below throws if the variant holds anything else.
        if (const auto *failure = std::get_if<AiServiceFailure>(&*decoded)) {
            a.failure = *failure;
            // Worked out at the moment of the failure, from what the earlier events had left in
            // the result.
            a.shownBeforeFailing = !a.text.isEmpty() || !a.cited.isEmpty();
            continue;
        }
        const MeetingAskEvent &event = std::get<MeetingAskEvent>(*decoded);
        // What is neither text nor a citation ends the answer, so the last branch marks it
        // finished. A further kind of event in the contract would land there too unless it gets a
        // branch of its own.
        if (const auto *t = std::get_if<MeetingAskEvent::Text>(&event.value))
            a.text += t->text;
        else if (const auto *c = std::get_if<MeetingAskEvent::Citation>(&event.value))
            a.cited += c->lines;
        else
            a.finished = true;
    }
    return a;
}

} // namespace

class TestAiServiceEndpoints : public QObject {
    Q_OBJECT

private:
    // Holds the model file the shared service runs on. It is declared before m_service, so even
    // without cleanupTestCase() the members' reverse destruction order would end the service
    // before the directory is removed.
    QTemporaryDir m_dir;
    QString m_model;
    QNetworkAccessManager m_network;
    std::unique_ptr<Service> m_service;
    // The shared service's "listening" event, from which url() derives every address. It is empty
    // until initTestCase() has run, so url() must not be used earlier.
    QJsonObject m_listening;

    QUrl url(const QString &path) const { return serviceUrl(m_listening, path); }

    // The notes stream of a request: its stages and its one outcome, decoded as the client does.
    struct Notes {
        StreamAnswer answer;
        QList<MeetingNotesStage> stages;
        std::optional<MeetingNotesStreamEvent::Notes> notes;
        std::optional<AiServiceFailure> failure;
    };
    // Posts the request and sorts the decoded events: progress goes to the stages in order of
    // arrival, and the outcome to either notes or failure. If the stream ends with no outcome,
    // both stay empty, which is why tests print "no outcome" in that case. The request must be one
    // that toJson() can encode, as its result is dereferenced at once.
    Notes askForNotes(const QUrl &at, const MeetingNotesRequest &request)
    {
        Notes n;
        n.answer = postStream(m_network, at, *request.toJson(), kToken);
        for (const auto &e : n.answer.events) {
            const auto event = MeetingNotesStreamEvent::decode(e.name, e.data);
            if (!event)
                continue;
            // Three kinds are told apart, and the final std::get relies on there being no fourth:
            // it throws on any other content.
            if (const auto *progress = std::get_if<MeetingNotesStreamEvent::Progress>(&event->value))
                n.stages << progress->stage;
            else if (const auto *notes = std::get_if<MeetingNotesStreamEvent::Notes>(&event->value))
                n.notes = *notes;
            else
                n.failure = std::get<AiServiceFailure>(event->value);
        }
        return n;
    }

    // Checks that the notes name only lines, speakers and user notes of the request they answer.
    // QVERIFY returns from this function alone, so after a failure here the test is marked failed
    // but the calling test runs on to its next line.
    static void verifyCitesOnly(const MeetingNotesPayload &notes, const MeetingNotesRequest &request)
    {
        QSet<QString> lines, speakers, userNotes;
        for (const auto &u : request.utterances)
            lines.insert(u.id);
        for (const auto &s : request.speakers)
            speakers.insert(s.id);
        for (const auto &n : request.userNotes)
            userNotes.insert(n.id);
        const Cited cited = citedBy(notes);
        // Without this check, notes that cite nothing would pass the loops below, which have
        // nothing to go through when the lists are empty.
        QVERIFY(!cited.lines.isEmpty());
        for (const QString &label : cited.lines)
            QVERIFY2(lines.contains(label), qPrintable(label));
        for (const QString &label : cited.speakers)
            QVERIFY2(speakers.contains(label), qPrintable(label));
        for (const QString &label : cited.notes)
            QVERIFY2(userNotes.contains(label), qPrintable(label));
        QVERIFY(!notes.title.trimmed().isEmpty());
        QVERIFY(!notes.overview.trimmed().isEmpty());
        QCOMPARE(notes.language, request.notesLanguage);
    }

    // The service started on the OpenAI-compatible back end to `openAi`; its "listening" event.
    QJsonObject startThrough(Service &service, const StandInOpenAi &openAi)
    {
        // Starts from the same configuration as the shared service and replaces just the "backend"
        // entry, since insert() overwrites an existing key. The model name "tiny" given here is
        // the one the tests later expect in the answer's metadata.
        QJsonObject config = localConfig(m_model);
        config.insert(QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("openai")},
                                                             {QStringLiteral("baseUrl"), openAi.baseUrl().toString()},
                                                             {QStringLiteral("model"), QStringLiteral("tiny")}});
        service.startWithConfig(config);
        // Returns once the address is known, which does not yet mean the back end is usable.
        // Callers therefore poll /health until it answers 200 before they post anything.
        return service.eventNamed(QStringLiteral("listening"));
    }

    static EnhancementRequestBody dictation()
    {
        EnhancementRequestBody body;
        body.requestVersion = QStringLiteral("v6");
        // Written in capitals, unlike the other identifiers here, and the answer's responseId is
        // compared with it exactly, so a change of case on the way would show.
        body.operationID = QStringLiteral("4B0E7E5E-1111-4222-8333-444455556666");
        body.transcript = QStringLiteral("um so we ship on friday i think");
        body.safetyIdentifier = QStringLiteral("safety");
        body.style = QStringLiteral("casual");
        body.languageHints = {QStringLiteral("en")};
        body.vocabulary = {QStringLiteral("Quillhaven")};
        body.destination =
            EnhancementDestination{QStringLiteral("chat"), false, {QStringLiteral("single_line")}, {}, {}, {}};
        body.termHints = {{QStringLiteral("quill haven"), QStringLiteral("Quillhaven")}};
        return body;
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions, so none of them runs against a
    // missing program, model or service.
    void initTestCase()
    {
        QVERIFY(QFile::exists(kProgram));
        QVERIFY(m_dir.isValid());
        // The file's base name matters: the service reports the model as "tiny-instruct", and the
        // notes test compares its metadata with that.
        m_model = m_dir.filePath(QStringLiteral("tiny-instruct.gguf"));
        QVERIFY(modelgen::writeLlamaModel(m_model.toStdString(), *modelgen::llamaPreset("test")).ok);
        // Keeps a proxy set on the machine from taking the requests, which are meant to go
        // straight to the service under test.
        m_network.setProxy(QNetworkProxy::NoProxy);
        m_service = std::make_unique<Service>();
        QJsonObject config = localConfig(m_model);
        m_service->startWithConfig(config);
        // The two events are awaited in turn: "listening" carries the address, and "ready" follows
        // when requests can be served. Waiting for both here spares the tests on the shared
        // service the /health polling that the back-end tests need.
        m_listening = m_service->eventNamed(QStringLiteral("listening"));
        QVERIFY(!m_listening.isEmpty());
        QVERIFY(!m_service->eventNamed(QStringLiteral("ready")).isEmpty());
    }

    void cleanupTestCase()
    {
        // Ends the process while the directory with its model file still exists, and before the
        // test object itself is torn down.
        m_service.reset();
    }

    void notesOfAShortMeetingCiteItsOwnLabels()
    {
        const MeetingNotesRequest request = meeting(8);
        const Notes n = askForNotes(url(QStringLiteral("/meetings/v1/notes")), request);
        QCOMPARE(n.answer.status, 200);
        QVERIFY(AiServiceFailure::isEventStream(n.answer.status, n.answer.contentType));
        // Tested before n.notes is dereferenced below, and when it fails the message gives the
        // service's own error code.
        QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
        // Only the two ends of the sequence are fixed: waiting comes first and checking last. What
        // lies between depends on how many passes the meeting takes.
        QCOMPARE(n.stages.first(), MeetingNotesStage::Waiting);
        QCOMPARE(n.stages.last(), MeetingNotesStage::Checking);
        verifyCitesOnly(n.notes->notes, request);
        QCOMPARE(n.notes->metadata->model, QStringLiteral("tiny-instruct"));
        QCOMPARE(n.notes->metadata->requestID, request.operationID);
        // The result is the last event: nothing after it.
        QCOMPARE(n.answer.events.last().name, QStringLiteral("result"));
    }

    // A meeting of some three thousand tokens against a window of 1024: read in parts, and its
    // notes cite the lines of its last part.
    void aMeetingPastTheWindowIsReadInPartsToItsEnd()
    {
        const MeetingNotesRequest request = meeting(48);
        const Notes n = askForNotes(url(QStringLiteral("/meetings/v1/notes")), request);
        QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
        // More than ten thinking stages can only come from many passes over the text, which shows
        // that the 48 lines were read in parts and not cut to fit.
        QVERIFY(n.stages.count(MeetingNotesStage::Thinking) > 10);
        QVERIFY(n.stages.contains(MeetingNotesStage::Writing));
        verifyCitesOnly(n.notes->notes, request);
        // Finds the highest line number cited anywhere. It must be at least 45 of 48, so notes
        // drawn only from the earlier parts fail even though all their labels are real.
        int last = 0;
        for (const QString &label : citedBy(n.notes->notes).lines)
            last = std::max(last, labelNumber(label).toInt());
        QVERIFY2(last >= 45, qPrintable(QString::number(last)));
        // Looks for at least one action item citing u42 or later. The highest label alone could
        // come from another field, such as a section's range, so this shows that tasks from the
        // end survive the merging of the parts.
        bool taskFromTheEnd = false;
        for (const auto &task : n.notes->notes.actionItems) {
            for (const QString &label : task.sources)
                taskFromTheEnd = taskFromTheEnd || labelNumber(label).toInt() >= 42;
        }
        QVERIFY(taskFromTheEnd);
    }

    // A server's model answers with words: its blocks stream as they are checked, citing only
    // the question's own lines.
    void aQuestionIsAnsweredWithCitationsOfItsLines()
    {
        StandInAiService standIn;
        QVERIFY(standIn.start());
        StandInOpenAi openAi(standIn);
        openAi.modelFields = {{QStringLiteral("context_length"), 16384}};
        // The second block cites nothing on purpose: its text must still be shown, and the
        // expected citations come from the first block alone, in the order u2, u5.
        openAi.answers = {QStringLiteral("{\"blocks\":[{\"text\":\"On Friday.\",\"u\":[\"u2\",\"u5\"]},{\"text\":\"That was agreed.\",\"u\":[]}]}")};
        Service service;
        const QJsonObject listening = startThrough(service, openAi);
        // The service announces its address before it has reached the back end, so the question
        // waits until /health answers 200, for at most ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status, 200, 10000);

        const StreamAnswer answer = postStream(m_network, serviceUrl(listening, QStringLiteral("/meetings/v1/ask")), *question().toJson(), kToken);
        QCOMPARE(answer.status, 200);
        const Asked a = readAnswer(answer);
        QVERIFY(a.finished);
        QCOMPARE(answer.events.last().name, QStringLiteral("result"));
        QCOMPARE(a.text, QStringLiteral("On Friday.That was agreed."));
        QCOMPARE(a.cited, (QStringList{QStringLiteral("u2"), QStringLiteral("u5")}));
        // Walks down to the schema the service sent with the question. A missing key yields an
        // empty object at each step, so a schema of another shape gives a count of 0 below and not
        // a crash. The six values stand for the labels u1 to u6.
        const QJsonObject schema = openAi.completions().first().value(QStringLiteral("response_format")).toObject().value(QStringLiteral("json_schema")).toObject().value(QStringLiteral("schema")).toObject();
        QCOMPARE(schema.value(QStringLiteral("$defs")).toObject().value(QStringLiteral("line")).toObject().value(QStringLiteral("enum")).toArray().size(), 6);
    }

    // The tiny model answers a question with a mark or two and the line it cites: an answer
    // that holds no word is asked for once more, then refused, and none of it, text or
    // citation, reaches the stream. One that holds a word is shown with citations of its lines.
    void aQuestionsAnswerWithoutAWordIsNotShown()
    {
        const StreamAnswer answer = postStream(m_network, url(QStringLiteral("/meetings/v1/ask")), *question().toJson(), kToken);
        QCOMPARE(answer.status, 200);
        const Asked a = readAnswer(answer);
        // Both endings are acceptable because the model's answer is sampled. The refusal arrives
        // inside a stream that already has status 200, so the code is read from the event and not
        // from the HTTP status.
        if (a.failure) {
            QCOMPARE(a.failure->code, QStringLiteral("invalid_provider_output"));
            QVERIFY(!a.shownBeforeFailing);
            return;
        }
        QVERIFY(a.finished);
        QVERIFY2(std::any_of(a.text.begin(), a.text.end(), [](QChar c) { return c.isLetterOrNumber(); }), qPrintable(a.text));
        // The anchors matter: without them "u60" would match on its first two characters.
        for (const QString &label : a.cited)
            QVERIFY(QRegularExpression(QStringLiteral("^u[1-6]$")).match(label).hasMatch());
    }

    // One outcome: a rewrite or an answer holding words, or, when the tiny model's answer (a
    // mark or two, sampled afresh) held none, the refusal, never a note replaced by a mark.
    void aScratchpadTransformEndsInOneOutcome()
    {
        ScratchpadTransformBody body;
        body.operationID = QStringLiteral("2b0e7e5e-1111-4222-8333-444455556666");
        body.today = QStringLiteral("2026-03-06");
        // The note holds the marker of image 1 only, while the count below says there are two
        // images. A rewrite that keeps the text as it is should therefore report image 2 as
        // missing, and one that drops the marker should report both.
        body.content = QStringLiteral("# Plan\n\n\u27e6image 1\u27e7\n\nShip on Friday.");
        body.imageCount = 2;
        body.instructionSource = ScratchpadTransformBody::Source::Custom;
        body.instructionText = QStringLiteral("Make it a list");
        const StreamAnswer answer = postStream(m_network, url(QStringLiteral("/scratchpad/v1/transform")), body.toJson(), kToken);
        QCOMPARE(answer.status, 200);
        const auto results = answer.named(QStringLiteral("result"));
        const auto errors = answer.named(QStringLiteral("error"));
        // The sum rules out a stream with neither outcome as well as one with a result and an
        // error together.
        QCOMPARE(results.size() + errors.size(), 1);
        if (!errors.isEmpty()) {
            QCOMPARE(
                AiServiceFailure::fromStreamError(errors.first().data, AiServiceFailure::StreamErrorTypes::Strict).code,
                QStringLiteral("invalid_provider_output"));
            return;
        }
        const auto outcome = decodeScratchpadTransformEvent(results.first().name, results.first().data);
        // There are two layers to test, the event's decoding and the outcome inside it, and both
        // must hold before the double dereference below.
        QVERIFY(outcome && *outcome);
        const ScratchpadAIOutcome &o = **outcome;
        // The outcome carries its words in a different field for each kind, so the right one is
        // chosen before looking for a letter or digit.
        const QString text = o.kind == ScratchpadAIOutcome::Kind::Rewrite ? o.markdown : o.text;
        QVERIFY2(std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }), qPrintable(text));
        if (o.kind == ScratchpadAIOutcome::Kind::Rewrite) {
            // Checks the report in both directions for each image: a marker absent from the
            // rewrite must be listed as missing, and a marker that is present must not be.
            for (const int image : {1, 2})
                QCOMPARE(o.missingImages.contains(image),
                         !o.markdown.contains(QStringLiteral("\u27e6image %1\u27e7").arg(image)));
        }
    }

    void scratchpadSuggestionsAreNewOnes()
    {
        ScratchpadSuggestBody body;
        body.operationID = QStringLiteral("3b0e7e5e-1111-4222-8333-444455556666");
        body.note = QStringLiteral("Ship on Friday. Ben writes the notes.");
        body.previousLabels = {QStringLiteral("Summarise")};
        const StreamAnswer answer = postStream(m_network, url(QStringLiteral("/scratchpad/v1/suggestions")), body.toJson(), kToken);
        QCOMPARE(answer.status, 200);
        const auto suggestions = decodeScratchpadSuggestions(answer.body);
        QVERIFY(suggestions);
        // Between one and three suggestions are allowed; an empty list fails even though it
        // decodes.
        QVERIFY(!suggestions->isEmpty() && suggestions->size() <= 3);
        QSet<QString> ids;
        for (const ScratchpadSuggestion &s : *suggestions) {
            QVERIFY(!s.label.isEmpty() && !s.instruction.isEmpty());
            // Compared without regard to case, so "summarise" would also count as a repeat of the
            // earlier label.
            QVERIFY(s.label.compare(QLatin1String("Summarise"), Qt::CaseInsensitive) != 0);
            ids.insert(s.id);
        }
        // A set drops duplicates, so its size falls below the list's if two suggestions share an
        // id.
        QCOMPARE(ids.size(), suggestions->size());
    }

    // The tiny model answers a dictation with a mark or a letter or two, as small models throw a
    // text away: the service asks once more, then refuses it rather than have it pasted.
    void aDictationTheModelThrowsAwayIsRefused()
    {
        // Unlike notes and questions, a dictation is answered with a plain body, so the refusal
        // shows as HTTP status 502 with the code in that body.
        const StreamAnswer answer = postStream(m_network, url(QStringLiteral("/")), dictation().toJson(), kToken);
        QCOMPARE(answer.status, 502);
        QCOMPARE(errorCodeInBody(QString::fromUtf8(answer.body)),
                 std::optional<QString>(QStringLiteral("invalid_provider_output")));
    }

    // A server's model that cleans the dictation up: its text on one line for a single-line
    // field, with the answer's metadata; one that throws it away is asked again, then refused.
    void aDictationIsEnhancedThroughAServer_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("retries");
        const QString good = QStringLiteral("{\"text\":\"So we ship on Friday,\\nI think.\"}");
        const QString mark = QStringLiteral("{\"text\":\":\"}");
        QTest::newRow("a clean-up") << QStringList{good} << 200 << 0;
        QTest::newRow("a lone mark, then a clean-up") << QStringList{mark, good} << 200 << 1;
        // The one listed answer serves both requests. The retries column is not compared in this
        // row, because the test returns after checking that two completions were asked for.
        QTest::newRow("a lone mark, twice") << QStringList{mark} << 502 << 0;
    }
    void aDictationIsEnhancedThroughAServer()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, status);
        QFETCH(int, retries);
        StandInAiService standIn;
        QVERIFY(standIn.start());
        StandInOpenAi openAi(standIn);
        openAi.answers = answers;
        Service service;
        const QJsonObject listening = startThrough(service, openAi);
        QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status,
                                  200, 10000);

        const EnhancementRequestBody body = dictation();
        const StreamAnswer answer =
            postStream(m_network, serviceUrl(listening, QStringLiteral("/")), body.toJson(), kToken);
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(errorCodeInBody(QString::fromUtf8(answer.body)),
                     std::optional<QString>(QStringLiteral("invalid_provider_output")));
            QCOMPARE(openAi.completions().size(), 2);
            return;
        }
        const auto decoded = decodeEnhancementResponse(answer.body);
        QVERIFY2(std::holds_alternative<EnhancementResponse>(decoded), answer.body.constData());
        const EnhancementResponse &response = std::get<EnhancementResponse>(decoded);
        QCOMPARE(response.text, QStringLiteral("So we ship on Friday, I think."));
        QCOMPARE(response.metadata.model, QStringLiteral("tiny"));
        QCOMPARE(response.metadata.responseId, body.operationID);
        QCOMPARE(response.metadata.retryCount, retries);
        // The count is optional, and value_or(0) makes an absent one fail in the same way as a
        // zero.
        QVERIFY(response.metadata.inputTokens.value_or(0) > 0);
    }

    void bodiesOutsideTheContractsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        MeetingNotesRequest m1 = meeting(4);
        // Changing one field of an otherwise valid request leaves the version as the only reason
        // to refuse it. The same is done for the question below.
        m1.requestVersion = QStringLiteral("m9");
        MeetingAskWireRequest a9 = question();
        a9.requestVersion = QStringLiteral("a9");
        MeetingNotesRequest unlisted = meeting(4);
        // Index 1 is u2, which meeting() gave to S2. S9 is not in the speakers list, so the body
        // is well formed but contradicts itself.
        unlisted.utterances[1].speaker = QStringLiteral("S9");
        QTest::newRow("notes, not JSON") << QStringLiteral("/meetings/v1/notes") << QByteArray("{") << QStringLiteral("invalid_request");
        QTest::newRow("notes, another version") << QStringLiteral("/meetings/v1/notes") << *m1.toJson() << QStringLiteral("unsupported_contract");
        QTest::newRow("notes, a speaker it does not list") << QStringLiteral("/meetings/v1/notes") << *unlisted.toJson() << QStringLiteral("invalid_request");
        QTest::newRow("question, another version") << QStringLiteral("/meetings/v1/ask") << *a9.toJson() << QStringLiteral("unsupported_contract");
        // The version is one the service accepts, so the code is invalid_request for the missing
        // content and not unsupported_contract.
        QTest::newRow("transform, no content") << QStringLiteral("/scratchpad/v1/transform") << QByteArray("{\"requestVersion\":\"t1\"}") << QStringLiteral("invalid_request");
        // An empty array does parse as JSON, but it is not the object the contract asks for.
        QTest::newRow("suggestions, not JSON") << QStringLiteral("/scratchpad/v1/suggestions") << QByteArray("[]") << QStringLiteral("invalid_request");
        // The transcript is present here so that only the version can be at fault. The next row is
        // the reverse: v5 passes the version check and the missing transcript is what gets
        // refused.
        QTest::newRow("enhancement, version v3") << QStringLiteral("/") << QByteArray("{\"requestVersion\":\"v3\",\"transcript\":\"x\"}") << QStringLiteral("unsupported_contract");
        QTest::newRow("enhancement, no transcript") << QStringLiteral("/") << QByteArray("{\"requestVersion\":\"v5\"}") << QStringLiteral("invalid_request");
    }

    void bodiesOutsideTheContractsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        const StreamAnswer answer = postStream(m_network, url(path), body, kToken);
        QCOMPARE(answer.status, 400);
        // The refusal comes before any stream is opened, so a client must read the code from the
        // response body and not wait for events.
        QVERIFY(!AiServiceFailure::isEventStream(answer.status, answer.contentType));
        const AiServiceFailure failure = AiServiceFailure::fromResponse(answer.status, answer.body, {});
        QCOMPARE(failure.code, code);
        // Sending the same body again would be refused again, so the failure must not invite a
        // retry.
        QVERIFY(!failure.retryable);
    }

    // Killed while it writes notes: the client's stream ends without an outcome (the clients'
    // "network", retryable) rather than waiting.
    void aServiceKilledMidAnswerEndsTheStream()
    {
        // This test destroys the process it talks to, so it uses its own and leaves the shared one
        // for the others.
        Service service;
        service.startWithConfig(localConfig(m_model));
        const QJsonObject listening = service.eventNamed(QStringLiteral("listening"));
        QVERIFY(!service.eventNamed(QStringLiteral("ready")).isEmpty());
        // 48 lines take more than ten thinking stages, as the test of the long meeting shows, so
        // the second one comes well before the notes are finished.
        const MeetingNotesRequest request = meeting(48);
        int thinking = 0;
        const StreamAnswer answer = postStream(m_network, serviceUrl(listening, QStringLiteral("/meetings/v1/notes")), *request.toJson(), kToken,
                                               [&](const EventStreamParser::Event &e) {
                                                   // The counter rises only on events that mention
                                                   // thinking, and the comparison with 2 lets the kill
                                                   // happen once. SIGKILL cannot be caught, so the
                                                   // service gets no chance to send a closing event of
                                                   // its own.
                                                   if (e.data.contains("thinking") && ++thinking == 2)
                                                       ::kill(pid_t(service.process().processId()), SIGKILL);
                                               }, 30000);
        QVERIFY(answer.finished);
        // A count above 2 would mean that further progress was read after the kill.
        QCOMPARE(thinking, 2);
        QVERIFY(answer.named(QStringLiteral("result")).isEmpty());
        QVERIFY(answer.named(QStringLiteral("error")).isEmpty());
        QVERIFY(AiServiceFailure::isTransportError(answer.error));
    }

    // A server's model: the schema goes as "response_format", and an answer citing a line the
    // meeting lacks is asked for again, then refused.
    void notesThroughAServer_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("written");
        QTest::newRow("a good answer") << QStringList{serverNotes(QStringLiteral("u3"))} << true;
        QTest::newRow("a line it lacks, then a good answer") << QStringList{serverNotes(QStringLiteral("u99")), serverNotes(QStringLiteral("u3"))} << true;
        QTest::newRow("a line it lacks, twice") << QStringList{serverNotes(QStringLiteral("u99"))} << false;
    }

    void notesThroughAServer()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, written);
        StandInAiService standIn;
        QVERIFY(standIn.start());
        StandInOpenAi openAi(standIn);
        // With 16384 tokens announced, the six lines go out in a single request. That is why the
        // refused row can expect exactly two completions: the first and its repeat.
        openAi.modelFields = {{QStringLiteral("context_length"), 16384}};
        openAi.answers = answers;
        Service service;
        const QJsonObject listening = startThrough(service, openAi);
        QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status, 200, 10000);

        const MeetingNotesRequest body = meeting(6);
        const Notes n = askForNotes(serviceUrl(listening, QStringLiteral("/meetings/v1/notes")), body);
        const QList<QJsonObject> asked = openAi.completions();
        QVERIFY(!asked.isEmpty());
        const QJsonObject format = asked.first().value(QStringLiteral("response_format")).toObject();
        QCOMPARE(format.value(QStringLiteral("type")).toString(), QStringLiteral("json_schema"));
        const QJsonObject schema = format.value(QStringLiteral("json_schema")).toObject().value(QStringLiteral("schema")).toObject();
        QCOMPARE(schema.value(QStringLiteral("$defs")).toObject().value(QStringLiteral("line")).toObject().value(QStringLiteral("enum")).toArray().size(), 6);
        if (written) {
            QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
            verifyCitesOnly(n.notes->notes, body);
            // u3 is the label passed to serverNotes(). In the row with a bad first answer it
            // proves that the notes come from the second one.
            QCOMPARE(n.notes->notes.decisions.front().sources, QStringList{QStringLiteral("u3")});
            QCOMPARE(n.notes->notes.actionItems.front().dueDate, QStringLiteral("2026-03-06"));
            QCOMPARE(n.notes->notes.userNotes.front().lineID, QStringLiteral("n1"));
            QCOMPARE(n.notes->metadata->model, QStringLiteral("tiny"));
        } else {
            QVERIFY(!n.notes);
            QVERIFY(n.failure);
            QCOMPARE(n.failure->code, QStringLiteral("invalid_provider_output"));
            QVERIFY(n.failure->retryable);
            QCOMPARE(asked.size(), 2);
        }
    }

    // A server that tells no window and cuts a long prompt to its last 2048 tokens without a word,
    // as Ollama does: its count shows the cut, the notes are planned again in parts that fit, and
    // every line of the meeting reaches the server in a prompt it read whole.
    void notesThroughAServerThatCutsSilently()
    {
        StandInAiService standIn;
        QVERIFY(standIn.start());
        StandInOpenAi openAi(standIn);
        openAi.window = 2048;
        openAi.answersFromSchema = true;
        Service service;
        const QJsonObject listening = startThrough(service, openAi);
        QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status, 200, 10000);
        // With no window announced, the service reports 8192 tokens, four times what this server
        // keeps. Its first prompt is planned for that size, which is why it gets cut.
        QCOMPARE(service.eventNamed(QStringLiteral("ready")).value(QStringLiteral("contextTokens")).toInt(), 8192);

        const MeetingNotesRequest body = meeting(240);
        const Notes n = askForNotes(serviceUrl(listening, QStringLiteral("/meetings/v1/notes")), body);
        QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
        verifyCitesOnly(n.notes->notes, body);

        const QList<QJsonObject> asked = openAi.completions();
        // Prompts and counts are matched by index in the loop below, so the two lists must have
        // the same length.
        QCOMPARE(asked.size(), openAi.counted.size());
        QVERIFY(openAi.counted.first().cut);
        // Planned again for the window the server held: in parts, each within it.
        QVERIFY2(asked.size() > 3, qPrintable(QString::number(asked.size())));
        QSet<QString> readWhole;
        // Captures the label at the start of a transcript line, such as u12 from "[u12 ". The
        // bracket before it keeps labels mentioned elsewhere in a prompt from counting.
        static const QRegularExpression label(QStringLiteral("\\[(u\\d+) "));
        for (qsizetype i = 0; i < asked.size(); ++i) {
            // Only the first request may have been cut; from then on the plan must fit. The cut
            // prompt is skipped below, because its lines did not all reach the model.
            QVERIFY2(i == 0 || !openAi.counted.at(i).cut, qPrintable(QStringLiteral("request %1 was cut too").arg(i)));
            if (openAi.counted.at(i).cut)
                continue;
            for (const QJsonValue &message : asked.at(i).value(QStringLiteral("messages")).toArray()) {
                auto matches = label.globalMatch(message.toObject().value(QStringLiteral("content")).toString());
                while (matches.hasNext())
                    readWhole.insert(matches.next().captured(1));
            }
        }
        for (const auto &utterance : body.utterances)
            QVERIFY2(readWhole.contains(utterance.id), qPrintable(utterance.id));
    }

    // A server that tells no window and keeps the last 93 % of a prompt too long for it, by a
    // tokenizer of its own (words and marks), as a server with a window a little smaller than the
    // parts does: its count, checked against what it makes of a sample of the same text, shows the
    // cut; the notes are planned again within what it held, and every line reaches it in a prompt
    // it read whole. Whatever a cut took was the start of the transcript, never the instructions,
    // the meeting's facts or the user's notes after it.
    void notesThroughAServerThatCutsMildly()
    {
        // Both runs use this same request, so the largest prompt measured in the first also occurs
        // in the second. It is not called request, because a local of that name would hide the
        // request() function used for polling below.
        const MeetingNotesRequest body = meeting(240);
        // The largest prompt of these notes as this server counts it, read whole.
        int largest = 0;
        {
            StandInAiService standIn;
            QVERIFY(standIn.start());
            StandInOpenAi openAi(standIn);
            openAi.tokenizer = StandInOpenAi::Tokenizer::Words;
            openAi.answersFromSchema = true;
            Service service;
            const QJsonObject listening = startThrough(service, openAi);
            QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status, 200, 10000);
            const Notes n = askForNotes(serviceUrl(listening, QStringLiteral("/meetings/v1/notes")), body);
            QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
            for (const auto &c : openAi.counted)
                largest = std::max(largest, c.tokens);
        }

        StandInAiService standIn;
        QVERIFY(standIn.start());
        StandInOpenAi openAi(standIn);
        openAi.tokenizer = StandInOpenAi::Tokenizer::Words;
        openAi.answersFromSchema = true;
        // Integer division rounds down: a largest prompt of 1500 gives a window of 1395. The
        // window is always below the measured size, so at least that prompt is too long and a cut
        // must happen.
        openAi.window = largest * 93 / 100;
        Service service;
        const QJsonObject listening = startThrough(service, openAi);
        QTRY_COMPARE_WITH_TIMEOUT(request(m_network, "HEAD", serviceUrl(listening, QStringLiteral("/health"))).status, 200, 10000);
        const Notes n = askForNotes(serviceUrl(listening, QStringLiteral("/meetings/v1/notes")), body);
        QVERIFY2(n.notes, qPrintable(n.failure ? n.failure->code : QStringLiteral("no outcome")));
        verifyCitesOnly(n.notes->notes, body);

        const QList<QJsonObject> asked = openAi.completions();
        QCOMPARE(asked.size(), openAi.counted.size());
        // Matches a transcript line from its label through its speaker and time, for example "[u12
        // S0 2:00] ". The start anchor means an instruction that merely mentions such a label does
        // not pass as one.
        static const QRegularExpression transcriptLine(QStringLiteral("^\\[u\\d+ S\\d+ [0-9:]+\\] "));
        int cuts = 0;
        QSet<QString> readWhole;
        static const QRegularExpression label(QStringLiteral("\\[(u\\d+) "));
        for (qsizetype i = 0; i < asked.size(); ++i) {
            const QJsonArray messages = asked.at(i).value(QStringLiteral("messages")).toArray();
            // A prompt read whole adds its labels to the set. A cut one adds none, even for the
            // lines that got through, and is examined for what it lost.
            if (!openAi.counted.at(i).cut) {
                for (const QJsonValue &message : messages) {
                    auto matches = label.globalMatch(message.toObject().value(QStringLiteral("content")).toString());
                    while (matches.hasNext())
                        readWhole.insert(matches.next().captured(1));
                }
                continue;
            }
            ++cuts;
            // Every line the cut reached, the one it ended in too, is a line of the transcript.
            QStringList sent;
            for (const QJsonValue &message : messages)
                sent << message.toObject().value(QStringLiteral("content")).toString();
            // The messages are joined in the order sent, so that the text the server dropped can
            // be found as the beginning of one string.
            const QString prompt = sent.join(u'\n');
            const QString &dropped = openAi.counted.at(i).dropped;
            QVERIFY(prompt.startsWith(dropped));
            // Extends the range to the end of the line where the cut stopped. With "Transcript:"
            // and its line break taking 12 characters, a cut of 15 ends inside the first
            // transcript line, and that whole line is checked too. If no line break follows,
            // indexOf() gives -1 and left() returns the full prompt.
            const qsizetype end = prompt.indexOf(u'\n', dropped.size());
            for (const QString &line : prompt.left(end).split(u'\n')) {
                // Two headings and transcript lines are all that may be lost. Any other line, such
                // as an instruction or the user's note, fails with its first 80 characters in the
                // message.
                QVERIFY2(line == QLatin1String("Earlier lines, for context only:") || line == QLatin1String("Transcript:")
                             || transcriptLine.match(line).hasMatch(),
                         qPrintable(QStringLiteral("request %1 lost \"%2\"").arg(i).arg(line.left(80))));
            }
        }
        // One cut, then parts within what the server held.
        QCOMPARE(cuts, 1);
        // Without this, a second plan that fits only because it leaves out lines of the meeting
        // would pass the checks above.
        for (const auto &utterance : body.utterances)
            QVERIFY2(readWhole.contains(utterance.id), qPrintable(utterance.id));
    }
};

// Runs the tests with an event loop but no display, which the network requests and the child
// process need.
QTEST_GUILESS_MAIN(TestAiServiceEndpoints)
#include "tst_AiServiceEndpoints.moc"
