/*
 * Checks the spinner, the two progress bars and the step row by moving a hand-driven clock and
 * comparing rotation, opacity, geometry and painted pixels with worked-out values. Host supplies a
 * parent window carrying the static rendering and reduce motion settings, which the widgets added
 * to it pick up. Time stands still until a test calls advance(), so a value read straight after a
 * change is the first frame of its animation. Values that follow the clock through a later frame
 * are awaited with the QTRY macros, which run the event loop. In tests with both, the clock is
 * declared before the Host, so it is destroyed after the widgets that read it.
 */
#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHProgress.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QHBoxLayout>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// A clock whose wall time starts `offset` seconds after the reference date, so phases are exact.
QDateTime referencePlus(double seconds)
{
    // The cast drops anything finer than a millisecond: 1000.25 becomes 1,000,250 ms. UTC keeps
    // the phase independent of the machine's time zone.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

// Owns the window under test. Widgets are made without a parent and handed to add(), after which
// root deletes them.
struct Host {
    QWidget root;
    explicit Host(bool staticRendering = false, bool reduceMotion = false)
    {
        // Both settings are in place before a widget is added, so the first show already follows
        // them.
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        new QHBoxLayout(&root);
        root.layout()->setContentsMargins(10, 10, 10, 10);
    }
    template <typename W>
    W *add(W *widget)
    {
        // The layout is installed on root, so this also makes root the widget's parent. The
        // returned pointer is only for looking and must not be deleted.
        root.layout()->addWidget(widget);
        return widget;
    }
    void show()
    {
        // With margins of 10 on each side this leaves 220 × 40, just high enough for the 40-point
        // spinner.
        root.resize(240, 60);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
};

// Paints the widget afresh and reads one pixel. The point is in widget coordinates, which match
// image coordinates at a device pixel ratio of 1.
QColor pixel(QWidget *w, QPointF at)
{
    return w->grab().toImage().pixelColor(at.toPoint());
}

} // namespace

class tst_QHProgress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected angles fit turns of 1 s and 0.8 s counted from the reference date. At 1000.25
    // the standard turn is 0.25 of 360, or 90, and the sync turn is 0.25 / 0.8 of 360, or 112.5,
    // because 1000 s is exactly 1250 sync turns.
    void phases_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("standard");
        QTest::addColumn<double>("sync");
        QTest::newRow("start") << 1000.0 << 0.0 << 0.0;
        QTest::newRow("quarter") << 1000.25 << 90.0 << 112.5;
        QTest::newRow("sync turn") << 1000.8 << 288.0 << 0.0;
        // Times before the date must wrap forward rather than give a negative angle: 0.75 of a
        // turn is 270, and 0.55 / 0.8 of a turn is 247.5.
        QTest::newRow("before the date") << -0.25 << 270.0 << 247.5;
    }
    void phases()
    {
        QFETCH(double, t);
        QFETCH(double, standard);
        QFETCH(double, sync);
        // Rounding can leave a full turn at 359.9999999 where 0 is expected. Adding 0.0005 before
        // the fmod pushes it past 360, and taking it off again gives about -0.0000001, within the
        // tolerance.
        const auto norm = [](double a) { return std::fmod(a + 0.0005, 360.0) - 0.0005; };
        QVERIFY(qAbs(norm(QHProgressMath::rotation(t, QHSpinner::periodSeconds(QHSpinner::Period::standard))) - standard) < 1e-6);
        QVERIFY(qAbs(norm(QHProgressMath::rotation(t, QHSpinner::periodSeconds(QHSpinner::Period::sync))) - sync) < 1e-6);
    }

    void spinnersTurnInStepWithTheWallClock()
    {
        // 1000 s is a whole number of sync turns, so the first spinner starts at angle 0.
        ManualClock clock(referencePlus(1000));
        Host host;
        auto *early = host.add(new QHSpinner(20, QHSpinner::Period::sync, nullptr, clock));
        host.show();
        QVERIFY(early->isTicking());
        clock.advance(300ms);
        // Made 300 ms after the first. If the phase counted from construction the two would
        // differ. Counted from the wall clock, both stand at 0.3 / 0.8 of 360, or 135.
        auto *late = host.add(new QHSpinner(20, QHSpinner::Period::sync, nullptr, clock));
        QCOMPARE(early->rotation(), late->rotation());
        QVERIFY(qAbs(late->rotation() - 135.0) < 1e-6);
        // Each one fades in from its own appearance, also under reduce motion.
        QCOMPARE(late->opacity(), 0.0);
        // The window is already showing, and a layout shows a widget added to it later from the
        // event loop, so this has to wait.
        QTRY_VERIFY(late->isVisible());
        QCOMPARE(late->opacity(), 0.0);
        // About half of the fade, hence the wide band around 0.5 below.
        clock.advance(150ms);
        QMetaObject::invokeMethod(late, [] {}, Qt::QueuedConnection);
        QTRY_VERIFY(late->opacity() > 0.4 && late->opacity() < 0.6);
        clock.advance(1s);
        QTRY_COMPARE(late->opacity(), 1.0);
        QTRY_COMPARE(early->opacity(), 1.0);
    }

    void reduceMotionStillTurnsAndFadesIn()
    {
        // Half a second into a one-second turn, so the angle is 180 and can't be mistaken for a
        // spinner held at 0.
        ManualClock clock(referencePlus(1000.5));
        Host host(false, true);
        auto *spinner = host.add(new QHSpinner(20, QHSpinner::Period::standard, nullptr, clock));
        host.show();
        QVERIFY(spinner->isTicking());
        QCOMPARE(spinner->rotation(), 180.0);
        QCOMPARE(spinner->opacity(), 0.0);
        clock.advance(400ms);
        QTRY_COMPARE(spinner->opacity(), 1.0);
    }

    // A spinner fades in when it first shows and again when it is hidden and shown, but not when
    // its window is only minimised and restored (the window system hides and shows it).
    void spinnerFadesInAgainOnlyWhenItWasHidden()
    {
        ManualClock clock(referencePlus(1000.5));
        Host host;
        auto *spinner = host.add(new QHSpinner(20, QHSpinner::Period::standard, nullptr, clock));
        host.show();
        clock.advance(400ms);
        QTRY_COMPARE(spinner->opacity(), 1.0);

        // Marking the event spontaneous makes it look as if it came from the window system, which
        // is how minimising arrives. A plain hide() sends one that is not spontaneous.
        QHideEvent minimised;
        QSpontaneKeyEvent::setSpontaneous(&minimised);
        // event() is protected in QWidget but public in QObject. The call is virtual, so the cast
        // still reaches the spinner's own handler.
        static_cast<QObject *>(spinner)->event(&minimised);
        QShowEvent restored;
        QSpontaneKeyEvent::setSpontaneous(&restored);
        static_cast<QObject *>(spinner)->event(&restored);
        // The clock has not moved since the restore, so a restarted fade would read 0 here.
        QCOMPARE(spinner->opacity(), 1.0);

        // These send events that are not spontaneous, so the fade starts over from 0.
        spinner->hide();
        spinner->show();
        QCOMPARE(spinner->opacity(), 0.0);
        clock.advance(400ms);
        QTRY_COMPARE(spinner->opacity(), 1.0);
    }

    // Under static rendering the ring is still, opaque at once, with its bright head just above
    // three o'clock and the clear quarter just below it.
    void staticSpinnerIsStillWithTheHeadAtThreeOClock()
    {
        // A running spinner would stand at 108 degrees at this time, so the 0 below shows that the
        // clock is ignored.
        ManualClock clock(referencePlus(1000.3));
        Host host(true);
        auto *spinner = host.add(new QHSpinner(40, QHSpinner::Period::standard, nullptr, clock));
        spinner->setColor(QHColor::destructiveFill);
        host.show();
        QVERIFY(!spinner->isTicking());
        QCOMPARE(spinner->rotation(), 0.0);
        QCOMPARE(spinner->opacity(), 1.0);
        const QColor ink = QHColor::destructiveFill.resolve(QHAppearance::light);
        QCOMPARE(ink.red(), 0xDC);
        // The grab has the window's background behind the ring: measure how far each pixel is
        // from it toward the ink, 0 to 1.
        const QImage image = spinner->grab().toImage();
        // The centre of the ring is unpainted, so its pixel gives the background colour to measure
        // from.
        const QColor ground = image.pixelColor(20, 20); // a ring, not a disc
        // Works on the green channel, where background and ink must differ. With a background of
        // 240 and an ink of 40, for instance, a pixel of 140 gives 100 / 200, or 0.5.
        const auto inkiness = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return double(ground.green() - c.green()) / (ground.green() - ink.green());
        };
        // The ring is centred on (20, 20), so x = 38 lies on its right side and y = 17 is three
        // pixels above three o'clock.
        QVERIFY2(inkiness(38, 17) > 0.8, qPrintable(QString::number(inkiness(38, 17)))); // the head
        QVERIFY(inkiness(38, 24) < 0.05); // the clear quarter starts below three o'clock
        QVERIFY(inkiness(20, 38) < 0.05); // six o'clock, a quarter on
        // Ink fades anticlockwise from the head over three quarters of the ring. Twelve o'clock is
        // 90 of those 270 degrees along, leaving two thirds, nine o'clock is 180 along, leaving
        // one third, and six o'clock is the end.
        const double nine = inkiness(1, 20); // half way: about a third
        QVERIFY2(nine > 0.2 && nine < 0.5, qPrintable(QString::number(nine)));
        QVERIFY(inkiness(20, 1) > 0.5); // twelve o'clock: two thirds
        // Turning static rendering off starts the frames.
        env::set(&host.root, qhStaticRendering, false);
        // No wait here: the change of setting must reach a visible spinner at once. Hiding the
        // window must stop the frames just as directly.
        QVERIFY(spinner->isTicking());
        host.root.hide();
        QVERIFY(!spinner->isTicking());
    }

    // The drawn fraction is held to 0 to 1, with NaN drawn as empty, while the text keeps the
    // value as given: 1.7 fills the bar but reads 170%.
    void progressBarClampsWhatItDrawsButNotWhatItReads_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("reads");
        QTest::addColumn<QLocale>("locale");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("below") << -0.2 << 0.0 << QStringLiteral("-20%") << english;
        QTest::newRow("zero") << 0.0 << 0.0 << QStringLiteral("0%") << english;
        QTest::newRow("part") << 0.42 << 0.42 << QStringLiteral("42%") << english;
        QTest::newRow("over") << 1.7 << 1.0 << QStringLiteral("170%") << english;
        QTest::newRow("nan") << qQNaN() << 0.0 << QStringLiteral("nan%") << english;
        // The locale's own pattern, not the number with a sign after it.
        QTest::newRow("part, Turkish") << 0.42 << 0.42 << QStringLiteral("%42") << QLocale(QLocale::Turkish, QLocale::Turkey);
    }
    void progressBarClampsWhatItDrawsButNotWhatItReads()
    {
        QFETCH(double, value);
        QFETCH(double, fraction);
        QFETCH(QString, reads);
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        // Puts the default locale back however the test ends, also when a failed check returns
        // early, so the Turkish row can't affect later tests.
        const auto english = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        ManualClock clock;
        // Static rendering makes setValue() land at once, so the clock never has to advance.
        Host host(true);
        auto *bar = host.add(new QHProgressBar(0.5, nullptr, clock));
        bar->setAccessibleName(QStringLiteral("Downloading model"));
        host.show();
        bar->setValue(value);
        QCOMPARE(bar->displayedFraction(), fraction);
        QCOMPARE(bar->fillRect().width(), bar->width() * fraction);
        QCOMPARE(bar->height(), 6);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(iface->role(), QAccessible::ProgressBar);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Downloading model"));
        // NaN takes part in the drawing checks only.
        if (!qIsNaN(value)) {
            QCOMPARE(iface->text(QAccessible::Value), reads);
            QCOMPARE(iface->valueInterface()->currentValue().toDouble(), value);
        }
    }

    // The last column says whether the bar travels to its new value. Reduce motion still travels,
    // with a different animation, while static rendering overrides a set animation.
    void progressBarAnimation_data()
    {
        QTest::addColumn<bool>("withAnimation");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("moves");
        QTest::newRow("no animation: jumps") << false << false << false << false;
        QTest::newRow("animation: moves") << true << false << false << true;
        QTest::newRow("reduce motion: the short fade") << true << true << false << true;
        QTest::newRow("static: immediate") << true << false << true << false;
    }
    void progressBarAnimation()
    {
        QFETCH(bool, withAnimation);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        QFETCH(bool, moves);
        ManualClock clock;
        Host host(staticRendering, reduceMotion);
        auto *bar = host.add(new QHProgressBar(0.1, nullptr, clock));
        if (withAnimation)
            bar->setAnimation(QHMotion::modelDownloadProgress());
        host.show();
        bar->setValue(0.9);
        if (!moves) {
            QCOMPARE(bar->displayedFraction(), 0.9);
            return;
        }
        // The animation has begun but no time has passed, so the old value is still drawn.
        QCOMPARE(bar->displayedFraction(), 0.1);
        // Must come before the next line, which dereferences the result.
        QVERIFY(bar->runningAnimation());
        QCOMPARE(*bar->runningAnimation(), reduceMotion ? QHMotion::easeOut120() : QHMotion::modelDownloadProgress());
        clock.advance(60ms);
        QTRY_VERIFY(bar->displayedFraction() > 0.1 && bar->displayedFraction() < 0.9);
        // 260 ms in all, past the end of both animations.
        clock.advance(200ms);
        QTRY_COMPARE(bar->displayedFraction(), 0.9);
    }

    // The rows fit a cycle of 1.5 s: 999 is 666 whole cycles, 999.75 is half a cycle more and
    // 1000.5 is cycle 667. The segment is as wide as the bar, so x = -150 puts it wholly off the
    // left edge and 0 covers the bar.
    void indeterminateSegment_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::newRow("cycle start: before the bar") << 999.0 << -150.0;
        QTest::newRow("half way: covers it") << 999.75 << 0.0;
        QTest::newRow("next cycle") << 1000.5 << -150.0;
    }
    void indeterminateSegment()
    {
        QFETCH(double, t);
        QFETCH(double, x);
        ManualClock clock(referencePlus(t));
        Host host;
        auto *bar = host.add(new QHIndeterminateBar(150, nullptr, clock));
        host.show();
        QVERIFY(bar->isTicking());
        QCOMPARE(bar->size(), QSize(150, 4));
        QVERIFY(qAbs(bar->segment().x - x) < 1e-9);
        QCOMPARE(bar->segment().width, 150.0);
        const QColor accent = QHColor::accentStrong.resolve(QHAppearance::light);
        const QColor track = QHColor::neutral200.resolve(QHAppearance::light);
        // Samples near both ends and in the middle, so a segment covering only part of the bar
        // would fail either way.
        for (double at : {3.0, 75.0, 147.0})
            QCOMPARE(pixel(bar, QPointF(at, 2)), x == 0 ? accent : track);
        // A quarter through, the eased segment has come more than a little way in.
        if (x == -150) {
            // A quarter of the cycle. At even speed the segment would be half way from -150 to 0,
            // at -75; easing in keeps it short of that.
            clock.advance(375ms);
            QVERIFY(bar->segment().x > -150 && bar->segment().x < -75);
        }
    }

    void indeterminateBarHoldsAStillThird_data()
    {
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("reduce motion") << false << true;
        QTest::newRow("static") << true << false;
    }
    void indeterminateBarHoldsAStillThird()
    {
        QFETCH(bool, staticRendering);
        QFETCH(bool, reduceMotion);
        // Well inside a 1.5 s cycle, so the still position below can't be a moment of the moving
        // one at its start or middle.
        ManualClock clock(referencePlus(1000.2));
        Host host(staticRendering, reduceMotion);
        auto *bar = host.add(new QHIndeterminateBar(150, nullptr, clock));
        host.show();
        QVERIFY(!bar->isTicking());
        // A third of 150 is 50, centred from 50 to 100. The pixel at 75 is therefore inside, and
        // those at 30 and 120 are outside.
        QCOMPARE(bar->segment().x, 50.0);
        QCOMPARE(bar->segment().width, 50.0);
        const QColor accent = QHColor::accentStrong.resolve(QHAppearance::light);
        QCOMPARE(pixel(bar, QPointF(75, 2)), accent);
        QVERIFY(pixel(bar, QPointF(30, 2)) != accent);
        QVERIFY(pixel(bar, QPointF(120, 2)) != accent);
        QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name), QStringLiteral("Loading"));
    }

    // At least one segment is drawn, and the dark ones are limited to the segments there are: step
    // 9 of 3 darkens 3. The spoken text keeps the numbers as given, grouped by the locale.
    void stepProgress_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("dark");
        QTest::addColumn<QString>("reads");
        QTest::newRow("2 of 4") << qint64(2) << qint64(4) << 4 << 2 << QStringLiteral("Step 2 of 4");
        QTest::newRow("no steps") << qint64(1) << qint64(0) << 1 << 1 << QStringLiteral("Step 1 of 0");
        QTest::newRow("one step") << qint64(0) << qint64(1) << 1 << 0 << QStringLiteral("Step 0 of 1");
        QTest::newRow("before the first") << qint64(0) << qint64(3) << 3 << 0 << QStringLiteral("Step 0 of 3");
        QTest::newRow("past the last") << qint64(9) << qint64(3) << 3 << 3 << QStringLiteral("Step 9 of 3");
        QTest::newRow("grouped") << qint64(1) << qint64(1200) << 1200 << 1 << QStringLiteral("Step 1 of 1,200");
    }
    void stepProgress()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, count);
        QFETCH(int, segments);
        QFETCH(int, dark);
        QFETCH(QString, reads);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QHStepProgress steps(current, count);
        // Segments are 42 wide with gaps of 10 between them: four of them take 168 + 30, or 198.
        QCOMPARE(steps.sizeHint(), QSize(segments * 42 + (segments - 1) * 10, 4));
        int darkSeen = 0;
        // Segments are numbered from 1. Each comparison adds 1 when the segment is dark.
        for (qint64 i = 1; i <= segments; ++i)
            darkSeen += steps.segmentColor(i, QHAppearance::light) == QHColor::neutral800.resolve(QHAppearance::light);
        QCOMPARE(darkSeen, dark);
        QCOMPARE(QAccessible::queryAccessibleInterface(&steps)->text(QAccessible::Name), reads);
    }

    void stepChangeCrossFadesAlsoUnderReduceMotion()
    {
        ManualClock clock;
        Host host(false, true);
        auto *steps = host.add(new QHStepProgress(1, 3, nullptr, clock));
        host.show();
        const QColor dark = QHColor::neutral800.resolve(QHAppearance::light);
        const QColor light = QHColor::neutral200.resolve(QHAppearance::light);
        QCOMPARE(pixel(steps, steps->segmentRect(2).center()), light);
        steps->setCurrent(2);
        // The fade starts from the old colour, and the clock has not moved yet.
        QCOMPARE(steps->segmentColor(2, QHAppearance::light), light);
        // Part of the way through, the colour must be neither end. After 350 ms in all it must
        // have settled.
        clock.advance(150ms);
        QTRY_VERIFY(steps->segmentColor(2, QHAppearance::light) != light);
        QVERIFY(steps->segmentColor(2, QHAppearance::light) != dark);
        clock.advance(200ms);
        QTRY_COMPARE(steps->segmentColor(2, QHAppearance::light), dark);
        QCOMPARE(pixel(steps, steps->segmentRect(2).center()), dark);
        // The neighbours keep their colours: step 1 was already done and step 3 is still to come.
        QCOMPARE(steps->segmentColor(1, QHAppearance::light), dark);
        QCOMPARE(steps->segmentColor(3, QHAppearance::light), light);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_QHProgress)
#include "tst_QHProgress.moc"
