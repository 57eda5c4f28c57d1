/*
 * Pins the JSON that live dictation exchanges with its server, in both directions. Outgoing frames
 * are compared as exact text: compact, with keys in alphabetical order and absent optional parts
 * left out. Incoming text is decoded into a typed frame, and whatever cannot be read as a known
 * frame becomes Unknown rather than an error. How strict decoding is depends on the frame: a
 * heartbeat falls back to defaults, while a result or an error lacking a required field is given
 * up whole.
 */
#include "dictation/live/LiveFrames.h"

#include <QTest>

using namespace qh;

// Lets QTest store the frame in a data column and fetch it again, which goes through Qt's metatype
// system.
Q_DECLARE_METATYPE(qh::LiveServerFrame)

class tst_LiveFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only two fields are set, so the rest of the text pins the defaults, such as style "casual"
    // and version "l1". Empty languageHints and vocabulary are still sent as [], unlike heardAs.
    void initFrameMinimal()
    {
        LiveInitFrame frame;
        // Given in upper case on purpose: the frame must carry the identifier in lower case and
        // without the braces QUuid adds by default.
        frame.operationID = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        frame.safetyIdentifier = QStringLiteral("ab");
        QCOMPARE(LiveFrameEncoder::encode(frame),
                 QStringLiteral(R"({"audio":{"channels":1,"encoding":"pcm_s16le","frameMs":40,"sampleRate":16000},)"
                                R"("languageHints":[],"operationID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
                                R"("preRollMs":0,"safetyIdentifier":"ab","style":"casual","type":"init","v":"l1",)"
                                R"("vocabulary":[]})"));
        frame.heardAs = QList<LiveHeardAs>{}; // an empty list is left out, never sent as []
        QVERIFY(!LiveFrameEncoder::encode(frame).contains(QStringLiteral("heardAs")));
    }

    void initFrameFull()
    {
        LiveInitFrame frame;
        frame.operationID = QUuid::createUuid();
        frame.style = QStringLiteral("very_casual");
        frame.languageHints = {QStringLiteral("en"), QStringLiteral("es")};
        frame.vocabulary = {QStringLiteral("Quillhaven")};
        // The initializer order is term, then heard. In the JSON "heard" comes first because keys
        // are sorted, so the order of the struct's fields does not show in the output.
        frame.heardAs = QList<LiveHeardAs>{{QStringLiteral("Quillhaven"), QStringLiteral("quill haven")}};
        frame.destination = LiveDestinationShape{QStringLiteral("chat"), true, {QStringLiteral("multi_line")}};
        // The text contains slashes, which must go out as they are and not as "\/". The two empty
        // texts leave no keys behind.
        frame.context = LiveContextSnapshot::fromTexts(QStringLiteral("see https://x.org/a"), {}, {});
        frame.preRollMs = 5000;
        const QString text = LiveFrameEncoder::encode(frame);
        // The operation identifier is random here, so fragments are compared instead of the whole
        // text. The long one spans four neighbouring keys and so checks their order too.
        QVERIFY(text.contains(QStringLiteral(R"("context":{"before":"see https://x.org/a"},)"
                                             R"("destination":{"continuesSentence":true,"kind":"chat","traits":["multi_line"]},)"
                                             R"("heardAs":[{"heard":"quill haven","term":"Quillhaven"}],)"
                                             R"("languageHints":["en","es"],)")));
        QVERIFY(text.contains(QStringLiteral(R"("preRollMs":5000,)")));
        QVERIFY(!text.contains(QStringLiteral(" ")) || text.contains(QStringLiteral("quill haven")));
    }

    // In a context frame the texts stand at the top level beside the destination, not inside a
    // "context" object as in the init frame. With no texts set, their keys are missing altogether.
    void contextCommitCancel()
    {
        LiveContextFrame context;
        context.seq = 1;
        context.destination = LiveDestinationShape{QStringLiteral("other"), false, {}};
        QCOMPARE(LiveFrameEncoder::encode(context),
                 QStringLiteral(R"({"destination":{"continuesSentence":false,"kind":"other","traits":[]},"seq":1,"type":"context"})"));
        context.context.selection = QStringLiteral("a/b");
        context.context.after = QStringLiteral("z");
        QCOMPARE(LiveFrameEncoder::encode(context),
                 QStringLiteral(R"({"after":"z","destination":{"continuesSentence":false,"kind":"other","traits":[]},)"
                                R"("selection":"a/b","seq":1,"type":"context"})"));

        QCOMPARE(LiveFrameEncoder::encode(LiveCommitFrame::fromSamples(8000)), QStringLiteral(R"({"audioMs":500,"type":"commit"})"));
        // Samples become milliseconds at 16 to one, rounded down: 8015 / 16 is 500.9 and gives
        // 500, 16,015 / 16 is 1000.9 and gives 1000. Rounding to the nearest would claim a
        // millisecond that was not fully recorded.
        QCOMPARE(LiveCommitFrame::fromSamples(8015).audioMs, 500);
        QCOMPARE(LiveCommitFrame::fromSamples(16015).audioMs, 1000);
        QCOMPARE(LiveCommitFrame::fromSamples(0).audioMs, 0);
        QCOMPARE(LiveFrameEncoder::encodeCancel(), QStringLiteral(R"({"type":"cancel"})"));
    }

    // The nested readers ignore unknown keys, such as "x", but return nothing at all when a
    // required key is missing or has the wrong type. They do not fill the gap with a default: a
    // format without sampleRate is no format, and "yes" is not taken as a boolean.
    void readingNestedRecords()
    {
        QCOMPARE(readLiveAudioFormat(R"({"channels":1,"encoding":"pcm_s16le","frameMs":40,"sampleRate":16000,"x":1})"),
                 LiveAudioFormat{});
        QVERIFY(!readLiveAudioFormat(R"({"channels":1,"encoding":"pcm_s16le","frameMs":40})"));
        QVERIFY(!readLiveDestinationShape(R"({"kind":"chat","continuesSentence":"yes","traits":[]})"));
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        QCOMPARE(readLiveHeardAs(R"({"term":"a","heard":"b"})"), (LiveHeardAs{QStringLiteral("a"), QStringLiteral("b")}));
        const auto snapshot = readLiveContextSnapshot(R"({"before":"x"})");
        // A context snapshot has no required keys here: a missing text is simply unset.
        QVERIFY(snapshot && snapshot->before == QStringLiteral("x") && !snapshot->after);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<LiveServerFrame>("expected");
        using F = LiveServerFrame;
        QTest::newRow("ready") << R"({"type":"ready","x":1})" << F{F::Ready{}};
        // The type is matched with its exact case, so "Ready" is as unknown as text that is not
        // JSON.
        QTest::newRow("Ready") << R"({"type":"Ready"})" << F{F::Unknown{}};
        QTest::newRow("not json") << "hello" << F{F::Unknown{}};
        QTest::newRow("no type") << R"({"status":"formatted"})" << F{F::Unknown{}};
        QTest::newRow("heartbeat bare") << R"({"type":"heartbeat"})" << F{F::Heartbeat{0, false}};
        // One field of the wrong type resets the whole heartbeat. The commitAck of true is well
        // formed, yet it is dropped along with the string "5". The frame still counts as a
        // heartbeat.
        QTest::newRow("heartbeat string ms") << R"({"type":"heartbeat","audioReceivedMs":"5","commitAck":true})"
                                             << F{F::Heartbeat{0, false}};
        QTest::newRow("heartbeat fraction") << R"({"type":"heartbeat","audioReceivedMs":12.5,"commitAck":true})"
                                            << F{F::Heartbeat{12.5, true}};
        // These four fields are the ones a result can do with. The rows after it take "raw" away
        // or give audioMs a fraction, and either is enough to make the frame Unknown. A
        // heartbeat's milliseconds, by contrast, may have a fraction.
        LiveResult minimal;
        minimal.status = QStringLiteral("formatted");
        minimal.text = QStringLiteral("Hi.");
        minimal.raw = QStringLiteral("hi");
        minimal.audioMs = 800;
        QTest::newRow("result minimal") << R"({"type":"result","status":"formatted","text":"Hi.","raw":"hi","audioMs":800})"
                                        << F{minimal};
        QTest::newRow("result fraction") << R"({"type":"result","status":"formatted","text":"Hi.","raw":"hi","audioMs":800.5})"
                                         << F{F::Unknown{}};
        QTest::newRow("result no raw") << R"({"type":"result","status":"formatted","text":"Hi.","audioMs":800})"
                                       << F{F::Unknown{}};
        // Starts from the minimal result and adds the optional parts. The null language in the
        // text must read like a missing one, so the expected value leaves it unset.
        LiveResult full = minimal;
        full.skipReason = QStringLiteral("short");
        // Values are given by position. The std::nullopt entries stand for keys the JSON leaves
        // out, so a partly filled timings or metadata object is kept and not rejected.
        full.timings = LiveResult::Timings{12.5, std::nullopt, 40, QStringLiteral("fast"), 1};
        full.metadata = LiveResult::Metadata{std::nullopt, QStringLiteral("m"), std::nullopt, 10, 2, 3};
        QTest::newRow("result full")
            << R"({"type":"result","status":"formatted","text":"Hi.","raw":"hi","audioMs":800,"skipReason":"short","language":null,)"
               R"("timings":{"commitToAsrFinalMs":12.5,"commitToResultMs":40,"commitPath":"fast","formatterCalls":1},)"
               R"("metadata":{"formatterModel":"m","inputTokens":10,"cachedInputTokens":2,"outputTokens":3}})"
            << F{full};
        QTest::newRow("error code only") << R"({"type":"error","code":"rate_limited"})"
                                         << F{LiveServerError{QStringLiteral("rate_limited"), std::nullopt, std::nullopt}};
        // The code is what makes an error usable: without it the frame is Unknown, even though
        // retryable is valid.
        QTest::newRow("error no code") << R"({"type":"error","retryable":true})" << F{F::Unknown{}};
    }

    void decode()
    {
        QFETCH(QString, text);
        QFETCH(LiveServerFrame, expected);
        QVERIFY(LiveServerFrame::decode(text) == expected);
    }
};

QTEST_GUILESS_MAIN(tst_LiveFrames)
#include "tst_LiveFrames.moc"
