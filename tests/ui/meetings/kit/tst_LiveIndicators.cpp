/*
 * Checks the indicators shown while something is recorded or worked on: a waveform of bars, a dot,
 * a caption that cycles through phrases under a moving sheen, and a time text. The formulas for
 * levels, bar heights, widths and times are tested as plain functions. The animated widgets are
 * given a hand-driven clock, so their time passes only when a test advances it, and that clock has
 * to outlive them. Settings for reduced motion or static rendering are put on a root widget and
 * must reach the indicators inside it, in some tests while they are already showing.
 */
#include "ui/meetings/kit/LiveIndicators.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTest>

#include "motion/MotionCheck.h"
#include "design/AccessibilityEvents.h"

#include <cmath>

using namespace qh;
namespace math = qh::LiveIndicatorMath;

// Test columns can hold only types known to Qt's meta-type system. The macro specializes a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<float>)

namespace {

// A progress caption over two phrases on a hand-driven clock, its first sweep settled; the
// change is the interval passing, which brings the next phrase and the next sweep. Both move
// with a fade under reduce motion, so each row watches only its own animator: the sheen's or
// the phrase's.
enum class Part { phrase, sheen };

motion_check::Scene shimmerScene(Part part)
{
    using namespace std::chrono_literals;
    // The caption runs on this clock after the function has returned, so the scene takes a share
    // in it through its keep field.
    auto clock = std::make_shared<ManualClock>();
    auto *caption = new ShimmerText({QStringLiteral("Transcribing the call"), QStringLiteral("Writing the notes")}, 3s,
                                    QHTextStyle::caption, std::nullopt, nullptr, *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(caption, {240, 60});
    scene.moves = caption;
    // The two comparisons must agree: for the sheen this picks the sweep animator alone, for the
    // phrase every animator except that one.
    for (QHAnimator *animator : caption->findChildren<QHAnimator *>())
        if ((animator == caption->sweepAnimator()) == (part == Part::sheen))
            scene.runs.append(animator);
    // A plain pointer is enough for the change, since the scene itself holds the clock. The 3 s it
    // advances equal the caption's interval, so one change brings exactly one new phrase.
    ManualClock *c = clock.get();
    scene.change = [c] { c->advance(3s); };
    return scene;
}

const QList<motion_check::Row> &shimmerMotion()
{
    using motion_check::Row;
    // Both rows have the same trigger and differ in the animator they watch: a spring moves the
    // phrase, while the sheen crosses at constant speed in 1.6 s.
    static const QList<Row> table{
        {"shimmer caption", "its phrase's time is up", QHMotion::spring800(), "the old phrase up and out, the new one up and in",
         QHReducedMotion::Fade, [] { return shimmerScene(Part::phrase); }},
        {"shimmer caption", "its phrase's time is up", QHAnimation::linear(1.6), "the sheen, across the new phrase",
         QHReducedMotion::Fade, [] { return shimmerScene(Part::sheen); }},
    };
    return table;
}

} // namespace

class tst_LiveIndicators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(shimmerMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The row number leads back to the static table that motion_data() registered, and a
        // non-empty answer is the reason for the failure.
        const QString fault = motion_check::check(shimmerMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void levels_data()
    {
        QTest::addColumn<std::optional<float>>("dB");
        QTest::addColumn<float>("level");
        // A missing reading is not silence: it gives the middle level, while NaN, a reading that
        // is no number, gives 0.
        QTest::newRow("no reading is mid") << std::optional<float>() << 0.5f;
        QTest::newRow("-160 is silence") << std::optional(-160.0f) << 0.0f;
        QTest::newRow("-55 is silence") << std::optional(-55.0f) << 0.0f;
        // The scale runs from -55 dB to -25 dB, a span of 30. At -40 dB that is (-40 + 55) / 30 =
        // 0.5, and readings beyond either end are held at 0 or 1.
        QTest::newRow("-40 is half") << std::optional(-40.0f) << 0.5f;
        QTest::newRow("-25 is full") << std::optional(-25.0f) << 1.0f;
        QTest::newRow("0 is capped") << std::optional(0.0f) << 1.0f;
        QTest::newRow("NaN is silence") << std::optional(std::nanf("")) << 0.0f;
    }
    void levels()
    {
        QFETCH(std::optional<float>, dB);
        QFETCH(float, level);
        QCOMPARE(math::waveformLevel(dB), level);
    }

    void bars_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("t");
        QTest::addColumn<float>("level");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("bar");
        const double crest = M_PI / 12; // 6t = pi/2: the wave's top for bar 0
        const double trough = -M_PI / 12;
        QTest::newRow("no reading, mid wave") << 0 << 0.0 << 0.5f << 16.0 << 8.8;
        // Silence does not flatten the bars. Of a height of 16 they still move between 4.0, a
        // quarter, and 6.4, two fifths.
        QTest::newRow("silence, trough") << 0 << trough << 0.0f << 16.0 << 4.0;
        QTest::newRow("silence, crest") << 0 << crest << 0.0f << 16.0 << 6.4;
        QTest::newRow("loud, crest") << 0 << crest << 1.0f << 16.0 << 16.0;
        // Bar 1 is 0.9 ahead of bar 0, so it reaches its crest when 6t + 0.9 = pi/2, which gives
        // this t. The full height of 16 proves the offset.
        QTest::newRow("phase steps 0.9 a bar") << 1 << (M_PI / 2 - 0.9) / 6 << 1.0f << 16.0 << 16.0;
        // A quarter of a height of 4 would be 1, but a bar is never drawn lower than 3.
        QTest::newRow("never under 3") << 0 << trough << 0.0f << 4.0 << 3.0;
    }
    void bars()
    {
        QFETCH(int, index);
        QFETCH(double, t);
        QFETCH(float, level);
        QFETCH(double, height);
        QFETCH(double, bar);
        // The heights come from a sine, so they are compared within a small tolerance, and a
        // failure prints the height obtained.
        QVERIFY2(std::abs(math::barHeight(index, t, level, height) - bar) < 1e-9,
                 qPrintable(QString::number(math::barHeight(index, t, level, height))));
    }

    void waveformWidth()
    {
        // Each bar is 2.5 wide with 2 between neighbours: 10 * 2.5 + 9 * 2 = 43. One bar has no
        // gap, and no bars must give 0 rather than the -2 that counting gaps alone would yield.
        QCOMPARE(math::waveformWidth(10), 43.0);
        QCOMPARE(math::waveformWidth(1), 2.5);
        QCOMPARE(math::waveformWidth(0), 0.0);
    }

    void clock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("sub-second") << 0.9 << "00:00";
        // 3599.9 s must not round up to the hour. Negative, NaN and infinite times, which have no
        // sensible clock reading, all show as zero.
        QTest::newRow("59:59") << 3599.9 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("not a number") << double(NAN) << "00:00";
        QTest::newRow("infinite") << double(INFINITY) << "00:00";
    }
    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(math::clockText(seconds), text);
    }

    void clusterLevels_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<float>("microphone");
        QTest::addColumn<float>("system");
        QTest::addColumn<bool>("capturesSystem");
        QTest::addColumn<float>("level");
        // Without a session both tracks are ignored and the result is the floor of -160.
        QTest::newRow("no session") << false << -10.0f << -10.0f << true << -160.0f;
        QTest::newRow("louder track") << true << -40.0f << -20.0f << true << -20.0f;
        // With the system's sound not captured, its 0 dB must not win over the microphone's -40.
        // When both are captured, the row above takes the larger value.
        QTest::newRow("microphone alone however loud the system") << true << -40.0f << 0.0f << false << -40.0f;
        // -500 is raised to the floor, so callers see no value under -160.
        QTest::newRow("floor") << true << -500.0f << -10.0f << false << -160.0f;
    }
    void clusterLevels()
    {
        QFETCH(bool, session);
        QFETCH(float, microphone);
        QFETCH(float, system);
        QFETCH(bool, capturesSystem);
        QFETCH(float, level);
        QCOMPARE(math::clusterLevel(session, microphone, system, capturesSystem), level);
    }

    void stillWaveformIsDrawnAtZero()
    {
        ManualClock clock;
        QWidget root;
        // Set before the waveform exists, so it must be still from the start and not only after a
        // change.
        env::set(&root, qhReduceMotion, true);
        // A child of root that lives on the stack. Being declared after root, it is destroyed
        // first and leaves root's child list before root would delete it.
        LiveWaveform waveform(10, 16, [] { return -160.0f; }, &root, clock);
        root.show();
        QVERIFY(waveform.isStill());
        QVERIFY(!waveform.isTicking());
        QCOMPARE(waveform.currentTime(), 0.0);
        QCOMPARE(waveform.currentLevel(), 0.0f);
        // Lifting the setting must start the ticking in the widget already on screen, without a
        // new one being built.
        env::set(&root, qhReduceMotion, false);
        QVERIFY(waveform.isTicking());
    }

    void phrasesAdvanceOncePerInterval()
    {
        ManualClock clock;
        ShimmerText text({QStringLiteral("Transcribing"), QStringLiteral("Finding speakers")}, 7s, QHTextStyle::caption,
                         std::nullopt, nullptr, clock);
        text.show();
        QVERIFY(text.isCycling());
        QCOMPARE(text.currentPhrase(), QStringLiteral("Transcribing"));
        // 6900 ms is just short of the 7 s interval, and the next 100 ms complete it, so the
        // phrase may change neither early nor late.
        clock.advance(6900ms);
        QCOMPARE(text.index(), 0);
        clock.advance(100ms);
        QCOMPARE(text.index(), 1);
        QCOMPARE(text.currentPhrase(), QStringLiteral("Finding speakers"));
        QCOMPARE(text.sweep(), -0.4); // the next sweep starts left of the text
        clock.advance(7s);
        QCOMPARE(text.currentPhrase(), QStringLiteral("Transcribing"));
        // A new list restarts the cycle without resetting the count.
        text.setPhrases({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Two intervals have passed, so the count stands at 2. With two phrases 2 % 2 = 0 gave the
        // first one; with three, 2 % 3 = 2 gives the third, "c".
        QCOMPARE(text.currentPhrase(), QStringLiteral("c"));
    }

    // Each new phrase is told to a reader once (the sentinel fails a name told again unchanged).
    void eachPhraseIsToldOnce()
    {
        ManualClock clock;
        ShimmerText text({QStringLiteral("Transcribing"), QStringLiteral("Finding speakers")}, 7s, QHTextStyle::caption,
                         std::nullopt, nullptr, clock);
        text.show();
        // Starts recording after the caption is shown, so only the name changes caused by the two
        // intervals below are counted.
        qh::test::AccessibilityEvents told;
        clock.advance(7s);
        clock.advance(7s);
        QCOMPARE(text.currentPhrase(), QStringLiteral("Transcribing"));
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&text), 2);
    }

    // In a row that gives the caption the width it asks for, as the meetings list does, a longer
    // next phrase must get its room rather than be cut at the first one's width.
    void aLongerPhraseGetsItsWidth()
    {
        ManualClock clock;
        QWidget row;
        auto *line = new QHBoxLayout(&row);
        auto *text = new ShimmerText({QStringLiteral("Saving"), QStringLiteral("Finding who spoke in the meeting")}, 7s,
                                     QHTextStyle::caption, std::nullopt, &row, clock);
        line->addWidget(text);
        // The stretch takes up the spare part of the 600 points, leaving the caption the width it
        // asks for.
        line->addStretch(1);
        row.resize(600, 40);
        row.show();
        // Lays the row out at once. Otherwise the width read next would depend on an event that
        // has not been handled yet.
        line->activate();
        const int first = text->width();
        clock.advance(7s);
        QCOMPARE(text->currentPhrase(), QStringLiteral("Finding who spoke in the meeting"));
        // The new phrase has to have announced its new size to the layout, or this call would
        // leave the old width in place.
        line->activate();
        QVERIFY(text->width() > first);
        QCOMPARE(text->width(), text->sizeHint().width());
    }

    void onePhraseStillSweeps()
    {
        ManualClock clock;
        ShimmerText text({QStringLiteral("Writing notes")}, 2s, QHTextStyle::caption, std::nullopt, nullptr, clock);
        text.show();
        QCOMPARE(text.sweep(), -0.4);
        clock.advance(800ms);
        text.sweepAnimator()->tick();
        // The sweep runs from -0.4 to 1.2 in 1.6 s, so 0.8 s gives -0.4 + 0.8 = 0.4.
        QCOMPARE(text.sweep(), 0.4); // linear: halfway across
        clock.advance(800ms);
        text.sweepAnimator()->tick();
        QCOMPARE(text.sweep(), 1.2);
        // 0.8 + 0.8 + 0.4 s completes the 2 s interval. With one phrase the index has nowhere to
        // go and stays 0, but the interval still starts a new sweep.
        clock.advance(400ms);
        QCOMPARE(text.index(), 0);
        QCOMPARE(text.sweep(), -0.4); // and again
        QCOMPARE(text.currentPhrase(), QStringLiteral("Writing notes"));
    }

    void emptyListShowsNothing()
    {
        ManualClock clock;
        ShimmerText text({}, 2s, QHTextStyle::caption, std::nullopt, nullptr, clock);
        // With no phrases there is nothing to pick by index, and the caption must answer with an
        // empty string.
        QCOMPARE(text.currentPhrase(), QString());
    }

    void stillTextKeepsItsFirstPhrase()
    {
        ManualClock clock;
        QWidget root;
        env::set(&root, qhStaticRendering, true);
        auto *text = new ShimmerText({QStringLiteral("a"), QStringLiteral("b")}, 1s, QHTextStyle::caption, std::nullopt,
                                     &root, clock);
        root.show();
        QVERIFY(!text->isCycling());
        QVERIFY(!text->showsSheen());
        // Five intervals go by without effect: static rendering stops the cycle as well as the
        // sheen, whereas reduced motion, tested next, stops the sheen alone.
        clock.advance(5s);
        QCOMPARE(text->currentPhrase(), QStringLiteral("a"));
    }

    void reduceMotionMidwayDropsTheSheenButKeepsCycling()
    {
        ManualClock clock;
        QWidget root;
        auto *text = new ShimmerText({QStringLiteral("a"), QStringLiteral("b")}, 1s, QHTextStyle::caption, std::nullopt,
                                     &root, clock);
        root.show();
        QVERIFY(text->showsSheen());
        // Changed while the caption is showing. The sheen must go at once, yet the interval keeps
        // running and brings "b" after its second.
        env::set(&root, qhReduceMotion, true);
        QVERIFY(!text->showsSheen());
        clock.advance(1s);
        QCOMPARE(text->currentPhrase(), QStringLiteral("b"));
    }

    void decorationsAreHiddenAndTextsRead()
    {
        ManualClock clock;
        // No level source is given, so the waveform must be able to live without one.
        LiveWaveform waveform(10, 16, {}, nullptr, clock);
        LiveDot dot(8, nullptr, clock);
        // The casts give both pointers one type, which the braced list needs in order to be looped
        // over.
        for (QWidget *decoration : {static_cast<QWidget *>(&waveform), static_cast<QWidget *>(&dot)}) {
            // Qt keeps the returned interface in its own cache, so it is not deleted here.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(decoration);
            QVERIFY(face->state().invisible);
            QCOMPARE(face->text(QAccessible::Name), QString());
        }
        ShimmerText caption({QStringLiteral("Writing notes")}, 2s, QHTextStyle::caption, std::nullopt, nullptr, clock);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&caption);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Writing notes"));
    }

    void clockTextFollowsItsSeconds()
    {
        MeetingClockText clock;
        QCOMPARE(clock.text(), QStringLiteral("00:00"));
        clock.setSeconds(65.4);
        // 65.4 s is one minute and five seconds with the fraction dropped. The name given to a
        // screen reader has to change along with the visible text.
        QCOMPARE(clock.text(), QStringLiteral("01:05"));
        QCOMPARE(clock.accessibleName(), QStringLiteral("01:05"));
    }
};

QTEST_MAIN(tst_LiveIndicators)
#include "tst_LiveIndicators.moc"
