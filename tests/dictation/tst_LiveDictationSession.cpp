/*
 * Drives a live dictation session from connecting to its outcome, with no network and no real
 * time. The tests play the session's three partners: they push audio and end events through a pump
 * stream, accept, refuse or answer through a fake transport, and move a manual clock by hand. What
 * the session sends piles up in the transport's sent list, which the tests read by position, so
 * the order of messages is checked as well as their content. Where a check follows a call
 * directly, the effect has to be there when the call returns; where it is a QTRY check, the event
 * loop must run first.
 */
#include "FakeLiveTransport.h"

#include "dictation/live/LiveDictationSession.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// The default is one 40 ms frame: 16,000 samples a second, mono, two bytes each make 32 bytes a
// millisecond, and 1280 / 32 = 40. The tests look at sizes and not at content, so the filler byte
// does not matter.
QByteArray frameBytes(int n = 1280)
{
    return QByteArray(n, '\x01');
}

} // namespace

class tst_LiveDictationSession : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock;
    std::shared_ptr<FakeLiveTransport> m_transport;
    std::shared_ptr<LivePumpStream> m_pump;
    std::shared_ptr<LiveDictationSession> m_session;

    // Builds a fresh set of clock, transport, pump and session, and starts the session without
    // accepting the connection. Tests therefore begin while the socket is still opening and can
    // queue audio or context before it opens. The 2s is the silence limit that silenceAndDeadline
    // measures.
    void makeSession()
    {
        m_clock = std::make_unique<ManualClock>();
        m_transport = std::make_shared<FakeLiveTransport>();
        m_pump = std::make_shared<LivePumpStream>();
        LiveInitFrame init;
        init.operationID = QUuid::createUuid();
        init.safetyIdentifier = QStringLiteral("s");
        m_session = std::make_shared<LiveDictationSession>(init.operationID, m_transport, LiveConnectionRequest{}, init,
                                                           *m_clock, 2s, [] {});
        m_session->start(m_pump);
    }

    // Takes the session past its init frame. An open socket alone sends nothing: the privacy
    // verdict has to come as well. On return sent[0] is the init frame, but queued audio may still
    // be on its way, so callers wait for the count they expect. A failed check in here returns
    // from this helper only, not from the calling test.
    void openAndClear()
    {
        m_transport->accept();
        QTRY_COMPARE(m_session->state(), LiveDictationSession::State::Open);
        m_session->privacyResolved(true);
        QTRY_VERIFY(!m_transport->sent.isEmpty());
    }

private Q_SLOTS:
    // QTest calls init and cleanup around each test function and around each data row, so no row
    // sees the messages or the clock of the one before.
    void init() { makeSession(); }
    void cleanup()
    {
        // Only the session is dropped here. The clock, transport and pump stay alive until the
        // next makeSession, so coroutines that resume during the wait still find them.
        m_session.reset();
        QTest::qWait(1); // let queued resumptions of finished tasks run
    }

    void preRollGoesAfterTheInitFrameWithTheNewestContext()
    {
        // Three frames of 40 ms wait as pre-roll. They must show up as preRollMs 120 in the init
        // frame and then as a single binary message of 3840 bytes.
        for (int i = 0; i < 3; ++i)
            m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        m_session->updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("one"), {}, {}), std::nullopt);
        m_session->updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("two"), {}, {}),
                                 LiveDestinationShape{QStringLiteral("chat"), false, {}});
        m_session->updateContext({}, std::nullopt); // empty and no destination: ignored
        openAndClear();
        QTRY_COMPARE(m_transport->sent.size(), 2);
        const QString init = m_transport->sent[0].text;
        QVERIFY(init.contains(QStringLiteral(R"("context":{"before":"two"})")));
        QVERIFY(init.contains(QStringLiteral(R"("kind":"chat")")));
        QVERIFY(init.contains(QStringLiteral(R"("preRollMs":120,)")));
        QCOMPARE(m_transport->sent[1].data.size(), 3 * 1280);
        QCOMPARE(m_session->metrics().preRollMilliseconds, 120);

        // After the init frame an update is no longer merged but goes out as a context frame of
        // its own, numbered from 1. A half that is missing is left out of the frame, so the first
        // one carries no destination.
        m_session->updateContext(LiveContextSnapshot::fromTexts({}, QStringLiteral("after"), {}), std::nullopt);
        m_session->updateContext({}, LiveDestinationShape{QStringLiteral("email"), true, {}});
        QTRY_COMPARE(m_transport->sent.size(), 4);
        QCOMPARE(m_transport->sent[2].text, QStringLiteral(R"({"after":"after","seq":1,"type":"context"})"));
        QVERIFY(m_transport->sent[3].text.contains(QStringLiteral(R"("seq":2,"type":"context")")));
    }

    // Before the init frame each update replaces both halves of what it will carry: an empty
    // snapshot drops the stored context, an absent destination drops the stored destination.
    void theLastUpdateBeforeInitDecidesBothHalves_data()
    {
        QTest::addColumn<bool>("contextKept");
        QTest::addColumn<QString>("kind"); // "": no destination in the init frame
        QTest::addColumn<bool>("secondIsEmpty");
        QTest::addColumn<bool>("secondHasDestination");
        // Both rows start from context "one" with destination "chat". An update with both halves
        // missing is the exception to replacement: it is ignored, as the test above shows.
        QTest::newRow("empty snapshot with a destination: the destination only") << false << "email" << true << true;
        QTest::newRow("snapshot without a destination: the old destination goes") << true << "" << false << false;
    }

    void theLastUpdateBeforeInitDecidesBothHalves()
    {
        QFETCH(bool, contextKept);
        QFETCH(QString, kind);
        QFETCH(bool, secondIsEmpty);
        QFETCH(bool, secondHasDestination);
        m_session->updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("one"), {}, {}),
                                 LiveDestinationShape{QStringLiteral("chat"), false, {}});
        const LiveContextSnapshot second = secondIsEmpty ? LiveContextSnapshot{}
                                                         : LiveContextSnapshot::fromTexts(QStringLiteral("two"), {}, {});
        m_session->updateContext(second, secondHasDestination ? std::optional(LiveDestinationShape{QStringLiteral("email"), false, {}})
                                                              : std::nullopt);
        openAndClear();
        const QString init = m_transport->sent[0].text;
        QVERIFY(!init.contains(QStringLiteral("\"one\"")));
        QCOMPARE(init.contains(QStringLiteral(R"("context":{"before":"two"})")), contextKept);
        QVERIFY(!init.contains(QStringLiteral(R"("kind":"chat")")));
        if (!kind.isEmpty())
            QVERIFY(init.contains(QStringLiteral(R"("kind":"%1")").arg(kind)));
        else
            QVERIFY(!init.contains(QStringLiteral(R"("kind":)")));
    }

    // A send the socket refuses settles the session as closed and closes the socket; nothing
    // queued after it is sent.
    void aFailedSendClosesTheSession()
    {
        m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        // Set before the connection is accepted, so the very first send, the init frame, is the
        // one refused.
        m_transport->failSends = true;
        m_transport->accept();
        QTRY_COMPARE(m_session->state(), LiveDictationSession::State::Open);
        m_session->privacyResolved(true);
        QTRY_VERIFY(m_session->outcome());
        QCOMPARE(m_session->outcome()->failure, LiveFailure::of(LiveFailure::Kind::Closed));
        QTRY_COMPARE(m_transport->closeCount, 1);
        // Sends work again from here, so a late frame or context would land in the sent list if
        // the session still tried to send it.
        m_transport->failSends = false;
        m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        m_session->updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("late"), {}, {}), std::nullopt);
        // A plain wait, because there is no event to wait for: the queued work gets its chance to
        // run before the list is checked for being empty.
        QTest::qWait(5);
        QVERIFY(m_transport->sent.isEmpty());
        QCOMPARE(m_transport->sendsAfterClose, 0);
    }

    // The limit is 5000 whole milliseconds, rounded down from bytes. 160,031 / 32 is 5000.97 and
    // counts as 5000, which passes; one byte more makes 5001, which fails.
    void preRollLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("sent");
        QTest::newRow("160,031 bytes pass") << 160031 << true;
        QTest::newRow("160,032 bytes fail") << 160032 << false;
    }

    void preRollLimit()
    {
        QFETCH(int, bytes);
        QFETCH(bool, sent);
        m_pump->push(LivePumpEvent::ofFrame(frameBytes(bytes)));
        m_transport->accept();
        QTRY_COMPARE(m_session->state(), LiveDictationSession::State::Open);
        m_session->privacyResolved(true);
        if (sent) {
            QTRY_COMPARE(m_transport->sent.size(), 2);
            QVERIFY(m_transport->sent[0].text.contains(QStringLiteral(R"("preRollMs":5000,)")));
        } else {
            // No waiting here: privacyResolved itself must settle the outcome and close the
            // socket, before any init frame is sent.
            QCOMPARE(m_session->outcome()->failure.code(), QStringLiteral("pre_roll"));
            QVERIFY(m_transport->sent.isEmpty());
            QCOMPARE(m_transport->closeCount, 1);
        }
    }

    // 26 frames are 33,280 bytes, or 1040 ms. The first 25 fill one message of 32,000 bytes, which
    // is one second, and the last goes alone. With the init frame that makes three messages.
    void audioIsJoinedUpToOneSecond()
    {
        for (int i = 0; i < 26; ++i)
            m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        openAndClear();
        QTRY_COMPARE(m_transport->sent.size(), 3);
        QCOMPARE(m_transport->sent[1].data.size(), 32000);
        QCOMPARE(m_transport->sent[2].data.size(), 1280);
        QTRY_COMPARE(m_session->metrics().sentAudioMilliseconds, 33280 / 32);
        QCOMPARE(m_session->metrics().sentMessages, 3);
    }

    void commitThenResultLeavesTheSocketOpen()
    {
        openAndClear();
        m_pump->push(LivePumpEvent::finished(16015)); // not armed: ignored
        // The pump's end event leads to a commit only once armCommit has been called. The same
        // event is pushed before and after arming to show the difference.
        m_session->armCommit();
        m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        m_pump->push(LivePumpEvent::finished(16015));
        // Two texts are the init frame and one commit. 16,015 samples at 16 a millisecond are
        // 1000.9, sent as audioMs 1000.
        QTRY_COMPARE(m_transport->texts().size(), 2);
        // Sends keep their order, so a commit from the unarmed end would stand before the frame.
        QCOMPARE(m_transport->sent.size(), 3);
        QCOMPARE(m_transport->sent[1].kind, LiveSocketMessage::Kind::Data);
        QCOMPARE(m_transport->sent[2].text, QStringLiteral(R"({"audioMs":1000,"type":"commit"})"));
        QVERIFY(m_session->health().committed);

        // The wait starts before the clock moves, and the commit has already been seen in health.
        // The manual clock stands still otherwise, so the time from commit to result is exactly
        // 300 ms and stays below the 2500 ms deadline.
        auto outcome = m_session->awaitOutcome(2500ms);
        m_clock->advance(300ms);
        m_transport->serverSends(QStringLiteral(R"({"type":"result","status":"formatted","text":"Hi.","raw":"hi","audioMs":1000})"));
        const LiveOutcome result = QCoro::waitFor(std::move(outcome));
        QCOMPARE(result.kind, LiveOutcome::Kind::Result);
        QCOMPARE(result.result.text, QStringLiteral("Hi."));
        QCOMPARE(m_session->metrics().commitToResultMilliseconds, 300.0);
        // The server ends the stream after its result; the session does not close it.
        QCOMPARE(m_transport->closeCount, 0);
        // Settled: a second wait returns at once with the same outcome.
        QCOMPARE(QCoro::waitFor(m_session->awaitOutcome(2500ms)), result);
    }

    // The connection has not been accepted yet. An armed end at this point is not kept for later:
    // it fails the session at once and closes the socket.
    void commitBeforeReadyFails()
    {
        m_session->armCommit();
        m_pump->push(LivePumpEvent::finished(100));
        QCOMPARE(m_session->outcome()->failure.code(), QStringLiteral("not_ready"));
        QCOMPARE(m_transport->closeCount, 1);
    }

    // Two limits race after the commit: 2000 ms without a text message from the server, and the
    // deadline given to awaitOutcome. A text at 1500 ms moves the silence limit to 3500 ms, even
    // if it cannot be parsed, but leaves the deadline where it was. With a deadline of 3000 ms the
    // session therefore ends as "timeout", although the server spoke.
    void silenceAndDeadline_data()
    {
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("messageAt1500"); // "": none; "binary": a binary message
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("settledByMs");
        const QString heartbeat = QStringLiteral(R"({"type":"heartbeat","audioReceivedMs":0})");
        QTest::newRow("silent") << 4000 << QString() << "silent" << 2050;
        QTest::newRow("heartbeat restarts the silence") << 4000 << heartbeat << "silent" << 3550;
        QTest::newRow("ready restarts the silence") << 4000 << QStringLiteral(R"({"type":"ready"})") << "silent" << 3550;
        QTest::newRow("an unreadable message restarts the silence") << 4000 << QStringLiteral("{not json") << "silent" << 3550;
        QTest::newRow("a binary message does not") << 4000 << QStringLiteral("binary") << "silent" << 2050;
        QTest::newRow("deadline before silence") << 1000 << QString() << "timeout" << 1050;
        QTest::newRow("deadline while the server talks") << 3000 << heartbeat << "timeout" << 3050;
    }

    void silenceAndDeadline()
    {
        QFETCH(int, deadlineMs);
        QFETCH(QString, messageAt1500);
        QFETCH(QString, code);
        QFETCH(int, settledByMs);
        openAndClear();
        m_session->armCommit();
        // A commit with no audio at all is accepted, which keeps sending out of the timing.
        m_pump->push(LivePumpEvent::finished(0));
        QTRY_VERIFY(m_session->health().committed);
        auto waiting = m_session->awaitOutcome(std::chrono::milliseconds(deadlineMs));
        int elapsed = 0;
        // The 5000 ms bound lies beyond the latest expected end of 3550 ms, so a session that
        // never settles fails the checks below instead of looping forever.
        while (!m_session->outcome() && elapsed < 5000) {
            m_clock->advance(50ms);
            elapsed += 50;
            if (!messageAt1500.isEmpty() && elapsed == 1500)
                m_transport->serverSends(messageAt1500 == QLatin1String("binary") ? LiveSocketMessage::ofData(frameBytes())
                                                                                  : LiveSocketMessage::ofText(messageAt1500));
            // Lets the session's coroutines react to the clock step and the message before the
            // next step; otherwise time would run ahead of them.
            QCoreApplication::processEvents();
        }
        QVERIFY(elapsed <= settledByMs);
        // The window is two steps of 50 ms wide. For "silent" it runs from 1950 to 2050 ms around
        // the limit of 2000, so ending too early fails as well as ending too late.
        QVERIFY(elapsed >= settledByMs - 100);
        QCOMPARE(QCoro::waitFor(std::move(waiting)).failure.code(), code);
    }

    // Lag is the audio sent minus the audio the server reports as received: 50 frames are 2000 ms,
    // and a report of 1500 leaves 500. Reports only count upwards, and one above what was sent
    // gives 0, not a negative lag.
    void lagAndHealth()
    {
        openAndClear();
        for (int i = 0; i < 50; ++i)
            m_pump->push(LivePumpEvent::ofFrame(frameBytes()));
        QTRY_COMPARE(m_session->metrics().sentAudioMilliseconds, 2000);
        m_transport->serverSends(QStringLiteral(R"({"type":"heartbeat","audioReceivedMs":1500})"));
        QTRY_COMPARE(m_session->health().lagMilliseconds, 500.0);
        QTRY_VERIFY(m_transport->isReceivePending());
        m_transport->serverSends(QStringLiteral(R"({"type":"heartbeat","audioReceivedMs":1000})"));
        // Waits until the session asks for another message. An unchanged lag proves something only
        // if the lower report has been read.
        QTRY_VERIFY(m_transport->isReceivePending());
        QCOMPARE(m_session->health().lagMilliseconds, 500.0); // a lower report changes nothing
        QCOMPARE(m_session->metrics().maxLagMilliseconds, 500.0);
        m_transport->serverSends(QStringLiteral(R"({"type":"heartbeat","audioReceivedMs":2500})"));
        QTRY_COMPARE(m_session->health().lagMilliseconds, 0.0);

        // A degraded event from the pump reaches health at once. The session was neither armed nor
        // ended, so committed stays false.
        m_pump->push(LivePumpEvent::degraded());
        QCOMPARE(m_session->health().failure, LiveFailure::of(LiveFailure::Kind::Degraded));
        QVERIFY(!m_session->health().committed);
    }

    void cancelSendsTheCancelFrameOnlyAfterInit_data()
    {
        QTest::addColumn<bool>("afterInit");
        QTest::newRow("before init") << false;
        QTest::newRow("after init") << true;
    }

    // The server learns of a cancel only if it has had an init frame: two texts after init, none
    // before. The socket is closed either way, and the outcome is Cancelled rather than a failure,
    // so health reports none.
    void cancelSendsTheCancelFrameOnlyAfterInit()
    {
        QFETCH(bool, afterInit);
        if (afterInit)
            openAndClear();
        m_session->cancel();
        QTRY_COMPARE(m_transport->closeCount, 1);
        QCOMPARE(m_transport->texts().size(), afterInit ? 2 : 0);
        if (afterInit)
            QCOMPARE(m_transport->texts().last().text, QStringLiteral(R"({"type":"cancel"})"));
        QCOMPARE(m_session->outcome()->kind, LiveOutcome::Kind::Cancelled);
        QVERIFY(!m_session->health().failure);
    }

    void refusalsAndServerErrors()
    {
        m_transport->refuse(503);
        QTRY_VERIFY(m_session->outcome());
        QCOMPARE(m_session->outcome()->failure.code(), QStringLiteral("upgrade_503"));
        QCOMPARE(m_session->health().failure, LiveFailure::upgradeRefused(503));

        // The first session is settled by the refusal, so the server error needs a new one.
        // Failure codes carry their source as a prefix: "upgrade_" with the HTTP status, "server_"
        // with the server's own code.
        makeSession();
        openAndClear();
        m_transport->serverSends(QStringLiteral(R"({"type":"error","code":"rate_limited"})"));
        QTRY_VERIFY(m_session->outcome());
        QCOMPARE(m_session->outcome()->failure.code(), QStringLiteral("server_rate_limited"));
    }

    // A refusal does not wait for the socket to open. The outcome and the time of the verdict are
    // there on return, while the closing may come later and more than once.
    void refusedPrivacyWhileOpening()
    {
        m_session->privacyResolved(false);
        QCOMPARE(m_session->outcome()->failure.code(), QStringLiteral("privacy"));
        QVERIFY(m_session->metrics().privacyMilliseconds.has_value());
        QTRY_VERIFY(m_transport->closeCount >= 1);
        QVERIFY(m_transport->sent.isEmpty());
    }
};

// The guiless main creates a QCoreApplication, whose event loop the QTRY checks and QCoro::waitFor
// rely on. The moc include after it is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_LiveDictationSession)
#include "tst_LiveDictationSession.moc"
