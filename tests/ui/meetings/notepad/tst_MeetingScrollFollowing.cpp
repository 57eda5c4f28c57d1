/*
 * Checks how a transcript list follows its growing end and how a sound level meter fills, by
 * driving real Qt widgets and reading back scroll positions and widths. The scrolling tests mostly
 * share a small fixture: a 200-pixel-high scroll area over 40-pixel rows, with the following
 * object attached to it. They grow the list, scroll it either as the user or through plain value
 * changes, then look at the distance from the end, the following state and the jump button. Two
 * tests use the transcript list itself for targets and highlighting. The meter's motion runs on a
 * manual clock, so its animation moves on only when a test advances that clock and ticks.
 */
#include "motion/MotionCheck.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/meetings/notepad/LiveTranscriptList.h"
#include "ui/meetings/notepad/MeetingLevelMeter.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"

#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A list of 40-pixel rows named "row<i>".
class Rows final : public QWidget {
public:
    QVBoxLayout *column = new QVBoxLayout(this);
    Rows()
    {
        // No margins and no spacing: once the rows are taller than the viewport, row i starts at
        // exactly 40 * i. The centring arithmetic in sameLineTwiceScrollsTwice relies on this.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    void add(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto *row = new QWidget(this);
            // The name uses the count before this row is added, so numbering runs on across calls:
            // after add(3) the next row is "row3".
            row->setObjectName(QStringLiteral("row%1").arg(column->count()));
            row->setFixedHeight(40);
            column->addWidget(row);
            row->show();
        }
        // The layout and its posted events are worked off before returning, so the bar's range is
        // up to date and callers can compare positions straight away.
        adjustSize();
        QCoreApplication::processEvents();
    }
};

// Starts with three rows, 120 pixels in a 200-pixel area, so there is nothing to scroll until a
// test adds more. The area takes ownership of the rows through setWidget.
struct Fixture {
    QScrollArea area;
    Rows *rows = new Rows;
    MeetingScrollFollowing *following;
    Fixture()
    {
        area.resize(300, 200);
        area.setWidgetResizable(true);
        area.setWidget(rows);
        // Rows are looked up by object name at the moment of the call, so rows added later are
        // found too; an unknown id gives null.
        following = new MeetingScrollFollowing(&area, [this](const QString &id) { return rows->findChild<QWidget *>(id); });
        area.show();
        rows->add(3);
    }
    QScrollBar *bar() const { return area.verticalScrollBar(); }
    int distanceFromEnd() const { return bar()->maximum() - bar()->value(); }
    // The user's own scroll: an action on the bar, as the wheel and keys give.
    void userScrollTo(int value)
    {
        bar()->setSliderPosition(value);
        bar()->triggerAction(QAbstractSlider::SliderMove);
    }
};


// A meter of the microphone at `from` dBFS; the level moves to `to`.
motion_check::Scene meterScene(float from, float to)
{
    auto clock = std::make_shared<ManualClock>();
    auto *meter = new MeetingLevelMeter(QHIconName::mic, QStringLiteral("You"), nullptr, *clock);
    meter->setLevel(from);
    // setLevel alone would leave the bar travelling towards `from`. Putting the motion at that
    // fraction as well makes the scene start at rest, for instance at 0.2 for -48.
    meter->motion()->setValue(double(MeetingLevelMeter::fraction(from)));
    motion_check::Scene scene;
    // The meter works from a reference to this clock, so the scene shares ownership to keep it
    // alive after this function returns.
    scene.keep = clock;
    scene.root = motion_check::window(meter, {120, 60});
    scene.moves = meter;
    // A guarded pointer: if the meter is already destroyed when the change runs, the change does
    // nothing.
    QPointer<MeetingLevelMeter> shown = meter;
    scene.change = [shown, to] {
        if (shown)
            shown->setLevel(to);
    };
    return scene;
}

// The bar springs to the level (response 0.07905 s, critically damped), up and down; under
// reduce motion the kit's fade.
const QList<motion_check::Row> &meterMotion()
{
    using motion_check::Row;
    const QHAnimation spring = QHAnimation::spring(0.07905, 1);
    // Built once and returned by reference. The test picks entries by index, so the order here
    // must match the rows handed to addRows. Each lambda builds a fresh scene; the first goes from
    // an empty bar to 48/60 = 0.8 of the full width.
    static const QList<Row> table{
        {"level meter", "sound comes", spring, "the bar's fill", QHReducedMotion::Fade, [] { return meterScene(-60, -12); }},
        {"level meter", "the sound falls away", spring, "the bar's fill", QHReducedMotion::Fade, [] { return meterScene(-12, -48); }},
    };
    return table;
}

} // namespace

class tst_MeetingScrollFollowing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void growthKeepsTheEnd()
    {
        Fixture f;
        for (int i = 0; i < 5; ++i) {
            // The first round already takes the list from 120 to 280 pixels, so it covers the step
            // from no scroll range to a scrollable list.
            f.rows->add(4);
            QCOMPARE(f.distanceFromEnd(), 0);
        }
        QVERIFY(f.following->followsEnd());
        QVERIFY(f.following->jumpButton()->isHidden());
    }

    void userScrollDetachesBeyondTwentyPixels_data()
    {
        QTest::addColumn<int>("up");
        QTest::addColumn<bool>("follows");
        // The limit is inclusive: 20 pixels from the end still counts as being at the end, 21 does
        // not.
        QTest::newRow("20 up still follows") << 20 << true;
        QTest::newRow("21 up detaches") << 21 << false;
        QTest::newRow("far up detaches") << 300 << false;
    }
    void userScrollDetachesBeyondTwentyPixels()
    {
        QFETCH(int, up);
        QFETCH(bool, follows);
        Fixture f;
        f.rows->add(20);
        f.userScrollTo(f.bar()->maximum() - up);
        QCOMPARE(f.following->followsEnd(), follows);
        QCOMPARE(f.following->jumpButton()->isHidden(), follows);
        const int before = f.bar()->value();
        f.rows->add(5);
        if (follows)
            QCOMPARE(f.distanceFromEnd(), 0);
        else
            QCOMPARE(f.bar()->value(), before); // growth leaves a detached list alone
    }

    // The lists draw the design system's own bar over the content: moving the list with it is
    // the user scrolling as much as the wheel is, and a list that kept following would snap back
    // to the end under the pointer at the next line.
    void theVisibleBarScrollsAsTheUser_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("capsule dragged up") << QStringLiteral("drag");
        QTest::newRow("strip clicked above the capsule") << QStringLiteral("page");
        QTest::newRow("value set by assistive technology") << QStringLiteral("reader");
    }

    void theVisibleBarScrollsAsTheUser()
    {
        QFETCH(QString, how);
        Fixture f;
        QHScrollBar *strip = QHScrollBar::attach(&f.area);
        f.rows->add(30);
        QCOMPARE(f.distanceFromEnd(), 0);
        QVERIFY(strip->isVisible());
        // Read only after the rows are in, because the capsule's place follows from the scroll
        // range. The list is at its end here, which leaves room on the strip above the capsule.
        const QRectF capsule = strip->capsuleRect();
        const auto send = [strip](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            // Follows Qt's convention for mouse events: a move names no button of its own and
            // reports the held one in `buttons`, while a release no longer lists the released
            // button there.
            QMouseEvent event(type, at, strip->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &event);
        };
        if (how == QLatin1String("drag")) {
            const QPointF grip = capsule.center();
            send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
            send(QEvent::MouseMove, grip - QPointF(0, 60), Qt::LeftButton);
            send(QEvent::MouseButtonRelease, grip - QPointF(0, 60), Qt::NoButton);
        } else if (how == QLatin1String("page")) {
            const QPointF above(capsule.center().x(), capsule.top() / 2);
            send(QEvent::MouseButtonPress, above, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, above, Qt::NoButton);
        } else {
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(strip);
            // Returns from the test on a null interface, before the next line would dereference
            // it.
            QVERIFY(reader && reader->valueInterface());
            reader->valueInterface()->setCurrentValue(f.bar()->maximum() / 2);
        }
        // Checked first because the rest only means something if the input really moved the list
        // past the 20-pixel limit.
        QVERIFY(f.distanceFromEnd() > 20);
        QVERIFY(!f.following->followsEnd());
        QVERIFY(!f.following->jumpButton()->isHidden());
        const int before = f.bar()->value();
        f.rows->add(5);
        QCOMPARE(f.bar()->value(), before);
    }

    // The user holds the capsule (or the toolkit's own bar) within 20 pixels of the end while
    // lines arrive: the list is the user's, it is not pulled to the end under the pointer, and
    // it is now further from the end than 20, so it no longer follows.
    void growthWhileTheUserHoldsTheBar_data()
    {
        QTest::addColumn<bool>("kitBar");
        QTest::newRow("the kit's capsule") << true;
        QTest::newRow("the toolkit's bar") << false;
    }

    void growthWhileTheUserHoldsTheBar()
    {
        QFETCH(bool, kitBar);
        Fixture f;
        QHScrollBar *strip = kitBar ? QHScrollBar::attach(&f.area) : nullptr;
        f.rows->add(30);
        QCOMPARE(f.distanceFromEnd(), 0);
        // Called only when there is a strip; in the toolkit row the captured pointer is null and
        // the bar is driven through setSliderDown instead.
        const auto send = [strip](QEvent::Type type, QPointF at) {
            QMouseEvent event(type, at, strip->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &event);
        };
        const QPointF grip = strip ? strip->capsuleRect().center() : QPointF();
        if (strip)
            send(QEvent::MouseButtonPress, grip);
        else
            f.bar()->setSliderDown(true);
        // Pressing without moving does not detach: the list is still at its end. What detaches it
        // is the growth below, as three rows put the end 3 * 40 = 120 pixels away.
        QVERIFY(f.following->followsEnd());
        const int held = f.bar()->value();
        f.rows->add(3);
        QCOMPARE(f.bar()->value(), held);
        QVERIFY(!f.following->followsEnd());
        QVERIFY(!f.following->jumpButton()->isHidden());
        if (strip)
            send(QEvent::MouseButtonRelease, grip);
        else
            f.bar()->setSliderDown(false);
        // Letting go does not bring following back either: the position stays where it was held,
        // even when more rows arrive.
        f.rows->add(2);
        QCOMPARE(f.bar()->value(), held);
    }

    void backNearTheEndFollowsAgain()
    {
        Fixture f;
        f.rows->add(20);
        f.userScrollTo(0);
        QVERIFY(!f.following->followsEnd());
        // 10 pixels from the end lies within the limit, so following resumes without the list
        // being exactly at the end. The two rows added next would otherwise leave it 90 pixels
        // away.
        f.userScrollTo(f.bar()->maximum() - 10);
        QVERIFY(f.following->followsEnd());
        f.rows->add(2);
        QCOMPARE(f.distanceFromEnd(), 0);
    }

    void programmaticScrollNeverDetaches()
    {
        Fixture f;
        f.rows->add(20);
        // The list jumps to the top but its following state is untouched, so the next added row
        // brings it back to the end.
        f.bar()->setValue(0);
        f.rows->add(1);
        QVERIFY(f.following->followsEnd());
        QCOMPARE(f.distanceFromEnd(), 0);
    }

    void jumpButtonReturnsToTheEnd()
    {
        Fixture f;
        f.rows->add(20);
        f.userScrollTo(0);
        // No events are processed between the click and the comparison, so the return to the end
        // has to happen within the click itself.
        f.following->jumpButton()->click();
        QVERIFY(f.following->followsEnd());
        QCOMPARE(f.distanceFromEnd(), 0);
        QCOMPARE(f.following->jumpButton()->accessibleName(), QStringLiteral("Jump to Bottom"));
    }

    void sameLineTwiceScrollsTwice()
    {
        Fixture f;
        f.rows->add(30);
        const QString line = QStringLiteral("row5");
        f.following->setTarget(MeetingTranscriptTarget{line});
        QVERIFY(!f.following->followsEnd());
        // The middle of row 5 is at 5 * 40 + 20 = 220; subtracting half the viewport puts it in
        // the centre. A viewport of 200 would give 120.
        const int centred = 5 * 40 + 20 - f.area.viewport()->height() / 2;
        QCOMPARE(f.bar()->value(), centred);
        // Moves the list off the line, so the second request has something to do. Had it been
        // ignored as equal to the first, the value would stay here.
        f.userScrollTo(f.bar()->maximum() - 100);
        f.following->setTarget(MeetingTranscriptTarget{line}); // a new request id
        QCOMPARE(f.bar()->value(), centred);
        // Clearing the target ends the detached state and goes back to the end.
        f.following->setTarget(std::nullopt);
        QVERIFY(f.following->followsEnd());
        QCOMPARE(f.distanceFromEnd(), 0);
    }

    void newResetKeyFollowsAgain()
    {
        Fixture f;
        f.rows->add(20);
        f.userScrollTo(0);
        // A changed key undoes the user's detachment at once, with no click on the jump button and
        // no new rows.
        f.following->setResetKey(QStringLiteral("turn-2"));
        QVERIFY(f.following->followsEnd());
        QCOMPARE(f.distanceFromEnd(), 0);
    }

    // The notepad shows the Transcript tab and asks for the cited line in one go: the list has
    // never been laid out (the tab was hidden), and its rows get their places only afterwards.
    void targetOnAListNotYetLaidOut()
    {
        QStackedWidget pages;
        pages.resize(400, 300);
        pages.addWidget(new QWidget(&pages));
        auto *list = new LiveTranscriptList(nullptr, &pages);
        pages.addWidget(list);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        std::vector<MeetingLiveTranscript::Line> lines;
        for (int i = 0; i < 60; ++i)
            lines.push_back({QStringLiteral("l%1").arg(i), i % 2 == 0, double(i), QStringLiteral("Line number %1").arg(i)});
        list->content()->setLines(lines);
        QCoreApplication::processEvents();
        // No events run between showing the page and setting the target, so the request arrives
        // before the rows have their places. The scroll can only be right if it is carried out, or
        // corrected, during the processEvents that follows.
        pages.setCurrentIndex(1);
        list->setTarget(MeetingTranscriptTarget{QStringLiteral("l30")});
        QCoreApplication::processEvents();
        QWidget *row = list->content()->bubble(QStringLiteral("l30"));
        QVERIFY(row);
        // Mapped to the scrolled content and not to the viewport, so the result does not depend on
        // the current scroll position.
        const QPoint top = row->mapTo(list->widget(), QPoint(0, 0));
        const int centred = top.y() + row->height() / 2 - list->viewport()->height() / 2;
        // Guards the comparison below: if the expected value were 0, a list that never scrolled
        // would pass.
        QVERIFY(centred > 0);
        QCOMPARE(list->verticalScrollBar()->value(), centred);
        QVERIFY(!list->following()->followsEnd());
    }

    void listHighlightsOnlyAShownTarget()
    {
        LiveTranscriptList list(nullptr);
        list.content()->setLines({{QStringLiteral("a"), true, 1, QStringLiteral("Hello")},
                                  {QStringLiteral("b"), false, 2, QStringLiteral("Hi there")}});
        QVERIFY(!list.content()->highlightedBubble());
        list.setTarget(MeetingTranscriptTarget{QStringLiteral("b")});
        QCOMPARE(list.content()->highlightedBubble(), std::optional<QString>(QStringLiteral("b")));
        // An id with no line clears the earlier highlight; "b" must not stay marked.
        list.setTarget(MeetingTranscriptTarget{QStringLiteral("missing")});
        QVERIFY(!list.content()->highlightedBubble());
    }

    void meter_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("value");
        QTest::newRow("silence floor") << -160.0F << 0.0 << "Silence";
        QTest::newRow("-60") << -60.0F << 0.0 << "Silence";
        QTest::newRow("-30 fills half") << -30.0F << 14.0 << "Sound";
        // Divided as float and only then widened, as 3.0F / 60.0F differs slightly from the double
        // 0.05 and QCOMPARE's tolerance for doubles is too tight to hide that. The fill is about
        // 1.4 of 28 pixels.
        QTest::newRow("-57 is sound") << -57.0F << double(3.0F / 60.0F) * 28 << "Sound";
        // The text and the fill have separate thresholds: just under -57 the value reads "Silence"
        // while the bar still shows nearly 1.4 pixels. The fill reaches zero only at -60.
        QTest::newRow("just below -57") << -57.0001F << double((-57.0001F + 60.0F) / 60.0F) * 28 << "Silence";
        QTest::newRow("full scale") << 0.0F << 28.0 << "Sound";
        QTest::newRow("above full scale") << 6.0F << 28.0 << "Sound";
    }
    void meter()
    {
        QFETCH(float, level);
        QFETCH(double, fill);
        QFETCH(QString, value);
        MeetingLevelMeter meter(QHIconName::mic, QStringLiteral("You"));
        meter.setLevel(level);
        // fillWidth is the width the level calls for and is right immediately after setLevel;
        // drawnFillWidth, tested further down, lags behind it while the bar moves.
        QCOMPARE(meter.fillWidth(), fill);
        QCOMPARE(meter.accessibleValue(), value);
        QCOMPARE(meter.accessibleName(), QStringLiteral("You"));
        // The bus carries an indicator's name and description, never its text value.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&meter);
        QCOMPARE(face->text(QAccessible::Description), value);
    }

    // The leading :: reaches the table function in the anonymous namespace; without it the name
    // would mean the slot of this class.
    void meterMotion_data() { motion_check::addRows(::meterMotion()); }
    void meterMotion()
    {
        QFETCH(int, row);
        // An empty string means the motion matched its row; otherwise the text becomes the failure
        // message.
        const QString fault = motion_check::check(::meterMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void meterBarSpringsToTheLevel()
    {
        // Declared before the meter so that it is destroyed after it, since the meter keeps using
        // the clock.
        ManualClock clock;
        MeetingLevelMeter meter(QHIconName::mic, QStringLiteral("You"), nullptr, clock);
        meter.setLevel(-30);
        // The level is set but no time has passed, so nothing is drawn yet.
        QCOMPARE(meter.drawnFillWidth(), 0.0);
        clock.advance(std::chrono::milliseconds(30));
        // Advancing the clock alone changes nothing on the meter; the tick makes the motion take
        // up the new time. After 30 ms the bar is somewhere between 0 and its goal of 30/60 * 28 =
        // 14.
        meter.motion()->tick();
        QVERIFY(meter.drawnFillWidth() > 0 && meter.drawnFillWidth() < 14);
        // A second is more than twelve times the spring's 0.07905 s response, enough for the bar
        // to come to rest on its goal.
        clock.advance(std::chrono::seconds(1));
        meter.motion()->tick();
        QCOMPARE(meter.drawnFillWidth(), 14.0);
    }
};

QTEST_MAIN(tst_MeetingScrollFollowing)
#include "tst_MeetingScrollFollowing.moc"
