#include "input/OwnKeystrokeLedger.h"

#include <QTest>

using namespace qh;
using namespace std::chrono_literals;
using Event = OwnKeystrokeLedger::KeyEvent;

namespace {
constexpr int Ctrl = 37;
constexpr int V = 55;
const std::vector<Event> ctrlV{{Ctrl, true}, {V, true}, {V, false}, {Ctrl, false}};
} // namespace

class tst_OwnKeystrokeLedger : public QObject {
    Q_OBJECT
    const OwnKeystrokeLedger::TimePoint t0 = std::chrono::steady_clock::now();

private Q_SLOTS:
    // Our Ctrl+V is ours event by event, once each; the same keys from another client are not.
    void eachAnnouncedEventIsClaimedOnce()
    {
        OwnKeystrokeLedger ledger;
        QVERIFY(!ledger.claim(Ctrl, true, t0)); // nothing announced: another client's key
        const quint64 ticket = ledger.announce(ctrlV, t0);
        QVERIFY(!ledger.claim(Ctrl, false, t0 + 1ms)); // a release we did not post yet
        QVERIFY(ledger.claim(Ctrl, true, t0 + 1ms));
        QVERIFY(!ledger.claim(Ctrl, true, t0 + 2ms)); // a second press: someone else's
        QVERIFY(ledger.claim(V, true, t0 + 3ms));
        ledger.finished(ticket, t0 + 20ms);
        QVERIFY(ledger.claim(V, false, t0 + 30ms));
        QCOMPARE(ledger.openPostings(t0 + 30ms), 1);
        QVERIFY(ledger.claim(Ctrl, false, t0 + 40ms));
        QCOMPARE(ledger.openPostings(t0 + 40ms), 0);
        // The dictation key pressed by xdotool right after our paste.
        QVERIFY(!ledger.claim(Ctrl, true, t0 + 50ms));
        QVERIFY(!ledger.claim(Ctrl, false, t0 + 60ms));
    }

    // Events that never arrived are not waited for beyond the window: a later press of the same
    // key by another client counts as the user's.
    void windowCloses_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("laterMs");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("finished, within the window") << true << 1500 << true;
        QTest::newRow("finished, window closed") << true << 2500 << false;
        QTest::newRow("never finished, still open") << false << 9000 << true;
        QTest::newRow("never finished, abandoned") << false << 11000 << false;
    }
    void windowCloses()
    {
        QFETCH(bool, finished);
        QFETCH(int, laterMs);
        QFETCH(bool, claimed);
        OwnKeystrokeLedger ledger;
        const quint64 ticket = ledger.announce(ctrlV, t0);
        if (finished)
            ledger.finished(ticket, t0 + 10ms);
        QCOMPARE(ledger.claim(Ctrl, true, t0 + std::chrono::milliseconds(laterMs)), claimed);
    }

    // Two postings in a row (a paste, then Return) are told apart by their own events.
    void overlappingPostings()
    {
        OwnKeystrokeLedger ledger;
        const quint64 paste = ledger.announce(ctrlV, t0);
        const quint64 ret = ledger.announce({{36, true}, {36, false}}, t0 + 1ms);
        ledger.finished(paste, t0 + 2ms);
        ledger.finished(ret, t0 + 3ms);
        for (const Event &e : ctrlV)
            QVERIFY(ledger.claim(e.keycode, e.down, t0 + 4ms));
        QVERIFY(ledger.claim(36, true, t0 + 5ms));
        QVERIFY(ledger.claim(36, false, t0 + 5ms));
        QVERIFY(!ledger.claim(36, true, t0 + 6ms));
        QCOMPARE(ledger.openPostings(t0 + 6ms), 0);
    }
};

QTEST_GUILESS_MAIN(tst_OwnKeystrokeLedger)
#include "tst_OwnKeystrokeLedger.moc"
