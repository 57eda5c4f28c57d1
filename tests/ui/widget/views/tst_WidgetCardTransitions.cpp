#include "ui/widget/views/WidgetCardTransitions.h"

#include <QTest>

#include <deque>

using namespace qh;
using Kind = WidgetCardTransitions::Kind;
using P = WidgetPresentationState::Kind;

namespace {

WidgetNotification card(const QString &id, const QString &title = QStringLiteral("Title"))
{
    WidgetNotification n;
    n.id = id;
    n.title = title;
    return n;
}

// Animations end only when the test says so; every announcement is recorded.
struct Fixture {
    WidgetCardTransitions t;
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> running;
    QStringList announced;
    Fixture()
    {
        t.animate = [this](const WidgetMotionValue &motion, std::function<void()> done) {
            running.emplace_back(motion.duration, std::move(done));
        };
        t.announce = [this](const WidgetNotification &n) { announced << n.id; };
    }
    // Ends the oldest animation.
    void finishOne()
    {
        QVERIFY(!running.empty());
        auto done = std::move(running.front().second);
        running.pop_front();
        done();
    }
    void finishAll()
    {
        while (!running.empty())
            finishOne();
    }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<WidgetNotification>)

class tst_WidgetCardTransitions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<std::optional<WidgetNotification>>("shown");
        QTest::addColumn<std::optional<WidgetNotification>>("next");
        QTest::addColumn<P>("presentation");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<Kind>("kind");
        const std::optional<WidgetNotification> none;
        const auto a = std::optional(card(QStringLiteral("a")));
        const auto a2 = std::optional(card(QStringLiteral("a"), QStringLiteral("Other")));
        const auto b = std::optional(card(QStringLiteral("b")));
        QTest::newRow("both absent") << none << none << P::idle << false << Kind::none;
        QTest::newRow("equal") << a << a << P::card << true << Kind::none;
        QTest::newRow("same id, other text") << a << a2 << P::card << true << Kind::inPlace;
        QTest::newRow("appear") << none << a << P::card << false << Kind::appear;
        QTest::newRow("swap") << a << b << P::card << false << Kind::swap;
        QTest::newRow("to idle") << a << none << P::idle << false << Kind::collapseAfterFade;
        QTest::newRow("to hover") << a << none << P::idleHover << false << Kind::collapseAfterFade;
        QTest::newRow("to card state") << a << none << P::card << false << Kind::collapseAfterFade;
        for (P p : {P::processing, P::meeting, P::recordingHeld, P::recordingButtoned, P::error, P::success})
            QTest::addRow("to %d", int(p)) << a << none << p << false << Kind::collapseWithFade;
        QTest::newRow("reduced appear") << none << a << P::card << true << Kind::reducedMotion;
        QTest::newRow("reduced swap") << a << b << P::card << true << Kind::reducedMotion;
        QTest::newRow("reduced collapse") << a << none << P::recordingHeld << true << Kind::reducedMotion;
    }
    void choose()
    {
        QFETCH(std::optional<WidgetNotification>, shown);
        QFETCH(std::optional<WidgetNotification>, next);
        QFETCH(P, presentation);
        QFETCH(bool, reduceMotion);
        QFETCH(Kind, kind);
        QCOMPARE(WidgetCardTransitions::choose(shown, next, presentation, reduceMotion), kind);
    }

    // Appear: the shell first with a hidden body, the body and its announcement after the morph.
    // A swap fades the old body, morphs, then reveals and announces the new one.
    void appearAndSwapRevealAfterTheirAnimations()
    {
        Fixture f;
        QCOMPARE(f.t.update(card(QStringLiteral("a")), P::card, false), Kind::appear);
        QVERIFY(f.t.shownCard());
        QVERIFY(!f.t.isCardContentVisible());
        QVERIFY(f.announced.isEmpty());
        f.finishAll();
        QVERIFY(f.t.isCardContentVisible());
        QCOMPARE(f.announced, QStringList{QStringLiteral("a")});

        QCOMPARE(f.t.update(card(QStringLiteral("b")), P::card, false), Kind::swap);
        QVERIFY(!f.t.isCardContentVisible());
        QCOMPARE(f.t.shownCard()->id, QStringLiteral("a"));
        QCOMPARE(f.running.front().first, WidgetMotion::quickFadeOut().duration);
        f.finishOne();
        QCOMPARE(f.t.shownCard()->id, QStringLiteral("b"));
        QVERIFY(!f.t.isCardContentVisible());
        f.finishOne();
        QVERIFY(f.t.isCardContentVisible());
        QCOMPARE(f.announced, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    // The mended case: a none or in-place update while an appear or swap is in flight keeps the
    // pending reveal current, so the body still shows (and is announced once).
    void sameCardDuringAppearStillReveals_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::addColumn<bool>("changed");
        QTest::newRow("appear, none") << false << false;
        QTest::newRow("appear, in place") << false << true;
        QTest::newRow("swap, none") << true << false;
        QTest::newRow("swap, in place") << true << true;
    }
    void sameCardDuringAppearStillReveals()
    {
        QFETCH(bool, swap);
        QFETCH(bool, changed);
        Fixture f;
        if (swap) {
            f.t.showInitially(card(QStringLiteral("old")));
            QCOMPARE(f.t.update(card(QStringLiteral("a")), P::card, false), Kind::swap);
            f.finishOne(); // the old body faded, the shell now holds "a"
        } else {
            QCOMPARE(f.t.update(card(QStringLiteral("a")), P::card, false), Kind::appear);
        }
        const qint64 generation = f.t.morphGeneration();
        const auto again = card(QStringLiteral("a"), changed ? QStringLiteral("Changed") : QStringLiteral("Title"));
        QCOMPARE(f.t.update(again, P::card, false), changed ? Kind::inPlace : Kind::none);
        QCOMPARE(f.t.morphGeneration(), generation);
        f.finishAll();
        QVERIFY(f.t.isCardContentVisible());
        QCOMPARE(*f.t.shownCard(), again);
        QCOMPARE(f.announced, QStringList{QStringLiteral("a")});
    }

    // A card that comes back while a swap away from it is still fading its body calls the swap
    // off: the shell keeps that card (as it is now) with its body, and the card it gave way to
    // never reaches the screen or the reader.
    void aSwapCalledBackKeepsTheCardThatStays_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("none") << false;
        QTest::newRow("in place") << true;
    }
    void aSwapCalledBackKeepsTheCardThatStays()
    {
        QFETCH(bool, changed);
        Fixture f;
        f.t.showInitially(card(QStringLiteral("a")));
        QCOMPARE(f.t.update(card(QStringLiteral("b")), P::card, false), Kind::swap);
        QVERIFY(!f.t.isCardContentVisible());
        const auto back = card(QStringLiteral("a"), changed ? QStringLiteral("Changed") : QStringLiteral("Title"));
        QCOMPARE(f.t.update(back, P::card, false), changed ? Kind::inPlace : Kind::none);
        f.finishAll();
        QCOMPARE(*f.t.shownCard(), back);
        QVERIFY(f.t.isCardContentVisible());
        QVERIFY(f.announced.isEmpty());
    }

    // Collapses: to the resting pill the body fades first, then the shell goes; to another form
    // both at once. A card coming back during the fade calls the collapse off.
    void collapses()
    {
        Fixture f;
        f.t.showInitially(card(QStringLiteral("a")));
        QCOMPARE(f.t.update(std::nullopt, P::idle, false), Kind::collapseAfterFade);
        QVERIFY(!f.t.isCardContentVisible());
        QVERIFY(f.t.shownCard());
        f.finishAll();
        QVERIFY(!f.t.shownCard());

        f.t.showInitially(card(QStringLiteral("a")));
        QCOMPARE(f.t.update(std::nullopt, P::recordingHeld, false), Kind::collapseWithFade);
        QVERIFY(!f.t.shownCard() && !f.t.isCardContentVisible());

        f.t.showInitially(card(QStringLiteral("a")));
        f.t.update(std::nullopt, P::idle, false);
        QCOMPARE(f.t.update(card(QStringLiteral("a")), P::card, false), Kind::none);
        f.finishAll();
        QVERIFY(f.t.shownCard());
        QVERIFY(f.t.isCardContentVisible());

        // A newer update makes an older completion stale.
        f.t.showInitially(std::nullopt);
        f.t.update(card(QStringLiteral("a")), P::card, false);
        f.t.update(card(QStringLiteral("b")), P::card, false);
        f.finishOne(); // the appear's reveal of generation 1: stale
        QVERIFY(!f.t.isCardContentVisible());
        f.finishAll();
        QCOMPARE(f.t.shownCard()->id, QStringLiteral("b"));
        QVERIFY(f.t.isCardContentVisible());
    }

    // Reduced motion: one change, announced at once.
    void reducedMotionAnnouncesAtOnce()
    {
        Fixture f;
        QCOMPARE(f.t.update(card(QStringLiteral("a")), P::card, true), Kind::reducedMotion);
        QVERIFY(f.running.empty());
        QVERIFY(f.t.isCardContentVisible());
        QCOMPARE(f.announced, QStringList{QStringLiteral("a")});
        f.t.update(std::nullopt, P::idle, true);
        QVERIFY(!f.t.shownCard() && !f.t.isCardContentVisible());
    }
};

QTEST_MAIN(tst_WidgetCardTransitions)
#include "tst_WidgetCardTransitions.moc"
