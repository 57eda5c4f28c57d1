/*
 * Puts the AI service's JSON messages (meeting notes, questions, scratchpad and dictation
 * enhancement) through their encoders and decoders and compares what comes back, by value and in
 * places byte by byte. The notes tests start from golden files on disk, read by two helpers that
 * return something empty when a file cannot be read; the others build their messages in place.
 * Malformed bodies are fed in beside the good ones, to fix whether a decoder gives nothing, an
 * error text or a failure value. No service or network is involved, and the tests share no state,
 * so they can run in any order.
 */
#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/contracts/MeetingAskContract.h"
#include "ai/contracts/MeetingNotesContract.h"
#include "ai/contracts/ScratchpadContract.h"
#include "core/StoredJson.h"

#include <QFile>
#include <QTest>

using namespace qh;

namespace {

// Gives an empty array when the file cannot be opened, so a caller has to check for that before
// comparing. The trim drops a line break at the end of the file, which the encoder's output would
// not match.
QByteArray goldenNotesRequest()
{
    // The source directory macro has to expand to a string literal, since it is joined to the rest
    // of the path at compile time.
    QFile golden(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/meetings/notes/golden/notes-request.json"));
    return golden.open(QIODevice::ReadOnly) ? golden.readAll().trimmed() : QByteArray();
}

// The notes of the stored golden document, as the service would send them.
MeetingNotesPayload goldenNotes()
{
    // A missing file, undecodable JSON, no "notes" member or a payload of the wrong shape all end
    // in a default payload. The caller tells that case by the empty title.
    QFile golden(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/meetings/notes/golden/notes.json"));
    if (!golden.open(QIODevice::ReadOnly))
        return {};
    const auto document = json::decode(golden.readAll());
    // The pointer leads into the decoded document, so the document stays a named local until the
    // payload has been read from it.
    const json::Json *notes = document ? json::member(*document, "notes") : nullptr;
    // Both branches of the conditional need one type, hence the error wrapped by hand in a Result
    // when there is no "notes" member.
    auto payload = notes ? MeetingNotesPayload::fromJson(*notes) : Result<MeetingNotesPayload>(json::decodeError(QStringLiteral("notes")));
    return payload ? *payload : MeetingNotesPayload{};
}

} // namespace

// Each contract read by the service and written back gives the very bytes the clients send and
// the answers the clients read, so both sides share one definition.
class TestAiContracts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notesRequestReadsBackToTheClientsBytes()
    {
        const QByteArray golden = goldenNotesRequest();
        QVERIFY(!golden.isEmpty());
        const auto request = MeetingNotesRequest::fromJson(golden);
        // error() is asked for only when the result failed; on success the message is an empty
        // string.
        QVERIFY2(request, qPrintable(request ? QString() : request.error().detail));
        QCOMPARE(request->utterances.size(), size_t(2));
        QCOMPARE(request->meeting.calendarTitle, std::optional<QString>(QStringLiteral("Weekly / sync")));
        // Encoding can fail too, so the result is checked before it is dereferenced for the byte
        // comparison.
        const auto encoded = request->toJson();
        QVERIFY(encoded);
        QCOMPARE(*encoded, golden);
    }

    void notesRequestRefusesAMalformedBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each row breaks a fresh copy, because replace() edits in place. The search texts rely on
        // the golden file's compact spelling: "start":1, becomes "start":"1", but with a space
        // after the colon nothing would be replaced, the body would stay valid and the row would
        // fail.
        QByteArray golden = goldenNotesRequest();
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("utterance start a string") << QByteArray(golden).replace("\"start\":1,", "\"start\":\"1\",");
        QTest::newRow("no meeting") << QByteArray(golden).replace("\"meeting\":", "\"meetingX\":");
        QTest::newRow("speaker without isUser") << QByteArray(golden).replace("\"isUser\":true", "\"user\":true");
    }
    void notesRequestRefusesAMalformedBody()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!MeetingNotesRequest::fromJson(body));
    }

    void notesStreamEventsReadBack()
    {
        const MeetingNotesPayload notes = goldenNotes();
        // Guards against a golden file that did not load, since empty notes would say little about
        // reading back.
        QVERIFY(!notes.title.isEmpty());
        MeetingNotesMetadata metadata;
        metadata.model = QStringLiteral("local");
        metadata.inputTokens = 1200;
        // The failure has status 200 because that is what a failure read from a stream is given;
        // with another status it would not compare equal after the trip.
        const QList<MeetingNotesStreamEvent> events{
            {MeetingNotesStreamEvent::Progress{MeetingNotesStage::Checking}},
            {MeetingNotesStreamEvent::Notes{notes, metadata}},
            {MeetingNotesStreamEvent::Notes{notes, std::nullopt}},
            {AiServiceFailure{QStringLiteral("context_overflow"), false, 2.5, 200}},
        };
        for (const MeetingNotesStreamEvent &event : events) {
            const auto read = MeetingNotesStreamEvent::decode(event.name(), event.data());
            QVERIFY(read);
            QCOMPARE(*read, event);
        }
        // A result that is not the notes' shape is a failure, never empty notes.
        const auto empty = MeetingNotesStreamEvent::decode(QStringLiteral("result"), R"({"notes":{}})");
        // Reading succeeds here, but the event holds a failure. The unknown progress stage below
        // is treated differently: it gives no event at all.
        QVERIFY(empty);
        QCOMPARE(std::get<AiServiceFailure>(empty->value), AiServiceFailure::invalidResponse());
        QVERIFY(!MeetingNotesStreamEvent::decode(QStringLiteral("progress"), R"({"stage":"dreaming"})"));
    }

    void askRequestReadsBack()
    {
        MeetingAskWireRequest request;
        request.operationID = QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789");
        request.safetyIdentifier = QStringLiteral("safe/1");
        request.today = QStringLiteral("2026-03-02");
        request.question = QStringLiteral("What did they decide?");
        request.languageHints = {QStringLiteral("en")};
        request.sources = {{QStringLiteral("m1"), QStringLiteral("2026-03-01"), QStringLiteral("Budget / review"),
                            {{QStringLiteral("u1"), QStringLiteral("S0"), 0, QStringLiteral("First line")},
                             {QStringLiteral("u2"), QStringLiteral("S1"), 12.35, QStringLiteral("Second line")}}}};
        request.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}};
        // The line break in the answer has to come out as a backslash and an n, which is how the
        // raw string below spells it. The empty optional leaves no member behind: the encoded turn
        // holds just "answer" and "question".
        request.history = {{QStringLiteral("Before?"), QStringLiteral("Line one\nline two"), std::nullopt}};
        const auto encoded = request.toJson();
        QVERIFY(encoded);
        // The bytes the question client sends: keys sorted, "/" as is.
        QVERIFY(encoded->startsWith(R"({"history":[{"answer":"Line one\nline two","question":"Before?"}],"languageHints":["en"],)"));
        QVERIFY(encoded->contains(R"("title":"Budget / review")"));
        const auto read = MeetingAskWireRequest::fromJson(*encoded);
        QVERIFY(read);
        QCOMPARE(*read, request);
    }

    void askStreamEventsReadBack()
    {
        const QList<MeetingAskEvent> events{{MeetingAskEvent::Text{2, QStringLiteral("They chose Friday.")}},
                                            {MeetingAskEvent::Citation{2, {QStringLiteral("u1"), QStringLiteral("u7")}}},
                                            {MeetingAskEvent::Finished{true}}};
        for (const MeetingAskEvent &event : events) {
            const auto [name, data] = event.encode();
            const auto read = MeetingAskEvent::decode(name, data);
            QVERIFY(read);
            // The decoder answers with a variant, and std::get throws if it holds anything but a
            // question event.
            QCOMPARE(std::get<MeetingAskEvent>(*read), event);
        }
        // A fraction is refused outright, not cut down to 1.
        QVERIFY(!MeetingAskEvent::decode(QStringLiteral("delta"), R"({"b":1.5,"t":"x"})"));
    }

    // An "error" event read strictly (as notes, scratchpad and questions read it) and leniently.
    void streamErrors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("strictCode");
        QTest::addColumn<QString>("lenientCode");
        // Compared only in rows whose lenient code is not "invalid_response", so the value in the
        // last two rows has no effect.
        QTest::addColumn<bool>("retryable");
        QTest::newRow("full") << QByteArray(R"({"code":"busy","retryable":false,"retryAfterMs":1500})") << "busy" << "busy" << false;
        // A missing "retryable" counts as true, and the next row shows that null means the same as
        // missing.
        QTest::newRow("defaults") << QByteArray(R"({"code":"busy"})") << "busy" << "busy" << true;
        QTest::newRow("null members") << QByteArray(R"({"code":"busy","retryable":null,"retryAfterMs":null})") << "busy" << "busy" << true;
        // The one row where the two readings part: strict rejects the whole event for the mistyped
        // member, while lenient keeps "busy" and falls back to retryable.
        QTest::newRow("retryable a string") << QByteArray(R"({"code":"busy","retryable":"no"})") << "invalid_response" << "busy" << true;
        QTest::newRow("no code") << QByteArray(R"({"retryable":true})") << "invalid_response" << "invalid_response" << true;
        QTest::newRow("not json") << QByteArray("busy") << "invalid_response" << "invalid_response" << true;
    }
    void streamErrors()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, strictCode);
        QFETCH(QString, lenientCode);
        QFETCH(bool, retryable);
        const AiServiceFailure strict = AiServiceFailure::fromStreamError(data, AiServiceFailure::StreamErrorTypes::Strict);
        const AiServiceFailure lenient = AiServiceFailure::fromStreamError(data, AiServiceFailure::StreamErrorTypes::Lenient);
        QCOMPARE(strict.code, strictCode);
        QCOMPARE(lenient.code, lenientCode);
        if (lenient.code != QLatin1String("invalid_response")) {
            QCOMPARE(lenient.retryable, retryable);
            // The error comes as an event inside a response that has already begun with success,
            // so 200 is the status kept.
            QCOMPARE(lenient.httpStatus, std::optional<int>(200));
            // What the lenient reading made of the data is written out well typed, so the strict
            // reading accepts it. In the row with "no" as a string, it goes back out as a real
            // true.
            QCOMPARE(AiServiceFailure::fromStreamError(lenient.streamErrorData(), AiServiceFailure::StreamErrorTypes::Strict), lenient);
        }
    }

    void scratchpadBodiesReadBack()
    {
        // Members not set here are still written: the bytes below have an empty safetyIdentifier
        // and "t1" as requestVersion.
        ScratchpadTransformBody transform;
        transform.operationID = QStringLiteral("op");
        transform.languageHints = {QStringLiteral("de")};
        transform.today = QStringLiteral("2026-12-28");
        transform.scope = ScratchpadTransformBody::Scope::Blocks;
        transform.content = QStringLiteral("# Plan\n\n\u27E6image 1\u27E7");
        transform.imageCount = 1;
        transform.instructionSource = ScratchpadTransformBody::Source::Custom;
        transform.instructionText = QStringLiteral("Shorter");
        // The client's bytes: members in this order, compact.
        QCOMPARE(transform.toJson(),
                 QByteArray(R"({"content":"# Plan\n\n)" "\xE2\x9F\xA6" "image 1" "\xE2\x9F\xA7" R"(","imageCount":1,)"
                            R"("instruction":{"source":"custom","text":"Shorter"},"languageHints":["de"],"operationID":"op",)"
                            R"("requestVersion":"t1","safetyIdentifier":"","scope":"blocks","today":"2026-12-28"})"));
        QCOMPARE(*ScratchpadTransformBody::fromJson(transform.toJson()), transform);

        ScratchpadSuggestBody suggest;
        suggest.note = QStringLiteral("Groceries");
        suggest.previousLabels = {QStringLiteral("Sort")};
        QCOMPARE(*ScratchpadSuggestBody::fromJson(suggest.toJson()), suggest);
        QVERIFY(!ScratchpadTransformBody::fromJson(R"({"scope":"everything"})"));

        const QList<ScratchpadSuggestion> suggestions{{QStringLiteral("1"), QStringLiteral("Sort"), QStringLiteral("Sort the list")}};
        QCOMPARE(*decodeScratchpadSuggestions(encodeScratchpadSuggestions(suggestions)), suggestions);
        for (const ScratchpadAIOutcome &outcome :
             {ScratchpadAIOutcome{ScratchpadAIOutcome::Kind::Rewrite, QStringLiteral("- a"), {2}, {}},
              ScratchpadAIOutcome{ScratchpadAIOutcome::Kind::Answer, {}, {}, QStringLiteral("Three items.")}}) {
            const auto read = decodeScratchpadTransformEvent(QStringLiteral("result"), encodeScratchpadTransformResult(outcome));
            // Two layers to unwrap: both must hold a value before the double dereference below.
            QVERIFY(read && *read);
            QCOMPARE(**read, outcome);
        }
    }

    void enhancementRequestAndAnswerReadBack()
    {
        EnhancementRequestSnapshot snapshot;
        snapshot.operationId = QUuid(QStringLiteral("{7d0f2c7e-3b1a-4a55-9a8e-1f2d3c4b5a69}"));
        snapshot.transcript = QStringLiteral("send it to anna");
        snapshot.style = WritingStyle::VeryCasual;
        snapshot.vocabulary = {QStringLiteral("Anna")};
        EnhancementDestination destination{QStringLiteral("chat"), false, {QStringLiteral("single_line")}, QStringLiteral("Hi "), {}, {}};
        const QList<EnhancementTermHint> hints{{QStringLiteral("anna"), QStringLiteral("Anna")}};
        // Encoded from the snapshot by one function and read into a separate body type, so this
        // checks that the two agree. The version "v6" and the spelling "very_casual" come from the
        // encoder; the test sets neither as text.
        const QByteArray body = encodeEnhancementBody(snapshot, destination, hints);
        const auto read = EnhancementRequestBody::fromJson(body);
        QVERIFY(std::holds_alternative<EnhancementRequestBody>(read));
        // Refers into the variant above, which has to stay alive while the request is compared.
        const auto &request = std::get<EnhancementRequestBody>(read);
        QCOMPARE(request.requestVersion, QStringLiteral("v6"));
        QCOMPARE(request.style, QStringLiteral("very_casual"));
        QCOMPARE(request.destination, std::optional<EnhancementDestination>(destination));
        QCOMPARE(request.termHints, hints);
        QCOMPARE(request.toJson(), body);
        // A refused body gives the variant's string alternative in place of a request, here for an
        // older version with nothing else in it.
        QVERIFY(std::holds_alternative<QString>(EnhancementRequestBody::fromJson(R"({"requestVersion":"v5"})")));

        EnhancementResponse answer;
        answer.text = QStringLiteral("Send it to Anna.");
        answer.metadata.model = QStringLiteral("local");
        answer.metadata.reasoningEffort = QStringLiteral("none");
        answer.metadata.promptPolicyVersion = QStringLiteral("1");
        answer.metadata.finishReason = QStringLiteral("stop");
        answer.metadata.outputTokens = 5;
        // A fractional time, so that a reader or writer that kept whole numbers only would show up
        // in the metadata comparison.
        answer.metadata.workerTotalMs = 41.5;
        const auto decoded = decodeEnhancementResponse(encodeEnhancementResponse(answer));
        QVERIFY(std::holds_alternative<EnhancementResponse>(decoded));
        QCOMPARE(std::get<EnhancementResponse>(decoded).text, answer.text);
        QCOMPARE(std::get<EnhancementResponse>(decoded).metadata, answer.metadata);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAiContracts)
#include "tst_AiContracts.moc"
